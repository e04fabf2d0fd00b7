#!/bin/bash
# shellcheck disable=SC2154  # the commands are set by readme, through printf -v
# The README's release commands as it gives them, each on fresh build folders
# of one preset: a signed release from a product folder, with the epoch of
# the product's repository; the rebuild check against that release; another
# clean build elsewhere; SOURCE_DATE_EPOCH unset, set and changed between two
# builds in one folder; another payload archive. Each command is taken word
# for word from README.md (the test fails when the README no longer has it)
# and run with its placeholders replaced by this test's folders and files.
# Builds only: release_install.sh installs a signed release under Wine.
# Usage: release_commands_test.sh SOURCE_DIR PRESET
source=${1:?usage: $0 SOURCE_DIR PRESET}
preset=${2:?usage: $0 SOURCE_DIR PRESET}
. "$(dirname "$0")/../checks.sh"
cd "$source" || exit 1
for tool in git openssl osslsigncode; do
  command -v "$tool" >/dev/null || {
    echo "$tool missing: run scripts/setup" >&2
    exit 1
  }
done
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
# The README's builds give no -j; both processors serve them all the same.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
# The steps below decide when the epoch is set.
unset SOURCE_DATE_EPOCH

# readme NAME LINE...: NAME is set to the command of these README lines, each
# of which the README must hold as it is.
readme() {
  local name=$1 line
  shift
  for line in "$@"; do
    grep -qxF -- "$line" README.md || {
      fail "the README gives the command line: $line"
    }
  done
  printf -v "$name" '%s\n' "$@"
}

# run BUILD_DIR LOG COMMAND: the README's COMMAND for BUILD_DIR, in this shell
# (a variable it sets stays set), its output in LOG. A trailing continuation
# is dropped, for a command given without its optional last line.
run() {
  local command
  command=$(printf '%s\n' "$3" | sed \
    -e '$ s/ *\\$//' \
    -e "s|--preset win32|--preset $preset -B $1|" \
    -e "s|build/win32|$1|g" \
    -e "s|/path/to/payload\\.zip|$tmp/given.zip|g" \
    -e "s|/path/to/BrivonaJuniper-source|$tmp/product-source|g" \
    -e "s|/path/to/BrivonaJuniper|$tmp/product|g" \
    -e "s|/secure/release\\.pfx\\.password|$tmp/secure/password|g" \
    -e "s|/secure/release\\.pfx|$tmp/secure/release.pfx|g" \
    -e "s|/path/to/download|$tmp/published|g" \
    -e "s|osslsigncode verify|osslsigncode verify -CAfile $tmp/secure/cert.pem|g" \
    -e "s| unsigned\\.exe| $tmp/unsigned.exe|g")
  log "RUN $command"
  eval "$command" >"$2" 2>&1
}

# build BUILD_DIR LOG COMMAND: run, and on failure the log's end.
build() {
  run "$@" && return
  tail -n 40 "$2"
  return 1
}

field() { sed -n "s/^$1: //p" "$2"; }
hash_of() { sha256sum "$1" | cut -d' ' -f1; }
printed_hash() { sed -n 's/^SHA-256 \([0-9a-f]*\)  installer\.exe$/\1/p' "$1" | tail -n 1; }
packed() { grep -q 'Packing the payload archive' "$1"; }
linked() { grep -q 'Linking CXX executable .*installer\.exe' "$1"; }
# The keys of the lines that differ between two records, sorted, one a line.
changed_keys() { diff "$1" "$2" | sed -n 's/^[<>] \([^:]*\): .*/\1/p' | sort -u; }
contains_bytes() {
  python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read().find(open(sys.argv[1], "rb").read()) < 0)' "$1" "$2"
}
epoch_lines=$'installer-sha256-unsigned\npayload-sha256\nsource-date-epoch'

# --- the README's commands --------------------------------------------------------
readme release_configure \
  'cmake --preset win32 -DINSTALLER_PAYLOAD_DIR=/path/to/BrivonaJuniper \' \
  '      -DINSTALLER_SIGN_PFX=/secure/release.pfx \' \
  '      -DINSTALLER_SIGN_PASSWORD_FILE=/secure/release.pfx.password \'
readme release_build \
  'SOURCE_DATE_EPOCH=$(git -C /path/to/BrivonaJuniper-source log -1 --format=%ct) \' \
  '      cmake --build build/win32 --target installer                  # SOURCE_DATE_EPOCH optional'
readme check_published \
  'published=/path/to/download        # the published installer.exe and installer.buildinfo'
