#!/bin/bash
# scripts/probe-32bit tells "no 32-bit execution" (exit 1) only when the
# kernel refuses the program's format, and "cannot tell" (exit 2, with
# advice) for anything else, such as a temporary folder mounted noexec.
# scripts/setup, run in a copy of the tree with stand-ins for the probe and
# the package tools, installs Wine's 32-bit loader only where the probe ran
# the program and never removes a package.
# Usage: probe_and_setup_test.sh SOURCE_DIR
root=${1:?usage: $0 SOURCE_DIR}
. "$(dirname "$0")/../../checks.sh"
work=$(mktemp -d)
trap 'umount "$work/noexec" 2>/dev/null; rm -rf "$work"' EXIT

# --- the probe ---
answer=$("$root/scripts/probe-32bit")
rc=$?
check "on this machine the probe answers yes or no ($rc: $answer)" [ "$rc" -le 1 ]
INSTALLER_NO_32BIT=1 "$root/scripts/probe-32bit" >/dev/null
check "INSTALLER_NO_32BIT=1 answers no" [ $? -eq 1 ]

mkdir -p "$work/noexec"
if mount -t tmpfs -o noexec,size=1m tmpfs "$work/noexec" 2>/dev/null; then
  answer=$(TMPDIR="$work/noexec" "$root/scripts/probe-32bit")
  rc=$?
  echo "noexec: $rc: $answer"
  check "a noexec temporary folder: cannot tell (exit 2)" [ "$rc" -eq 2 ]
  check "a noexec temporary folder: the advice names noexec and TMPDIR" \
    eval '[[ "$answer" == *noexec*TMPDIR* ]]'
  umount "$work/noexec"
else
  echo "SKIP a noexec temporary folder: mounting a file system is not allowed here"
fi

# --- setup's decisions ---
# A tree with setup, a probe that answers $PROBE_RC, and on PATH package
# tools that log what they are asked (wine32:i386 counts as installed when
# $WINE32 is 1, every other package always does).
tree="$work/tree"
mkdir -p "$tree/scripts" "$tree/build/deps/minizip" "$work/bin"
cp "$root/scripts/setup" "$tree/scripts/setup"
touch "$tree/build/deps/minizip/unzip.c" "$tree/build/deps/minizip/debian-source.txt"
cat >"$tree/scripts/probe-32bit" <<'PROBE'
#!/bin/sh
echo "the stand-in probe's answer"
exit "$PROBE_RC"
PROBE
cat >"$work/bin/dpkg-query" <<'TOOL'
#!/bin/sh
for last; do :; done
if [ "$last" = wine32:i386 ] && [ "$WINE32" != 1 ]; then exit 1; fi
echo "install ok installed"
TOOL
for tool in apt-get dpkg sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"$TOOL_LOG"\n' "$tool" >"$work/bin/$tool"
done
chmod +x "$tree/scripts/"* "$work/bin/"*
# The deb-src entry setup looks for, so that it does not write one.
apt_src=$(grep -rlsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/ | head -n 1)

run_setup() { # PROBE_RC WINE32: sets OUT and CALLS
  : >"$work/tools.log"
  OUT=$(PATH="$work/bin:$PATH" TOOL_LOG="$work/tools.log" PROBE_RC=$1 WINE32=$2 \
    sh "$tree/scripts/setup" 2>&1)
  CALLS=$(cat "$work/tools.log")
}
if [ -z "$apt_src" ]; then
  echo "SKIP setup's decisions: no deb-src entry on this machine (setup would write one)"
else
  run_setup 1 1
  check "no 32-bit execution, wine32 installed: nothing removed" eval '[[ "$CALLS" != *remove* ]]'
  check "no 32-bit execution, wine32 installed: says how to remove it" \
    eval '[[ "$OUT" == *"apt-get remove wine32:i386"* ]]'
  run_setup 2 1
  check "cannot tell, wine32 installed: nothing removed" eval '[[ "$CALLS" != *remove* ]]'
  check "cannot tell: the probe's reason is shown" eval '[[ "$OUT" == *"stand-in probe"* ]]'
  run_setup 2 0
  check "cannot tell, wine32 missing: nothing installed" eval '[[ "$CALLS" != *install* ]]'
  run_setup 1 0
  check "no 32-bit execution, wine32 missing: quiet, nothing asked" [ -z "$CALLS$OUT" ]
  run_setup 0 0
  check "32-bit execution, wine32 missing: installed" eval '[[ "$CALLS" == *"install "*wine32:i386* ]]'
fi

log "$CHECK_FAILURES check(s) failed"
[ "$CHECK_FAILURES" -eq 0 ]
