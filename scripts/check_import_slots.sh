#!/usr/bin/env bash
# Checks that every import slot a program's code goes through is filled in the file:
#   scripts/check_import_slots.sh PROGRAM.exe OBJDUMP
# The code calls a DLL's function through a slot in the import data (.idata, or .didat for one
# loaded at its first call). Windows' loader fills the slots of the import table; a delay-load slot
# must hold the address of its loading stub from the start. A slot that is zero in the file sends
# the first call to address 0, as happened to the 32-bit updater when its delay-load stubs were
# left out of the link. Prints each slot's address and value; fails on a zero or a slot that lies
# outside the file.
set -uo pipefail
exe=$1
objdump=$2
name=$(basename "$exe")

# The import sections: name, size, address, file offset.
sections=$("$objdump" -h "$exe" | awk '$2 ~ /^\.(idata|didat)/ { print $2, $3, $4, $6 }')
if [ -z "$sections" ]; then
  echo "FAIL $name: no import data"
  exit 1
fi
pointer=4
"$objdump" -f "$exe" | grep -q 'pei-x86-64' && pointer=8

# Addresses the code reads through: "*0xADDR" (32-bit absolute), "0xADDR," loaded into a register
# (32-bit), and the target that objdump notes after a RIP-relative operand (64-bit).
slots=$("$objdump" -d --no-show-raw-insn "$exe" | awk '
  /\t(jmp|call|mov|push) / {
    line = $0
    if (match(line, /# (0x)?[0-9a-f]+/)) {
      target = substr(line, RSTART + 2, RLENGTH - 2); sub(/^0x/, "", target); print target
    } else if (match(line, /\*0x[0-9a-f]+$/)) {
      print substr(line, RSTART + 3)
    } else if (match(line, /[ ,]0x[0-9a-f]+,%/)) {
      target = substr(line, RSTART + 3, RLENGTH - 5); print target
    }
  }' | sort -u)

failures=0
checked=0
for slot in $slots; do
  address=$((16#$slot))
  while read -r section size vma offset; do
    start=$((16#$vma))
    end=$((start + 16#$size))
    ((address >= start && address + pointer <= end)) || continue
    at=$((16#$offset + address - start))
    value=$(od -A n -t x$pointer -j "$at" -N "$pointer" "$exe" | tr -d ' ')
    checked=$((checked + 1))
    if [ -z "$value" ] || [ $((16#$value)) -eq 0 ]; then
      echo "FAIL $name: import slot 0x$slot in $section is empty in the file"
      failures=$((failures + 1))
    fi
  done <<<"$sections"
done
if [ $checked -eq 0 ]; then
  echo "FAIL $name: the code goes through no import slot that could be found"
  exit 1
fi
[ $failures -eq 0 ] && echo "ok $name: all $checked import slots the code goes through are filled"
exit $((failures > 0))