readme check_configure 'cmake --preset win32 -DINSTALLER_PAYLOAD_DIR=/path/to/BrivonaJuniper'
readme check_build \
  "SOURCE_DATE_EPOCH=\$(sed -n 's/^source-date-epoch: \\([0-9]*\\)\$/\\1/p' \"\$published/installer.buildinfo\") \\" \
  '      cmake --build build/win32 --target installer'
readme check_compare \
  "grep -v '^installer-sha256-signed: ' \"\$published/installer.buildinfo\" |" \
  '      diff - build/win32/bin/installer.buildinfo && echo "the same build"'
readme check_hash \
  'sha256sum "$published/installer.exe"                  # installer-sha256-signed, when signed'
readme check_verify \
  'osslsigncode verify -in "$published/installer.exe"    # who signed it, and whether it is intact'
readme check_unsigned \
  'osslsigncode remove-signature -in "$published/installer.exe" -out unsigned.exe && sha256sum unsigned.exe'
readme given_payload \
  'cmake --preset win32 -DINSTALLER_PAYLOAD=/path/to/payload.zip && cmake --build build/win32 --target installer'
# The README's record, as its example shows it: the keys and their order.
readme_keys=$(awk '/one `key: value` a line/ { found = 1 }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside { sub(/:.*/, ""); print }' README.md)
plain_build='cmake --build build/win32 --target installer'
[ "$CHECK_FAILURES" = 0 ] || exit 1

# --- the product, its repository, a throwaway certificate -------------------------
product=$tmp/product
mkdir -p "$product/data" "$product/empty"
head -c 40000 /dev/urandom >"$product/BrivonaJuniper.exe"
printf 'settings\r\n' >"$product/data/settings.ini"
git init -q "$tmp/product-source" &&
  GIT_COMMITTER_DATE='1700000000 +0000' git -C "$tmp/product-source" -c user.name=release \
    -c user.email=release@example.invalid commit -q --allow-empty -m release || exit 1
epoch=1700000000 other_epoch=1600000000
mkdir "$tmp/secure" "$tmp/published"
head -c 24 /dev/urandom | base64 | tr -d '/+=' >"$tmp/secure/password"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Brivona release test" \
  -keyout "$tmp/secure/key.pem" -out "$tmp/secure/cert.pem" 2>/dev/null &&
  openssl pkcs12 -export -inkey "$tmp/secure/key.pem" -in "$tmp/secure/cert.pem" \
    -out "$tmp/secure/release.pfx" -passout "file:$tmp/secure/password" || exit 1

# --- the signed release, published ----------------------------------------------------
release=$tmp/release
build "$release" "$tmp/release-configure.log" "$release_configure" &&
  build "$release" "$tmp/release.log" "$release_build" || exit 1
record=$release/bin/installer.buildinfo
check "the release is signed, with a signature that verifies" \
  eval 'osslsigncode verify -in "$release/bin/installer.exe" -CAfile "$tmp/secure/cert.pem" >/dev/null'
check "the build prints the hash of the signed installer, which the record holds" \
  [ "$(printed_hash "$tmp/release.log")" = "$(hash_of "$release/bin/installer.exe")" -a \
  "$(field installer-sha256-signed "$record")" = "$(hash_of "$release/bin/installer.exe")" ]
check "the record holds the carried payload's hash and the repository's epoch" \
  [ "$(field payload-sha256 "$record")" = "$(hash_of "$release/payload/payload.zip")" -a \
  "$(field source-date-epoch "$record")" = "$epoch" ]
check "the record has the README's keys in its order" \
  [ "$(cut -d: -f1 "$record")" = "$readme_keys" ]
check "the record names no folder" eval '! grep -q / "$record"'
cp "$release/bin/installer.exe" "$record" "$tmp/published/"

# --- the rebuild check, in another folder -----------------------------------------------
rebuild=$tmp/rebuild
run "$rebuild" "$tmp/published.log" "$check_published"
build "$rebuild" "$tmp/rebuild-configure.log" "$check_configure" &&
  build "$rebuild" "$tmp/rebuild.log" "$check_build" || exit 1
run "$rebuild" "$tmp/compare.log" "$check_compare"
check "the rebuild's record is the release's but for the signed hash" \
  grep -qx "the same build" "$tmp/compare.log"
run "$rebuild" "$tmp/hash.log" "$check_hash"
check "the published file's hash is the record's signed hash" \
  [ "$(cut -d' ' -f1 "$tmp/hash.log")" = "$(field installer-sha256-signed "$record")" ]
