#!/bin/bash
# A release as its makers build one: the installer built in a tree of its
# own from a product folder (nested folders, Chinese names, an empty folder),
# signed with a throwaway self-signed certificate, then installed under Wine:
# every file byte-equal at its name, which the payload holds in code page 936.
# Usage: release_install.sh BUILD_DIR TOOLCHAIN_FILE PRODUCT_EXE
#   BUILD_DIR       where the release tree goes (BUILD_DIR/release-e2e)
#   TOOLCHAIN_FILE  the cross toolchain of the preset under test
#   PRODUCT_EXE     a BrivonaJuniper.exe to put into the product folder
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/installer.sh"
build_dir=${1:?usage: $0 BUILD_DIR TOOLCHAIN_FILE PRODUCT_EXE}
toolchain=${2:?}
product_exe=${3:?}
command -v osslsigncode >/dev/null && command -v openssl >/dev/null || {
  echo "osslsigncode or openssl missing" >&2
  exit 77
}
tree="$build_dir/release-e2e"
work=$(mktemp -d "$build_dir/release-e2e-work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- the product folder ---------------------------------------------------------
product="$work/产品"
cp -r "$E2E_ROOT/tests/e2e/release_product" "$product"
cp "$product_exe" "$product/BrivonaJuniper.exe"
mkdir -p "$product/空文件夹" "$product/配置/日志"

# --- a throwaway certificate; its password only ever in a file ------------------
password=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
printf '%s' "$password" >"$work/password"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Brivona test release" \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null &&
  openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/release.pfx" \
    -passout "file:$work/password" || exit 1

# --- the release build: only the installer ------------------------------------------
cmake -S "$E2E_ROOT" -B "$tree" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DINSTALLER_PAYLOAD_DIR="$product" \
  -DINSTALLER_SIGN_PFX="$work/release.pfx" -DINSTALLER_SIGN_PASSWORD_FILE="$work/password" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$tree" -j 2 --target installer >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log" >&2
  exit 1
}
installer="$tree/bin/installer.exe"
E2E_PAYLOAD="$tree/payload/payload.zip"
# The release tree builds only the installer: the desktop's keeper comes from
# the preset's own build.
E2E_KEEPER_EXE="$build_dir/bin/e2e_probe.exe"
export E2E_PAYLOAD E2E_KEEPER_EXE
begin_installation_test release "$tree/bin"
E2E_ON_END+=('rm -rf "$work"')

printed=$(sed -n 's/^SHA-256 \([0-9a-f]*\)  installer.exe$/\1/p' "$work/build.log" | tail -n 1)
check "the build prints the SHA-256 of the signed installer" \
  [ "$printed" = "$(sha256sum "$installer" | cut -d' ' -f1)" ]
verify() { osslsigncode verify -in "$installer" -CAfile "$work/cert.pem" >"$E2E_TMP/verify.log" 2>&1; }
check "osslsigncode accepts the signature" verify
check "the signature is SHA-256" grep -q "Message digest algorithm: SHA256" "$E2E_TMP/verify.log"
check "the password is in no file of the build tree" eval '! grep -rqF -- "$password" "$tree"'
check "the build tree names only the password's file" grep -q "INSTALLER_SIGN_PASSWORD_FILE" "$tree/CMakeCache.txt"

# The archive: names in code page 936 without the UTF-8 flag, folders first.
archive_names() {
  python3 - "$E2E_PAYLOAD" <<'PY'
import sys, zipfile
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    assert not info.flag_bits & 0x800, info.filename
    print(info.filename.encode("cp437").decode("gbk"))
PY
}
expected_names=$(cd "$product" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) |
  grep -vx BrivonaJuniper.exe | LC_ALL=C sort)
check "the payload: the product first, then every file and folder, sorted" \
  [ "$(archive_names)" = "$(printf 'BrivonaJuniper.exe\n%s' "$expected_names")" ]

# --- installed under Wine --------------------------------------------------------
installer_start release || exit 1
run_to_prompt release || exit 1
key "$PROMPT" n
check "the signed installer ends with exit code 0" [ "$(win_wait_exit release 20)" = 0 ]
check "every file byte-equal at its name, empty folders too" diff -r "$product" "$FOLDER"
check "every entry with its bytes and time" eval 'python3 "$INSPECT" tree "$E2E_PAYLOAD" "$FOLDER"'
check "the shortcut is made" [ -f "$LNK" ]
e2e_finish
