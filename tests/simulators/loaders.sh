#!/usr/bin/env bash
# Proves a loader in a real simulator:
#   loaders.sh LOADER WIDTH BIN2LOAD LOAD2BIN LOADER_DIR
# LOADER is vpi_icarus, dpi_verilator, vhpi_ghdl (mcode), vhpi_ghdl_llvm or
# vhpi_ghdl_gcc (not in CTest: llvm stands for both); WIDTH 16, 32 or 64;
# LOADER_DIR the folder the loaders were built in. A random image of a few KiB, not a whole number of
# words, goes through bin2load from start address 80000000 into a memory
# twice its size whose base is that word address, and the whole memory is
# dumped: the dump is the load file bin2load wrote, the words never written
# left out (zeros in two-state Verilator), and load2bin reads it back to the
# image. The same from start address 0, where the dump has the header. In
# four-state simulators a word partly unknown is dumped with 0 for those
# bits and a warning. A bad line, a record outside the
# memory, a value of another width, a missing file and a dump that cannot
# be written each end the simulation with a failing status and the message.
# Under GHDL, a memory of 1,048,576 words takes 65,536 records at its top.
# A simulator that is not installed skips the test (status 77), unless
# BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
loader=$1 width=$2 bin2load=$3 load2bin=$4 loader_dir=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

word=$((width / 8))
image_size=5003
image_words=$(((image_size + word - 1) / word))
depth=$((2 * image_words))

# Runs a command that loads the loader. A loader built with AddressSanitizer
# needs its runtime loaded first, which BIN2LOAD_LOADER_PRELOAD names (the
# sanitize build sets it); the simulators' own leaks are theirs.
loaded() {
    if [ -n "${BIN2LOAD_LOADER_PRELOAD:-}" ]; then
        LD_PRELOAD=$BIN2LOAD_LOADER_PRELOAD ASAN_OPTIONS=detect_leaks=0 "$@"
    else
        "$@"
    fi
}

# configure BASE (a word address in hex), then simulate [+load=FILE] [+dump=FILE] [+partly]
two_states=
case $loader in
vpi_icarus)
    needs iverilog
    configure() {
        iverilog -g2005 -Wall -P "loader_vpi_tb.WIDTH=$width" -P "loader_vpi_tb.DEPTH=$depth" \
            -P "loader_vpi_tb.BASE='h$1" -o tb.vvp "$here/loader_vpi_tb.v"
    }
    simulate() { loaded vvp -n -M "$loader_dir" -m load_file tb.vvp "$@"; }
    ;;
dpi_verilator)
    needs verilator
    configure() {
        rm -rf built
        verilator --binary -GWIDTH="$width" -GDEPTH="$depth" -GBASE="'h$1" -Mdir built \
            --top-module loader_dpi_tb "$here/../../sim/dpi/load_file_pkg.sv" "$here/loader_dpi_tb.sv" \
            "$loader_dir/libload_file_dpi.so" >/dev/null
    }
    simulate() { loaded built/Vloader_dpi_tb "$@"; }
    two_states=yes
    ;;
vhpi_ghdl | vhpi_ghdl_llvm | vhpi_ghdl_gcc)
    ghdl=ghdl-mcode
    [ "$loader" = vhpi_ghdl ] || ghdl=ghdl-${loader#vhpi_ghdl_}
    needs "$ghdl"
    cp "$loader_dir/vhpi.so" vhpi.so
    sed "s|@BIN2LOAD_VHPI_LIBRARY@|$work/vhpi.so|" "$here/../../sim/vhpidirect/load_file_vhpi.vhd.in" \
        >load_file_vhpi.vhd
    "$ghdl" -a --std=08 load_file_vhpi.vhd "$here/loader_vhpi_tb.vhd"
    # mcode opens the library to elaborate; llvm and gcc compile and link it,
    # which is no run of the loader.
    if [ "$ghdl" = ghdl-mcode ]; then
        loaded "$ghdl" -e --std=08 loader_vhpi_tb
    else
        "$ghdl" -e --std=08 loader_vhpi_tb
    fi
    configure() { generics=(-gWIDTH="$width" -gDEPTH="${2:-$depth}" -gBASE="$1"); }
    simulate() {
        local arguments=()
        for argument in "$@"; do
            case $argument in
            +load=*) arguments+=(-gLOAD_FILE="${argument#+load=}") ;;
            +dump=*) arguments+=(-gDUMP_FILE="${argument#+dump=}") ;;
            +partly) arguments+=(-gPARTLY=true) ;;
            esac
        done
        loaded "$ghdl" -r --std=08 loader_vhpi_tb "${generics[@]}" "${arguments[@]}"
    }
    ;;
*) fail "no loader $loader" ;;
esac

make_image

