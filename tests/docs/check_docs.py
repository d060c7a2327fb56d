#!/usr/bin/env python3
"""Checks the documentation against the sources:

    tests/docs/check_docs.py links ROOT    every link of every Markdown file under ROOT (as git
                                           lists them, untracked ones too) names a file or folder
                                           that exists and, with "#anchor", a heading of that file
                                           (GitHub's anchors) or an element's id there
    tests/docs/check_docs.py shown ROOT    every code block right after a line
                                           "<!-- file: PATH -->" is PATH's text, byte for byte
"""
import os
import re
import subprocess
import sys
import urllib.parse

what, root = sys.argv[1], os.path.abspath(sys.argv[2])
listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard"],
                        capture_output=True, text=True, check=True).stdout.split("\n")
markdown = sorted(path for path in listed if path.endswith(".md") and os.path.isfile(os.path.join(root, path)))
failures = []

FENCE = re.compile(r"^\s*(```|~~~)")


def prose(text):
    """The lines outside code blocks, with inline code removed, each with its number."""
    inside = False
    for number, line in enumerate(text.split("\n"), 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield number, re.sub(r"`[^`]*`", "", line)


def anchors(path):
    """GitHub's anchors of a Markdown file's headings (repeats get -1, -2, ...) and its ids."""
    found, counts = set(), {}
    inside = False
    for line in open(path, encoding="utf-8").read().split("\n"):
        if FENCE.match(line):
            inside = not inside
            continue
        if inside:
            continue
        heading = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if heading:
            slug = re.sub(r"[^\w\- ]", "", heading.group(1).lower()).replace(" ", "-")
            count = counts.get(slug, 0)
            counts[slug] = count + 1
            found.add(slug if count == 0 else f"{slug}-{count}")
        found.update(re.findall(r'<a\s+(?:id|name)="([^"]+)"', line))
    return found


if what == "links":
    checked = 0
    for page in markdown:
        text = open(os.path.join(root, page), encoding="utf-8").read()
        for number, line in prose(text):
            for target in re.findall(r"\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)", line):
                if re.match(r"^[a-z]+:", target):
                    continue  # a web address: not ours to check here
                checked += 1
                file_part, _, anchor = target.partition("#")
                file_part = urllib.parse.unquote(file_part)
                resolved = os.path.normpath(os.path.join(root, os.path.dirname(page), file_part)) if file_part \
                    else os.path.join(root, page)
                where = f"{page}:{number}: {target}"
                if not resolved.startswith(root + os.sep) and resolved != root:
                    failures.append(f"{where}: leads out of the sources")
                elif not os.path.exists(resolved):
                    failures.append(f"{where}: no such file")
                elif anchor and (not resolved.endswith(".md") or anchor not in anchors(resolved)):
                    failures.append(f"{where}: no such anchor")
    if checked == 0:
        failures.append("no link found at all")
    summary = f"{checked} links in {len(markdown)} Markdown files"
elif what == "shown":
    shown = 0
    for page in markdown:
        lines = open(os.path.join(root, page), encoding="utf-8").read().split("\n")
        for index, line in enumerate(lines):
            mark = re.match(r"^<!-- file: (\S+) -->$", line.strip())
            if not mark:
                continue
            shown += 1
            where = f"{page}:{index + 1}: {mark.group(1)}"
            if index + 1 >= len(lines) or not FENCE.match(lines[index + 1]):
                failures.append(f"{where}: no code block follows the mark")
                continue
            end = index + 2
            while end < len(lines) and not FENCE.match(lines[end]):
                end += 1
            block = "\n".join(lines[index + 2:end]) + "\n"
            path = os.path.join(root, mark.group(1))
            if not os.path.isfile(path):
                failures.append(f"{where}: no such file")
            elif open(path, encoding="utf-8").read() != block:
                failures.append(f"{where}: the page's copy differs from the file")
    if shown == 0:
        failures.append("no file shown on any page")
    summary = f"{shown} files shown"
else:
    sys.exit(f"unknown check {what}")

for failure in failures:
    print(f"FAIL: {failure}")
if not failures:
    print(f"ok: {summary}")
sys.exit(1 if failures else 0)
