#!/usr/bin/env bash
# Proves an example memory model in a real simulator:
#   round_trip.sh SIMULATOR WIDTH BIN2LOAD LOAD2BIN EXAMPLES
# SIMULATOR is icarus, verilator or ghdl; WIDTH 16, 32 or 64. A random image
# of a few KiB, not a whole number of words, goes through bin2load, the
# memory model (loaded, then written back) and load2bin, from start address
# 0 and from one that is not: the image comes back byte for byte (its last
# word completed with zeros), and the load file the model writes is the one
# bin2load wrote. Then a load file with a bad digit at line 10 must stop the
# simulation, naming that line. A simulator that is not installed skips the
# test (status 77), unless BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
simulator=$1 width=$2 bin2load=$3 load2bin=$4 examples=$5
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

verilog=("$examples/verilog/load_file_memory.v" "$examples/verilog/load_file_memory_tb.v")
case $simulator in
icarus)
    needs iverilog
    iverilog -g2005 -Wall -P "load_file_memory_tb.WIDTH=$width" -o tb.vvp "${verilog[@]}"
    simulate() { vvp -n tb.vvp "+load=$1" "+dump=$2"; }
    ;;
verilator)
    needs verilator
    verilator --binary -GWIDTH="$width" --top-module load_file_memory_tb -Mdir built \
        "${verilog[@]}" >/dev/null
    simulate() { built/Vload_file_memory_tb "+load=$1" "+dump=$2"; }
    ;;
ghdl)
    needs ghdl
    ghdl -a --std=08 "$examples/vhdl/load_file_pkg.vhd" "$examples/vhdl/load_file_memory_tb.vhd"
    ghdl -e --std=08 load_file_memory_tb
    simulate() {
        ghdl -r --std=08 load_file_memory_tb -gWIDTH="$width" -gLOAD_FILE="$1" -gDUMP_FILE="$2"
    }
    ;;
*) fail "no simulator $simulator" ;;
esac

word=$((width / 8))
image_size=5003
head -c "$image_size" /dev/urandom >image.bin
cp image.bin padded.bin
truncate -s $(((image_size + word - 1) / word * word)) padded.bin
for start in 103 0; do
    "$bin2load" image.bin written.mem "$width" "$start" 2>/dev/null
    simulate written.mem dumped.mem >simulation.log 2>&1 || fail "from $start: $(cat simulation.log)"
    "$load2bin" dumped.mem back.bin "$width" "$start" 2>/dev/null
    cmp back.bin padded.bin || fail "from $start the image did not come back"
    cmp written.mem dumped.mem || fail "from $start the model wrote another load file"
done

# Line 10 is a record, past the header: its last digit made G.
sed '10s/.$/G/' written.mem >bad.mem
if simulate bad.mem never.mem >bad.log 2>&1; then
    fail "the simulation took a bad line: $(cat bad.log)"
fi
grep -q 'bad\.mem:10:' bad.log || fail "the simulation did not name line 10: $(cat bad.log)"
echo "$simulator at width $width: the image and the load file came back, the bad line was named"
