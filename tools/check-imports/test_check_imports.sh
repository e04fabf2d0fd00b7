#!/bin/sh
# The import check both ways: against the build's own installer.exe, whose
# full table passes, and against a tiny program made here that imports one
# function by name and one by ordinal only. A missing entry fails and names
# the import; an entry the build does not import fails and names the entry.
# Usage: test_check_imports.sh OBJDUMP TABLE EXECUTABLE CC DLLTOOL
#   CC and DLLTOOL of the same build as EXECUTABLE
objdump=$1 table=$2 exe=$3 cc=$4 dlltool=$5
check="$(dirname "$0")/check_imports.py"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS DESCRIPTION EXECUTABLE TABLE [PATTERN...]: the check ends
# with STATUS and its output matches every PATTERN (grep -E expressions).
expect() {
  want=$1 description=$2 program=$3 list=$4
  shift 4
  python3 "$check" --objdump "$objdump" --table "$list" "$program" >"$work/out" 2>&1
  status=$?
  ok=1
  [ "$status" = "$want" ] || ok=0
  for pattern in "$@"; do
    grep -Eq -- "$pattern" "$work/out" || ok=0
  done
  if [ "$ok" = 1 ]; then
    echo "PASS $description"
  else
    echo "FAIL $description (status $status, expected $want):"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

# --- the installer and the project's table -------------------------------------
expect 0 "the full table lists exactly what the installer imports" "$exe" "$table"

grep -v '^KERNEL32\.dll  *CreateFileA ' "$table" >"$work/no-createfile.txt"
expect 1 "a function missing from the table is named" "$exe" "$work/no-createfile.txt" \
  'KERNEL32\.dll CreateFileA \((i686|x86-64)\): a function the table does not allow'

grep -v '^USER32\.dll ' "$table" >"$work/no-user32.txt"
expect 1 "a DLL missing from the table is named, with each of its functions" "$exe" \
  "$work/no-user32.txt" 'USER32\.dll MessageBoxA \((i686|x86-64)\): a DLL the table does not allow'

# A table for the other build only: nothing of this build is allowed, and
# its entry is not this build's to import.
other=$("$objdump" -f "$exe" | grep -q 'pei-i386' && echo x86-64 || echo i686)
printf 'KERNEL32.dll CreateFileA %s\n' "$other" >"$work/other-build.txt"
expect 1 "an entry of the other build allows nothing" "$exe" "$work/other-build.txt" \
  'KERNEL32\.dll CreateFileA .*: a DLL the table does not allow'
if grep -q 'stale' "$work/out"; then
  echo "FAIL an entry of the other build is not stale for this one:"
  cat "$work/out"
  failures=$((failures + 1))
fi

cp "$table" "$work/stale.txt"
printf 'KERNEL32.dll CreateFileW both\n' >>"$work/stale.txt"
stale_line=$(wc -l <"$work/stale.txt")
expect 1 "an entry the installer does not import is named with its line" "$exe" \
  "$work/stale.txt" \
  "stale\\.txt:$stale_line: KERNEL32\\.dll CreateFileW \\((i686|x86-64)\\): listed but not imported"

# --- imports by ordinal ----------------------------------------------------------
# ords.dll exports Named by name and Hidden by ordinal 300 only; the program
# imports both and nothing else. 300 is written differently in decimal and
# hexadecimal, as objdump prints it for one build or the other.
printf 'LIBRARY ords.dll\nEXPORTS\n  Named @9\n  Hidden @300 NONAME\n' >"$work/ords.def"
printf 'int Named(void);\nint Hidden(void);\nint mainCRTStartup(void) { return Named() + Hidden(); }\n' \
  >"$work/ords.c"
"$dlltool" -d "$work/ords.def" -l "$work/libords.a" &&
  "$cc" -nostdlib -o "$work/ords.exe" "$work/ords.c" "$work/libords.a" || exit 1

# DLL names in another case than the import's: Windows ignores it, so does
# the check, both ways.
printf 'ORDS.DLL Named both\nOrds.dll @300 both\n' >"$work/ords-full.txt"
expect 0 "an import by ordinal is allowed by its entry" "$work/ords.exe" "$work/ords-full.txt"

printf 'ords.dll Named both\n' >"$work/ords-no-ordinal.txt"
expect 1 "an import by ordinal missing from the table is named" "$work/ords.exe" \
  "$work/ords-no-ordinal.txt" 'ords\.dll @300 \((i686|x86-64)\): an import by ordinal the table does not allow'

printf 'ords.dll Named both\nords.dll @301 both\nords.dll Hidden both\n' >"$work/ords-wrong.txt"
expect 1 "another ordinal, or the function's name, neither allows nor is imported" \
  "$work/ords.exe" "$work/ords-wrong.txt" \
  'ords\.dll @300 .*: an import by ordinal the table does not allow' \
  'ords-wrong\.txt:2: ords\.dll @301 .*: listed but not imported' \
  'ords-wrong\.txt:3: ords\.dll Hidden .*: listed but not imported'

printf 'ords.dll Named both\nords.dll @0x12c both\n' >"$work/ords-hex.txt"
expect 2 "an ordinal not in decimal is a fault of the table" "$work/ords.exe" \
  "$work/ords-hex.txt" "ords-hex\\.txt:2: an ordinal is '@' and a decimal number"

[ "$failures" = 0 ]