check "the published signature verifies" run "$rebuild" "$tmp/verify.log" "$check_verify"
run "$rebuild" "$tmp/unsigned.log" "$check_unsigned"
check "the published file without its signature is the rebuild, byte for byte" \
  [ "$(tail -n 1 "$tmp/unsigned.log" | cut -d' ' -f1)" = "$(hash_of "$rebuild/bin/installer.exe")" -a \
  "$(hash_of "$rebuild/bin/installer.exe")" = "$(field installer-sha256-unsigned "$record")" ]

# --- SOURCE_DATE_EPOCH unset, then the same again ------------------------------------
cp "$rebuild/bin/installer.buildinfo" "$tmp/with-epoch.buildinfo"
build "$rebuild" "$tmp/unset.log" "$plain_build" || exit 1
check "unsetting the epoch packs the payload again" packed "$tmp/unset.log"
check "and changes only the hashes and the epoch line, to none" \
  [ "$(changed_keys "$tmp/with-epoch.buildinfo" "$rebuild/bin/installer.buildinfo")" = "$epoch_lines" -a \
  "$(field source-date-epoch "$rebuild/bin/installer.buildinfo")" = none ]
build "$rebuild" "$tmp/again.log" "$plain_build" || exit 1
check "a build with the epoch as it was packs and links nothing" \
  eval '! packed "$tmp/again.log" && ! linked "$tmp/again.log"'

# --- a clean build without the epoch, in a folder of another name --------------------
# The release and the rebuild were two clean builds with the epoch; this one
# meets the rebuild's folder after its epoch was unset.
second=$tmp/elsewhere/a-second-build-folder
build "$second" "$tmp/second-configure.log" "$check_configure" &&
  build "$second" "$tmp/second.log" "$plain_build" || exit 1
check "a clean build elsewhere gives the same installer" \
  cmp "$rebuild/bin/installer.exe" "$second/bin/installer.exe"
check "and the same record" cmp "$rebuild/bin/installer.buildinfo" "$second/bin/installer.buildinfo"

# --- SOURCE_DATE_EPOCH set, then changed ------------------------------------------------
cp "$second/bin/installer.buildinfo" "$tmp/none.buildinfo"
SOURCE_DATE_EPOCH=$other_epoch build "$second" "$tmp/set.log" "$plain_build" || exit 1
check "setting the epoch packs the payload again" packed "$tmp/set.log"
check "and changes only the hashes and the epoch line" \
  [ "$(changed_keys "$tmp/none.buildinfo" "$second/bin/installer.buildinfo")" = "$epoch_lines" -a \
  "$(field source-date-epoch "$second/bin/installer.buildinfo")" = "$other_epoch" ]
cp "$second/payload/payload.zip" "$tmp/given.zip"
cp "$second/bin/installer.exe" "$tmp/other-epoch.exe"
SOURCE_DATE_EPOCH=$epoch build "$second" "$tmp/changed.log" "$plain_build" || exit 1
check "changing the epoch packs the payload again" packed "$tmp/changed.log"
check "and gives the release's record but for the signed hash" \
  eval 'grep -v "^installer-sha256-signed: " "$record" | cmp -s - "$second/bin/installer.buildinfo"'

# --- another payload archive: the one packed with the other epoch ------------------
given=$tmp/given
build "$given" "$tmp/given.log" "$given_payload" || exit 1
check "the installer carries the given archive" contains_bytes "$tmp/given.zip" "$given/bin/installer.exe"
check "and is the installer built with that archive" cmp "$tmp/other-epoch.exe" "$given/bin/installer.exe"
check "whose hash the record holds" \
  [ "$(field payload-sha256 "$given/bin/installer.buildinfo")" = "$(hash_of "$tmp/given.zip")" ]
cp "$given/bin/installer.buildinfo" "$tmp/given.buildinfo"
SOURCE_DATE_EPOCH=$epoch build "$given" "$tmp/given-epoch.log" "$plain_build" || exit 1
check "an epoch set for a given archive changes the record's epoch line only" \
  [ "$(changed_keys "$tmp/given.buildinfo" "$given/bin/installer.buildinfo")" = source-date-epoch -a \
  "$(field source-date-epoch "$given/bin/installer.buildinfo")" = "$epoch" ]
check "and leaves the installer as it was" cmp "$tmp/other-epoch.exe" "$given/bin/installer.exe"

log "$CHECK_FAILURES failure(s) in ${SECONDS}s"
[ "$CHECK_FAILURES" = 0 ]
