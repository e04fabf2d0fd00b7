#!/bin/bash
# An installer of another maker for the same product, to time ours against:
# NSIS 3 (Debian's nsis), zlib compression, installing every file of the
# payload archive into the folder given with /D=, silently with /S.
# Usage: bench/make_nsis_installer.sh PAYLOAD_ZIP OUTPUT_EXE
set -eu
payload=$(realpath "${1:?usage: $0 PAYLOAD_ZIP OUTPUT_EXE}")
out=$(realpath -m "${2:?usage: $0 PAYLOAD_ZIP OUTPUT_EXE}")
work="$out.work"
rm -rf "$work"
mkdir -p "$work/product"
# The payload's names are code page 936; NSIS takes them as UTF-8 files.
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], metadata_encoding="cp936").extractall(sys.argv[2])' \
  "$payload" "$work/product"
{
  printf '\xEF\xBB\xBF'
  cat <<NSI
Unicode true
SetCompressor /SOLID zlib
Name "BrivonaJuniper"
OutFile "$out"
InstallDir "C:\\Brivona软件\\BrivonaJuniper"
RequestExecutionLevel user
Page instfiles
Section
  SetOutPath "\$INSTDIR"
  File /r "$work/product/*"
SectionEnd
NSI
} >"$work/installer.nsi"
makensis -V1 "$work/installer.nsi"
rm -rf "$work"
