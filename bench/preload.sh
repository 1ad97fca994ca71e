#!/usr/bin/env bash
# Times the preload of a memory of 32-bit words from the load file of a
# random image, in each simulator, side by side: through the loader of the
# simulator's C interface (VPI in Icarus Verilog, DPI-C in Verilator,
# VHPIDIRECT in GHDL), through the example memory model, through the
# simulator's own reader of one value a line ($readmemh, or hread in GHDL),
# and a loop that stores as many words without reading anything, which is
# what the simulator itself spends on storing them. Whole simulator runs,
# medians, files on /dev/shm; the largest resident size of one run of each.
# Prints a table per image size; then a second one of memories of other
# shapes: 8-bit elements and four byte lanes in Icarus against $readmemh of
# a byte a line, 128-bit elements in Verilator against its $readmemh.
# Usage: bench/preload.sh [build folder] [image sizes in MiB, default 1 64]
# The build folder is a Release build with the loaders, such as build-bench/
# after `cmake --workflow --preset bench`. The example model in Icarus takes
# seconds a MiB: past 8 MiB it runs once, and past 16 MiB not at all (set
# BIN2LOAD_BENCH_SLOW=1 to run it anyway).
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 64)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
here=$source_dir/bench/preload
for needed in hyperfine iverilog verilator ghdl-mcode ghdl-llvm python3; do
    command -v "$needed" >/dev/null || { echo "preload.sh: $needed is missing" >&2; exit 1; }
done
for loader in load_file.vpi libload_file_dpi.so vhpi.so; do
    [ -f "$build/sim/$loader" ] || { echo "preload.sh: $build/sim/$loader is missing" >&2; exit 1; }
done
# Short: GHDL 2.0 takes a foreign library's path of 32 characters at most.
folder=$(mktemp -d /dev/shm/b2l.XXXXXX)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
cp "$build/sim/vhpi.so" vhpi.so
sed "s|@BIN2LOAD_VHPI_LIBRARY@|$folder/vhpi.so|" "$source_dir/sim/vhpidirect/load_file_vhpi.vhd.in" \
    >load_file_vhpi.vhd
for ghdl in ghdl-mcode ghdl-llvm; do
    mkdir -p "$ghdl"
    (cd "$ghdl" && "$ghdl" -a --std=08 "$source_dir/examples/vhdl/load_file_pkg.vhd" \
        ../load_file_vhpi.vhd "$here/preload_tb.vhd" && "$ghdl" -e --std=08 preload_tb)
done

# time NAME COMMAND...: appends "NAME<TAB>median seconds<TAB>largest resident MB" to results.
time_run() {
    local name=$1 runs=$2
    shift 2
    /usr/bin/time -f %M -o rss.txt "$@" >/dev/null 2>&1 || { echo "$name failed: $*" >&2; exit 1; }
    hyperfine -N --style none --runs "$runs" --export-json run.json "$*" >/dev/null
    python3 - "$name" "$(cat rss.txt)" >>results <<'PYTHON'
import json, sys
result = json.load(open("run.json"))["results"][0]
print(f"{sys.argv[1]}\t{result['median']:.3f}\t{int(sys.argv[2]) / 1024:.0f}")
PYTHON
}

