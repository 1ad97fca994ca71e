# What the simulators' test scripts share: a failure that says why, a
# simulator that is not installed skipping the test (status 77) unless
# BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it, and a work folder of
# their own, removed at the end, that they run in. Sourced.
fail() {
    echo "$*"
    exit 1
}
needs() {
    if ! command -v "$1" >/dev/null; then
        [ -z "${BIN2LOAD_REQUIRE_SIMULATORS:-}" ] || fail "$1 is not installed"
        echo "skipped: $1 is not installed"
        exit 77
    fi
}
# Short: GHDL 2.0 takes a foreign library's path of 32 characters at most.
work=$(mktemp -d /tmp/b2l.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
