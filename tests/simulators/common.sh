# What the simulators' and the firmware's test scripts share: a failure
# that says why, a simulator that is not installed skipping the test
# (status 77) unless BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it, and
# a work folder of their own, removed at the end, that they run in; and the
# images they load, from the script's $width, $word, $image_size and
# $bin2load. Sourced.
fail() {
    echo "$*"
    exit 1
}
# A command that fails with no message of its own, under set -e, would end
# the test with no word of why: it names itself and its line instead.
set -E
trap 'echo "line $LINENO: ${BASH_COMMAND:0:160}: status $?" >&2' ERR
# Runs bin2load or load2bin, whose message is wanted only when it fails.
quietly() {
    "$@" 2>quietly.log || fail "$*: $(cat quietly.log)"
}
needs() {
    if ! command -v "$1" >/dev/null; then
        [ -z "${BIN2LOAD_REQUIRE_SIMULATORS:-}" ] || fail "$1 is not installed"
        echo "skipped: $1 is not installed"
        exit 77
    fi
}
# Runs a command that loads a loader. A loader built with AddressSanitizer
# needs its runtime loaded first, which BIN2LOAD_LOADER_PRELOAD names (the
# sanitize build sets it); the simulators' own leaks are theirs.
loaded() {
    if [ -n "${BIN2LOAD_LOADER_PRELOAD:-}" ]; then
        LD_PRELOAD=$BIN2LOAD_LOADER_PRELOAD ASAN_OPTIONS=detect_leaks=0 "$@"
    else
        "$@"
    fi
}
# Fails unless the simulation with arguments $2... (the caller's simulate)
# stops with a failing status, its log saying $1.
expect_stopped() {
    local message=$1
    shift
    if simulate "$@" >stopped.log 2>&1; then
        fail "the simulation with $* went on: $(cat stopped.log)"
    fi
    grep -qF -- "$message" stopped.log || fail "the simulation did not say '$message': $(cat stopped.log)"
}
# GHDL's package, in the work folder, naming the VHPIDIRECT loader copied
# there from $loader_dir by its whole path.
vhdl_package() {
    cp "$loader_dir/vhpi.so" vhpi.so
    sed "s|@BIN2LOAD_VHPI_LIBRARY@|$work/vhpi.so|" "$here/../../sim/vhpidirect/load_file_vhpi.vhd.in" \
        >load_file_vhpi.vhd
}
# Short: GHDL 2.0 takes a foreign library's path of 32 characters at most.
work=$(mktemp -d /tmp/b2l.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# image.bin, a random image of $image_size bytes, and padded.bin, the same
# with its last word completed with zeros, as load2bin gives it back.
make_image() {
    head -c "$image_size" /dev/urandom >image.bin
    cp image.bin padded.bin
    truncate -s $(((image_size + word - 1) / word * word)) padded.bin
}

# The large memory of GHDL's tests: $large_depth words ending at the width's
# last word address, from $large_base on; top.mem, the load file of a random
# image of its top 65,536 words.
large_depth=1048576
write_top_load_file() {
    local loaded=65536
    large_base=$((0x100000000 / word - large_depth))
    head -c $((loaded * word)) /dev/urandom >top.bin
    quietly "$bin2load" top.bin top.mem "$width" \
        "$(printf '%X' $(((large_base + large_depth - loaded) * word)))"
}
