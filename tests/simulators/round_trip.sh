#!/usr/bin/env bash
# Proves an example memory model in a real simulator:
#   round_trip.sh SIMULATOR WIDTH BIN2LOAD LOAD2BIN EXAMPLES
# SIMULATOR is icarus, verilator, ghdl (its mcode backend) or ghdl_llvm;
# WIDTH 16, 32 or 64. A random image of a few KiB, not a whole number of
# words, goes through bin2load, the memory model (loaded, then written back)
# and load2bin, from start address 0, from one that is not a word's, and
# from 80000000 into a memory whose base is that word address: the image
# comes back byte for byte (its last word completed with zeros), and the load
# file the model writes is the one bin2load wrote. The whole memory, twice as
# large as the image, dumped and read back gives the image again: the words
# never written are left out (zeros in two-state Verilator). A bad digit at
# line 10, and records just outside the memory, stop the simulation naming
# the line (and the memory's range). In four-state simulators, words with
# some bits unknown are written with 0 for them and counted in one warning.
# Under GHDL, a memory of 1,048,576 words takes 65,536 records at its top.
# A simulator that is not installed skips the test (status 77), unless
# BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
simulator=$1 width=$2 bin2load=$3 load2bin=$4 examples=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

word=$((width / 8))
image_size=5003
image_words=$(((image_size + word - 1) / word))
verilog=("$examples/verilog/load_file_memory.v" "$examples/verilog/load_file_memory_tb.v")
vhdl=("$examples/vhdl/load_file_pkg.vhd" "$examples/vhdl/load_file_memory_tb.vhd")

# configure BASE DEPTH (BASE a word address in hex), then
# simulate LOAD_FILE DUMP_FILE [whole]
case $simulator in
icarus)
    needs iverilog
    configure() {
        iverilog -g2005 -Wall -P "load_file_memory_tb.WIDTH=$width" \
            -P "load_file_memory_tb.BASE='h$1" -P "load_file_memory_tb.DEPTH=$2" \
            -o tb.vvp "${verilog[@]}"
    }
    simulate() { vvp -n tb.vvp "+load=$1" "+dump=$2" ${3:++whole}; }
    ;;
verilator)
    needs verilator
    configure() {
        rm -rf built
        verilator --binary -GWIDTH="$width" -GBASE="'h$1" -GDEPTH="$2" \
            --top-module load_file_memory_tb -Mdir built "${verilog[@]}" >/dev/null
    }
    simulate() { built/Vload_file_memory_tb "+load=$1" "+dump=$2" ${3:++whole}; }
    ;;
ghdl | ghdl_llvm)
    ghdl=ghdl-mcode
    [ "$simulator" = ghdl ] || ghdl=ghdl-llvm
    needs "$ghdl"
    "$ghdl" -a --std=08 "${vhdl[@]}"
    "$ghdl" -e --std=08 load_file_memory_tb
    configure() { generics=(-gWIDTH="$width" -gBASE="$1" -gDEPTH="$2"); }
    simulate() {
        local whole=false
        [ -z "${3:-}" ] || whole=true
        "$ghdl" -r --std=08 load_file_memory_tb "${generics[@]}" -gLOAD_FILE="$1" \
            -gDUMP_FILE="$2" -gWHOLE="$whole"
    }
    ;;
*) fail "no simulator $simulator" ;;
esac

make_image

# Through the model and back, from start address $1.
round_trip() {
    local start=$1
    quietly "$bin2load" image.bin written.mem "$width" "$start"
    simulate written.mem dumped.mem >simulation.log 2>&1 || fail "from $start: $(cat simulation.log)"
    quietly "$load2bin" dumped.mem back.bin "$width" "$start"
    cmp back.bin padded.bin || fail "from $start the image did not come back"
    cmp written.mem dumped.mem || fail "from $start the model wrote another load file"
}

# Fails unless the simulation of $1 stops, its log naming $2.
expect_stopped() {
    if simulate "$1" never.mem >stopped.log 2>&1; then
        fail "the simulation took $1: $(cat stopped.log)"
    fi
    grep -qiF "$2" stopped.log || fail "the simulation did not say '$2': $(cat stopped.log)"
}

configure 0 4096
round_trip 103
round_trip 0
# Line 10 is a record, past the header: its last digit made G.
sed '10s/.$/G/' written.mem >bad.mem
expect_stopped bad.mem 'bad.mem:10:'

# A memory at the word address of byte address 80000000, twice the image.
base=$(printf '%08X' $((0x80000000 / word)))
depth=$((2 * image_words))
last=$(printf '%08X' $((0x80000000 / word + depth - 1)))
configure "$base" "$depth"
round_trip 80000000
simulate written.mem whole.mem whole >simulation.log 2>&1 || fail "whole: $(cat simulation.log)"
if [ "$simulator" = verilator ]; then
    # Two states: the words never written are zeros, and dumped as such.
    cp padded.bin expected.bin
    truncate -s $((depth * word)) expected.bin
else
    cmp written.mem whole.mem || fail "the whole memory's dump holds words never written"
    cp padded.bin expected.bin
fi
quietly "$load2bin" whole.mem back.bin "$width" 80000000
cmp back.bin expected.bin || fail "the whole memory did not read back to the image"
digits=$(printf "%0${width}d" 0 | head -c $((width / 4)))
for outside in "$(printf '%08X' $((0x$base - 1)))" "$(printf '%08X' $((0x$last + 1)))"; do
    printf '%s   %s\n%s   %s\n' "$base" "$digits" "$outside" "$digits" >outside.mem
    expect_stopped outside.mem "outside.mem:2: address $outside outside the memory: $base to $last"
done

case $simulator in
icarus)
    iverilog -g2005 -Wall -o partly.vvp "$examples/verilog/load_file_memory.v" \
        "$here/partly_unknown_tb.v"
    vvp -n partly.vvp >partly.log 2>&1 || fail "partly unknown: $(cat partly.log)"
    ;;
ghdl | ghdl_llvm)
    "$ghdl" -a --std=08 "$here/partly_unknown_tb.vhd"
    "$ghdl" -e --std=08 partly_unknown_tb
    "$ghdl" -r --std=08 partly_unknown_tb >partly.log 2>&1 || fail "partly unknown: $(cat partly.log)"
    ;;
esac
if [ -f partly.log ]; then
    printf '10   1234\n11   1200\n14   0003\n' | cmp - partly.mem ||
        fail "partly unknown words were dumped otherwise: $(cat partly.mem)"
    grep -q 'partly.mem: 2 words with some bits unknown, written with 0 for them; the first at address 0*11' \
        partly.log || fail "no warning of the two partly unknown words: $(cat partly.log)"
fi

if [[ $simulator = ghdl* ]]; then
    # A memory of 1,048,576 words ending at the width's last word address,
    # its top 65,536 words loaded from an image and dumped back.
    write_top_load_file
    configure "$(printf '%X' $large_base)" "$large_depth"
    simulate top.mem top_dumped.mem >simulation.log 2>&1 || fail "large: $(cat simulation.log)"
    cmp top.mem top_dumped.mem || fail "the large memory wrote another load file"
fi
echo "$simulator at width $width: the images and the load files came back, bad lines were named"