for size in "${sizes[@]}"; do
    words=$((size * 262144))
    runs=$([ "$size" -le 8 ] && echo 5 || echo 1)
    head -c $((size << 20)) /dev/urandom >image.bin
    "$build/bin2load" image.bin image.mem 32 2>/dev/null
    awk '!/^[$]/ { print $2 }' image.mem >values.hex  # the values alone, for $readmemh and hread
    probe=$((words / 3))
    : >results

    for kind in VPI READMEMH STORE MODEL; do
        iverilog -g2005 -D"$kind" -P preload_tb.DEPTH="$words" -o "icarus_$kind.vvp" \
            "$here/preload_tb.sv" "$source_dir/examples/verilog/load_file_memory.v"
    done
    time_run "Icarus: VPI loader" "$runs" vvp -n -M "$build/sim" -m load_file icarus_VPI.vvp \
        +file=image.mem +probe=$probe
    time_run "Icarus: \$readmemh" "$runs" vvp -n icarus_READMEMH.vvp +file=values.hex +probe=$probe
    time_run "Icarus: storing loop" "$runs" vvp -n icarus_STORE.vvp +probe=$probe
    if [ "$size" -le 16 ] || [ -n "${BIN2LOAD_BENCH_SLOW:-}" ]; then
        time_run "Icarus: example model" 1 vvp -n icarus_MODEL.vvp +file=image.mem +probe=$probe
    fi

    for kind in DPI READMEMH STORE MODEL; do
        verilator --binary -O3 -D"$kind" -GDEPTH="$words" --top-module preload_tb \
            -Mdir "verilator_$kind" "$source_dir/sim/dpi/load_file_pkg.sv" "$here/preload_tb.sv" \
            "$source_dir/examples/verilog/load_file_memory.v" "$build/sim/libload_file_dpi.so" \
            >/dev/null 2>&1
    done
    time_run "Verilator: DPI-C loader" "$runs" verilator_DPI/Vpreload_tb +file=image.mem +probe=$probe
    time_run "Verilator: \$readmemh" "$runs" verilator_READMEMH/Vpreload_tb +file=values.hex \
        +probe=$probe
    time_run "Verilator: storing loop" "$runs" verilator_STORE/Vpreload_tb +probe=$probe
    time_run "Verilator: example model" "$runs" verilator_MODEL/Vpreload_tb +file=image.mem \
        +probe=$probe

    for ghdl in ghdl-mcode ghdl-llvm; do
        label=${ghdl#ghdl-}
        mv results "$ghdl/results"
        cd "$ghdl"
        time_run "GHDL $label: VHPIDIRECT loader" "$runs" "$ghdl" -r --std=08 preload_tb \
            -gDEPTH="$words" -gPROBE=$probe -gKIND=vhpi -gFILE_NAME=../image.mem
        time_run "GHDL $label: hread" "$runs" "$ghdl" -r --std=08 preload_tb -gDEPTH="$words" \
            -gPROBE=$probe -gKIND=hread -gFILE_NAME=../values.hex
        time_run "GHDL $label: storing loop" "$runs" "$ghdl" -r --std=08 preload_tb \
            -gDEPTH="$words" -gPROBE=$probe -gKIND=store
        time_run "GHDL $label: example model" "$(( size <= 8 ? runs : 1 ))" "$ghdl" -r --std=08 \
            preload_tb -gDEPTH="$words" -gPROBE=$probe -gKIND=model -gFILE_NAME=../image.mem
        mv results ../results
        cd ..
    done

    echo "Preload of a $size MiB image at width 32 ($words words), medians:"
    echo
    echo "| simulator: how | seconds | largest resident MB |"
    echo "|---|---|---|"
    awk -F'\t' '{ printf "| %s | %s | %s |\n", $1, $2, $3 }' results
    echo

    # Memories of other shapes than the file's words.
    bytes=$((size << 20))
    "$build/bin2load" image.bin image64.mem 64 2>/dev/null
    od -An -v -tx1 -w1 image.bin | tr -d ' ' >bytes.hex
    for lane in 0 1 2 3; do awk -v lane=$lane 'NR % 4 == lane + 1' bytes.hex >"lane.hex$lane"; done
    od -An -v -tx1 -w16 image.bin | tr -d ' ' >wide.hex
    : >results
    for kind in BYTES_VPI BYTES_READMEMH LANES_VPI LANES_READMEMH; do
        iverilog -g2012 -D"$kind" -P shapes_tb.BYTES="$bytes" -o "shapes_$kind.vvp" \
            "$here/shapes_tb.sv"
    done
    time_run "Icarus: 8-bit memory, VPI loader" "$runs" vvp -n -M "$build/sim" -m load_file \
        shapes_BYTES_VPI.vvp +file=image.mem +probe=$probe
    time_run "Icarus: 8-bit memory, \$readmemh" "$runs" vvp -n shapes_BYTES_READMEMH.vvp \
        +file=bytes.hex +probe=$probe
    time_run "Icarus: four 8-bit lanes, VPI loader" "$runs" vvp -n -M "$build/sim" -m load_file \
        shapes_LANES_VPI.vvp +file=image.mem +probe=$((probe / 4))
    time_run "Icarus: four 8-bit lanes, \$readmemh of four files" "$runs" vvp -n \
        shapes_LANES_READMEMH.vvp +file=lane.hex +probe=$((probe / 4))
    for kind in WIDE_DPI WIDE_READMEMH; do
        verilator --binary -O3 -D"$kind" -GBYTES="$bytes" --top-module shapes_tb \
            -Mdir "verilator_$kind" "$source_dir/sim/dpi/load_file_pkg.sv" "$here/shapes_tb.sv" \
            "$build/sim/libload_file_dpi.so" >/dev/null 2>&1
    done
    time_run "Verilator: 128-bit memory, DPI-C loader" "$runs" verilator_WIDE_DPI/Vshapes_tb \
        +file=image64.mem +probe=$((probe / 16))
    time_run "Verilator: 128-bit memory, \$readmemh" "$runs" verilator_WIDE_READMEMH/Vshapes_tb \
        +file=wide.hex +probe=$((probe / 16))
    echo "Preload of a $size MiB image into memories of other shapes, medians:"
    echo
    echo "| simulator: memory, how | seconds | largest resident MB |"
    echo "|---|---|---|"
    awk -F'\t' '{ printf "| %s | %s | %s |\n", $1, $2, $3 }' results
    echo
done
