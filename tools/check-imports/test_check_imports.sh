#!/bin/sh
# The import check against the build's own installer.exe: the full table
# passes; a table missing one function, or every function of one DLL, fails
# and names what is missing.
# Usage: test_check_imports.sh OBJDUMP TABLE EXECUTABLE
objdump=$1 table=$2 exe=$3
check="$(dirname "$0")/check_imports.py"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# expect_failure DESCRIPTION TABLE PATTERN: the check fails with status 1 and
# its message matches PATTERN (a grep -E expression).
expect_failure() {
  python3 "$check" --objdump "$objdump" --table "$2" "$exe" >"$work/out" 2>&1
  status=$?
  if [ "$status" = 1 ] && grep -Eq "$3" "$work/out"; then
    echo "PASS $1"
  else
    echo "FAIL $1 (status $status):"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

if python3 "$check" --objdump "$objdump" --table "$table" "$exe"; then
  echo "PASS the full table allows every import"
else
  echo "FAIL the full table"
  failures=$((failures + 1))
fi

grep -v '^KERNEL32\.dll  *CreateFileA ' "$table" >"$work/no-createfile.txt"
expect_failure "a function missing from the table is named" "$work/no-createfile.txt" \
  'KERNEL32\.dll CreateFileA \((i686|x86-64)\): a function the table does not allow'

grep -v '^USER32\.dll ' "$table" >"$work/no-user32.txt"
expect_failure "a DLL missing from the table is named, with each of its functions" \
  "$work/no-user32.txt" 'USER32\.dll MessageBoxA \((i686|x86-64)\): a DLL the table does not allow'

# A table for the other build only: nothing of this build is allowed.
printf 'KERNEL32.dll CreateFileA %s\n' "$(
  "$objdump" -f "$exe" | grep -q 'pei-i386' && echo x86-64 || echo i686)" >"$work/other-build.txt"
expect_failure "an entry of the other build allows nothing" "$work/other-build.txt" \
  'KERNEL32\.dll CreateFileA .*: a DLL the table does not allow'

[ "$failures" = 0 ]
