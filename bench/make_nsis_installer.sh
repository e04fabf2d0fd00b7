#!/bin/bash
# An installer of another maker for the same product, to time ours against:
# NSIS 3 (Debian's nsis), zlib compression, installing every file of the
# payload archive into the folder given with /D=, always silently (built with
# SilentInstall silent, so a plain start behaves as a start with /S; /S is
# still accepted). TARGET picks NSIS's stub: x86-unicode (the default, to
# compare with the 32-bit build) or amd64-unicode (for the x86-64 twin).
# Usage: bench/make_nsis_installer.sh PAYLOAD_ZIP OUTPUT_EXE [TARGET]
set -eu
usage="usage: $0 PAYLOAD_ZIP OUTPUT_EXE [x86-unicode|amd64-unicode]"
payload=$(realpath "${1:?$usage}")
out=$(realpath -m "${2:?$usage}")
target=${3:-x86-unicode}
case $target in
  x86-unicode | amd64-unicode) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
# makensis looks for its stubs under its data folder; say plainly when the
# one asked for is not installed instead of letting it fail on the Target line.
if ! ls /usr/share/nsis/Stubs/zlib*-"$target" >/dev/null 2>&1; then
  echo "make_nsis_installer: no NSIS stub for $target under /usr/share/nsis/Stubs" >&2
  exit 1
fi
work="$out.work"
rm -rf "$work"
mkdir -p "$work/product"
# The payload's names are code page 936; NSIS takes them as UTF-8 files.
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], metadata_encoding="cp936").extractall(sys.argv[2])' \
  "$payload" "$work/product"
{
  printf '\xEF\xBB\xBF'
  cat <<NSI
Target $target
SetCompressor /SOLID zlib
Name "BrivonaJuniper"
OutFile "$out"
InstallDir "C:\\Brivona软件\\BrivonaJuniper"
RequestExecutionLevel user
SilentInstall silent
Section
  SetOutPath "\$INSTDIR"
  File /r "$work/product/*"
SectionEnd
NSI
} >"$work/installer.nsi"
makensis -V1 "$work/installer.nsi"
rm -rf "$work"
