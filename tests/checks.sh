# shellcheck shell=bash
# Sourced by the shell tests: a timestamped log line, and checks that record
# a failure instead of stopping, so that one run reports every broken
# behaviour. CHECK_FAILURES counts the failures.
CHECK_FAILURES=0

log() { printf "[%s] %s\n" "$(date +%H:%M:%S.%3N)" "$*" >&2; }

# fail DESCRIPTION: a failure found without a command to run.
fail() {
  log "FAIL $*"
  CHECK_FAILURES=$((CHECK_FAILURES + 1))
}

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then
    log "PASS $what"
  else
    fail "$what"
  fi
}
