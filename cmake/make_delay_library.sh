#!/usr/bin/env bash
# Makes a delay-load import library for one of Windows' DLLs from the toolchain's import library:
#   cmake/make_delay_library.sh NM DLLTOOL 32|64 IMPORT_LIBRARY DLL OUTPUT
# It offers the import library's functions; a program linked with it loads the DLL at the first
# call of one of them instead of at its start.
set -euo pipefail
nm=$1 dlltool=$2 bits=$3 import=$4 dll=$5 output=$6
# The import library's symbols are __imp_ and the function's symbol, which on 32-bit Windows has a
# leading underscore that dlltool adds again; "-k" takes the "@N" of stdcall names off the names
# looked up in the DLL.
prefix=__imp_
[ "$bits" = 32 ] && prefix=__imp__
{
  echo "LIBRARY \"$dll\""
  echo "EXPORTS"
  "$nm" -g --defined-only "$import" | awk -v prefix="$prefix" \
    '$2 == "I" && index($3, prefix) == 1 { print substr($3, length(prefix) + 1) }' | sort -u
} >"${output%.a}.def"
"$dlltool" -k --input-def "${output%.a}.def" --dllname "$dll" --output-delaylib "$output"
