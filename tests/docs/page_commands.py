#!/usr/bin/env python3
"""Runs a page's commands as a reader would, and checks what the page says they print.

    tests/docs/page_commands.py PAGE FOLDER
    tests/docs/page_commands.py --block NAME PAGE    prints the block marked "<!-- run NAME -->",
                                                     for a test that runs it in a world of its own

A shell block right after a line "<!-- run -->" (or "<!-- run NAME -->") is run, in order, in one
bash session whose current folder is FOLDER (a copy of the sources), stopping at the first command
that fails. A block right after "<!-- prints -->" shows what the run block before it prints: each
of its lines must be one of that block's output lines, in the same order (others may come
between); "…" in a line stands for any text. With ZELQUOR_PAGE_SHOW set, every block's output is
shown. Background jobs a block leaves are ended by their process ids when the session ends.
"""
import os
import re
import subprocess
import sys
import tempfile

wanted = None
if sys.argv[1] == "--block":
    wanted, page = sys.argv[2], sys.argv[3]
else:
    page, folder = sys.argv[1], os.path.abspath(sys.argv[2])
lines = open(page, encoding="utf-8").read().split("\n")

blocks = []  # [kind, text, name]: kind "run" or "prints"
index = 0
while index < len(lines):
    mark = re.match(r"<!-- (?:(prints)|run(?: ([\w-]+))?) -->$", lines[index].strip())
    if mark:
        if index + 1 >= len(lines) or not lines[index + 1].startswith("```"):
            sys.exit(f"{page}:{index + 1}: {mark.group(0)} is not followed by a code block")
        end = index + 2
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        kind = "prints" if mark.group(1) else "run"
        blocks.append([kind, "\n".join(lines[index + 2:end]), mark.group(2)])
        index = end
    index += 1
if wanted is not None:
    named = [text for kind, text, name in blocks if name == wanted]
    if len(named) != 1:
        sys.exit(f"{page}: {len(named)} blocks marked <!-- run {wanted} -->, not one")
    print(named[0])
    sys.exit(0)
runs = [text for kind, text, _ in blocks if kind == "run"]
if not runs:
    sys.exit(f"{page}: no block marked to run")
if blocks[0][0] == "prints":
    sys.exit(f"{page}: a block of output comes before any command")

with tempfile.TemporaryDirectory(prefix="zelquor-page-") as work:
    script = ["set -euo pipefail",
              "finish() { local job; for job in $(jobs -p); do kill $job 2>/dev/null; wait $job 2>/dev/null; done; }",
              "trap finish EXIT", f"cd '{folder}'"]
    for number, text in enumerate(runs):
        path = os.path.join(work, f"block{number}.sh")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text + "\n")
        script.append(f"echo 'block {number}' >'{work}/reached'")
        script.append(f"source '{path}' >'{work}/block{number}.out' 2>&1")
    script.append(f"echo done >'{work}/reached'")
    with open(os.path.join(work, "page.sh"), "w", encoding="utf-8") as out:
        out.write("\n".join(script) + "\n")
    # Temporary files the page makes land here and go with it, even when a block fails.
    scratch = os.path.join(work, "tmp")
    os.mkdir(scratch)
    status = subprocess.run(["bash", os.path.join(work, "page.sh")],
                            env=dict(os.environ, TMPDIR=scratch)).returncode
    reached = open(os.path.join(work, "reached")).read().strip()
    outputs = []
    for number in range(len(runs)):
        path = os.path.join(work, f"block{number}.out")
        outputs.append(open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else None)

if os.environ.get("ZELQUOR_PAGE_SHOW"):
    for number, seen in enumerate(outputs):
        print(f"--- run block {number + 1} printed:\n{seen}")
failures = 0
if status != 0 or reached != "done":
    failed = int(reached.split()[1]) if reached.startswith("block") else len(runs) - 1
    print(f"FAIL: {page}: run block {failed + 1} failed (status {status}):\n{runs[failed]}\n--- it printed:\n{outputs[failed]}")
    failures += 1
run_number = -1
for kind, text, _ in blocks:
    if kind == "run":
        run_number += 1
        continue
    seen = outputs[run_number]
    if seen is None:
        continue
    seen_lines = [line.rstrip() for line in seen.split("\n")]
    at = 0
    for expected in (line.rstrip() for line in text.split("\n")):
        if not expected:
            continue
        pattern = re.compile(".*".join(re.escape(part) for part in expected.split("…")) + r"\Z")
        while at < len(seen_lines) and not pattern.match(seen_lines[at]):
            at += 1
        if at == len(seen_lines):
            print(f"FAIL: {page}: run block {run_number + 1} did not print, where the page says it does:\n"
                  f"  {expected}\n--- it printed:\n{seen}")
            failures += 1
            break
        at += 1
if failures == 0:
    print(f"ok: {page}: {len(runs)} blocks ran, and printed what the page shows")
sys.exit(1 if failures else 0)