# Through the loader and back from start address $1 into a memory at its word address.
round_trip() {
    local start=$1
    configure "$(printf '%X' $((0x$start / word)))"
    "$bin2load" image.bin written.mem "$width" "$start" 2>/dev/null
    simulate +load=written.mem +dump=dumped.mem >simulation.log 2>&1 ||
        fail "from $start: $(cat simulation.log)"
    cp padded.bin expected.bin
    if [ "$two_states" ]; then
        # No unknown bits: the words never written are zeros, and dumped.
        truncate -s $((depth * word)) expected.bin
    else
        cmp written.mem dumped.mem || fail "from $start the loader wrote another load file"
    fi
    "$load2bin" dumped.mem back.bin "$width" "$start" 2>/dev/null
    cmp back.bin expected.bin || fail "from $start the image did not come back"
}
round_trip 0
round_trip 80000000

# Fails unless the simulation with arguments $2... stops with a failing
# status, its log saying $1.
expect_stopped() {
    local message=$1
    shift
    if simulate "$@" >stopped.log 2>&1; then
        fail "the simulation with $* went on: $(cat stopped.log)"
    fi
    grep -qF -- "$message" stopped.log || fail "the simulation did not say '$message': $(cat stopped.log)"
}
base=$(printf '%X' $((0x80000000 / word)))
last=$(printf '%X' $((0x80000000 / word + depth - 1)))
digits=$(printf "%0${width}d" 0 | head -c $((width / 4)))
sed '10s/.$/G/' written.mem >bad.mem
expect_stopped 'bad.mem:10: not a record' +load=bad.mem
outside=$(printf '%X' $((0x$last + 1)))
printf '%s   %s\n%s   %s\n' "$base" "$digits" "$outside" "$digits" >outside.mem
expect_stopped "outside.mem:2: address $outside outside the memory: $base to $last, $depth words" \
    +load=outside.mem
other=$([ "$width" = 16 ] && echo 00000000 || echo 0000)
other_width=$([ "$width" = 16 ] && echo 32 || echo 16)
printf '%s   %s\n' "$base" "$other" >other.mem
expect_stopped "other.mem:1: value of ${#other} digits fits width $other_width, not the memory's $width" \
    +load=other.mem
expect_stopped 'missing.mem: cannot open the load file' +load=missing.mem
expect_stopped '/dev/full: cannot write the load file' +load=written.mem +dump=/dev/full
[ -c /dev/full ] || fail "the failed dump removed the device /dev/full"

# Wrong arguments are refused when the design is loaded.
if [ "$loader" = vpi_icarus ]; then
    printf '%s\n' 'module wrong; reg [7:0] bytes [0:3];' \
        'initial $load_file_read("written.mem", bytes); endmodule' >wrong.v
    iverilog -o wrong.vvp wrong.v
    if loaded vvp -n -M "$loader_dir" -m load_file wrong.vvp >wrong.log 2>&1; then
        fail "a memory of bytes was taken: $(cat wrong.log)"
    fi
    grep -q 'wrong.v:2: $load_file_read: the second argument must be a memory of 16-, 32- or 64-bit words' \
        wrong.log || fail "the wrong memory was not named: $(cat wrong.log)"
fi

# Word 1 partly unknown: its unknown bits written as 0; word 2 left out.
[ -z "$two_states" ] || { echo "$loader at width $width: the images came back, failures ended the simulation"; exit 0; }
simulate +load=written.mem +partly +dump=partly.mem >partly.log 2>&1 ||
    fail "partly unknown: $(cat partly.log)"
second=$(sed -n 2p written.mem)
expected_second="${second%?}2"  # x01z: the x and z as 0
sed -n 2p partly.mem | grep -qx "$expected_second" || fail "word 1 was dumped as $(sed -n 2p partly.mem)"
[ "$(sed -n 3p partly.mem | cut -d' ' -f1)" = "$(printf '%X' $((0x$base + 3)))" ] ||
    fail "word 2 was not left out: $(sed -n 3p partly.mem)"
grep -q "partly.mem: 1 words with some bits unknown, written with 0 for them; the first at address $(printf '%X' $((0x$base + 1)))" partly.log ||
    fail "no warning of the partly unknown word: $(cat partly.log)"
if [[ $loader = vhpi_* ]]; then
    # A memory of 1,048,576 words ending at the width's last word address,
    # its top 65,536 words loaded from an image and the whole dumped.
    write_top_load_file
    configure "$(printf '%X' $large_base)" "$large_depth"
    simulate +load=top.mem +dump=top_dumped.mem >simulation.log 2>&1 ||
        fail "large: $(cat simulation.log)"
    cmp top.mem top_dumped.mem || fail "the large memory wrote another load file"
fi
echo "$loader at width $width: the images and the load files came back, failures ended the simulation"
