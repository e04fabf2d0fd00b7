#!/usr/bin/env python3
"""Checks that a Windows executable imports nothing but what a table allows.

Usage: check_imports.py --objdump OBJDUMP --table TABLE [--delete-on-failure] EXECUTABLE

The table names, one a line, a DLL, a function and the builds that may
import it: i686, x86-64 or both; '#' begins a comment. Every function the
executable imports (read from `OBJDUMP -p`) must be listed under the DLL it
comes from for the executable's build; DLL names compare without regard to
case, as Windows compares them, function names exactly. An import by
ordinal is never allowed. Each import that is not allowed is named on
standard error and the exit status is 1; 2 stands for a fault of the check
itself (no objdump output, a malformed table). With --delete-on-failure an
executable that fails is deleted, so that a build stopped by the check
leaves no unchecked executable behind and checks again when run again.
"""
import argparse
import os
import re
import subprocess
import sys

BUILDS = {"pei-i386": "i686", "pei-x86-64": "x86-64"}
ENTRY = re.compile(r"^\t([0-9a-fA-F]+)\s+(\d+)\s+(\S+)")


def read_table(path):
    allowed = set()
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if len(fields) != 3 or fields[2] not in ("i686", "x86-64", "both"):
                sys.exit(f"{path}:{number}: expected DLL, function and i686, x86-64 or both")
            dll, function, builds = fields
            for build in ("i686", "x86-64") if builds == "both" else (builds,):
                allowed.add((dll.lower(), function, build))
    return allowed


def read_imports(objdump, executable):
    """The build of the executable and its imports as (DLL, function) pairs;
    an import by ordinal reads as '#' and the ordinal's text."""
    try:
        text = subprocess.run([objdump, "-p", executable], check=True, capture_output=True,
                              text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit(f"{objdump} -p {executable}: {error}")
    form = re.search(r"file format (\S+)", text)
    if not form or form.group(1) not in BUILDS:
        sys.exit(f"{executable}: not a PE executable of a known build")
    imports = []
    dll = None
    for line in text.splitlines():
        if line.startswith("\tDLL Name: "):
            dll = line[len("\tDLL Name: "):].strip()
        elif dll is None or line.startswith("\tvma:"):
            continue
        elif not line.strip():
            dll = None
        else:
            entry = ENTRY.match(line)
            if entry:
                imports.append((dll, entry.group(3)))
            else:
                imports.append((dll, "#" + line.strip()))
    if not imports:
        sys.exit(f"{executable}: no import table found in {objdump}'s output")
    return BUILDS[form.group(1)], imports


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--delete-on-failure", action="store_true")
    parser.add_argument("executable")
    arguments = parser.parse_args()
    allowed = read_table(arguments.table)
    build, imports = read_imports(arguments.objdump, arguments.executable)
    allowed_dlls = {dll for dll, _, entry_build in allowed if entry_build == build}
    faults = 0
    for dll, function in imports:
        if (dll.lower(), function, build) in allowed:
            continue
        faults += 1
        if function.startswith("#"):
            why = "an import by ordinal"
        elif dll.lower() not in allowed_dlls:
            why = "a DLL the table does not allow"
        else:
            why = "a function the table does not allow"
        print(f"{arguments.executable}: {dll} {function} ({build}): {why}"
              f" (see {arguments.table})", file=sys.stderr)
    if faults:
        print(f"{arguments.executable}: {faults} import(s) not allowed", file=sys.stderr)
        if arguments.delete_on_failure:
            os.remove(arguments.executable)
        return 1
    print(f"{arguments.executable}: {len(imports)} imports, all allowed by {arguments.table}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
