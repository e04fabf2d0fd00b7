#!/usr/bin/env python3
"""Checks that a Windows executable imports exactly what a table lists.

Usage: check_imports.py --objdump OBJDUMP --table TABLE [--delete-on-failure] EXECUTABLE

The table names, one a line, a DLL, a function and the builds that import
it: i686, x86-64 or both; '#' begins a comment. A function imported by
ordinal, without a name, is written '@' and the ordinal in decimal ('@300'),
as in a module-definition file. Every function the executable imports (read
from `OBJDUMP -p`) must be listed under the DLL it comes from for the
executable's build, and every entry listed for that build must be imported:
a stale entry would let a later build import the function unnoticed. DLL
names compare without regard to case, as Windows compares them, function
names exactly. Each import not listed and each stale entry is named on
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
# The thunk's value decides between the two kinds of import: objdump prints
# the ordinal itself in decimal for one build and in hexadecimal for the other.
ORDINAL_FLAG = {"i686": 1 << 31, "x86-64": 1 << 63}
ENTRY = re.compile(r"^\t([0-9a-fA-F]+)\s+([0-9a-fA-F]+)\s+(\S+)")
ORDINAL_NAME = re.compile(r"^@[1-9][0-9]*$")


def fault(message):
    """A fault of the check itself, told apart from a failed check."""
    print(message, file=sys.stderr)
    sys.exit(2)


def read_table(path):
    """The entries as (DLL in lower case, function, build) mapped to the
    line that lists them."""
    listed = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if len(fields) != 3 or fields[2] not in ("i686", "x86-64", "both"):
                fault(f"{path}:{number}: expected DLL, function and i686, x86-64 or both")
            dll, function, builds = fields
            if function.startswith("@") and not ORDINAL_NAME.match(function):
                fault(f"{path}:{number}: an ordinal is '@' and a decimal number: {function}")
            for build in ("i686", "x86-64") if builds == "both" else (builds,):
                listed[(dll.lower(), function, build)] = (number, dll)
    return listed


def read_imports(objdump, executable):
    """The build of the executable and its imports as (DLL, function) pairs;
    an import by ordinal reads as '@' and the ordinal."""
    try:
        text = subprocess.run([objdump, "-p", executable], check=True, capture_output=True,
                              text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        fault(f"{objdump} -p {executable}: {error}")
    form = re.search(r"file format (\S+)", text)
    if not form or form.group(1) not in BUILDS:
        fault(f"{executable}: not a PE executable of a known build")
    build = BUILDS[form.group(1)]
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
            if not entry:
                fault(f"{executable}: an import {objdump} prints in an unknown form: {line!r}")
            thunk = int(entry.group(1), 16)
            if thunk & ORDINAL_FLAG[build]:
                imports.append((dll, f"@{thunk & 0xFFFF}"))
            else:
                imports.append((dll, entry.group(3)))
    if not imports:
        fault(f"{executable}: no import table found in {objdump}'s output")
    return build, imports


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--delete-on-failure", action="store_true")
    parser.add_argument("executable")
    arguments = parser.parse_args()
    listed = read_table(arguments.table)
    build, imports = read_imports(arguments.objdump, arguments.executable)
    listed_dlls = {dll for dll, _, entry_build in listed if entry_build == build}
    faults = 0
    for dll, function in imports:
        if (dll.lower(), function, build) in listed:
            continue
        faults += 1
        if function.startswith("@"):
            why = "an import by ordinal the table does not allow"
        elif dll.lower() not in listed_dlls:
            why = "a DLL the table does not allow"
        else:
            why = "a function the table does not allow"
        print(f"{arguments.executable}: {dll} {function} ({build}): {why}"
              f" (see {arguments.table})", file=sys.stderr)
    imported = {(dll.lower(), function) for dll, function in imports}
    for (dll, function, entry_build), (number, spelling) in sorted(
            listed.items(), key=lambda item: item[1][0]):
        if entry_build != build or (dll, function) in imported:
            continue
        faults += 1
        print(f"{arguments.table}:{number}: {spelling} {function} ({build}): listed but not"
              f" imported by {arguments.executable}: a stale entry", file=sys.stderr)
    if faults:
        print(f"{arguments.executable}: {faults} import(s) or entries that do not match"
              f" {arguments.table}", file=sys.stderr)
        if arguments.delete_on_failure:
            os.remove(arguments.executable)
        return 1
    print(f"{arguments.executable}: {len(imports)} imports, each listed in {arguments.table},"
          f" and no other entry for {build}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
