#!/usr/bin/env bash
# Times whole processes on a 64 MiB random image, the commands alternated and
# each output removed before its run, and prints medians and ratios:
#   1. bin2load writing the load file at width 32 into a real file, against
#      io_floor reading the image the same way and writing as many bytes
#      without formatting anything;
#   2. bin2load converting into /dev/null at each width, against
#      fprintf_convert writing each line with one fprintf;
#   3. load2bin reading the load file of a 16 MiB image back at each width,
#      against io_floor reading the same load file and writing the image's
#      size, and against the tools users would otherwise reach for, each
#      reading its own file of the same image: srec_cat its -VMem file
#      (package srecord; at most 32-bit words, which is all it reads back),
#      objcopy Intel HEX (binutils), xxd -r -p a plain dump (xxd); a tool
#      that is not installed is left out.
# Usage: bench/compare_with_floor.sh [build folder] [runs] [folder for files]
# The build folder is a Release build, such as build-bench/ after
# `cmake --workflow --preset bench`. Files go to /dev/shm where there is one:
# on a disk, writeback swings a run by a third either way.
set -euo pipefail
build=${1:-build-bench}
runs=${2:-41}
default_folder=/dev/shm
[ -d "$default_folder" ] || default_folder=${TMPDIR:-/tmp}
bin2load=$build/bin2load
load2bin=$build/load2bin
floor=$build/bench/io_floor
plain=$build/bench/fprintf_convert
for program in "$bin2load" "$load2bin" "$floor" "$plain"; do
    if [ ! -x "$program" ]; then
        echo "compare_with_floor.sh: $program is missing: build it first" \
            "(cmake --workflow --preset bench)" >&2
        exit 1
    fi
done
folder=$(mktemp -d "${3:-$default_folder}/bin2load-timing.XXXXXX")
trap 'rm -rf "$folder"' EXIT

head -c $((64 << 20)) /dev/urandom >"$folder/image.bin"
"$bin2load" "$folder/image.bin" "$folder/out" 32 2>/dev/null
load_file_bytes=$(stat -c %s "$folder/out")

seconds() { # runs "$@" after removing the output, prints how long it took
    rm -f "$folder/out"
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo "scale=4; ($end - $start) / 1000000000" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Prints the medians of two sets of times and how many times the first is of the second.
report() { # name-a file-a name-b file-b
    local a b
    a=$(median <"$2")
    b=$(median <"$4")
    printf '  %-16s median %s s\n  %-16s median %s s\n  ratio %s\n' \
        "$1" "$a" "$3" "$b" "$(echo "scale=3; $a / $b" | bc)"
}

echo "Real file, width 32 ($load_file_bytes bytes), $runs runs each, in $folder:"
for _ in $(seq "$runs"); do
    seconds "$bin2load" "$folder/image.bin" "$folder/out" 32 2>/dev/null >>"$folder/convert.times"
    seconds "$floor" "$folder/image.bin" "$folder/out" "$load_file_bytes" >>"$folder/floor.times"
done
report bin2load "$folder/convert.times" io_floor "$folder/floor.times"

plain_runs=$(((runs + 3) / 4))
for width in 16 32 64; do
    echo "Into /dev/null, width $width, $plain_runs runs each:"
    for _ in $(seq "$plain_runs"); do
        seconds "$plain" "$folder/image.bin" /dev/null "$width" >>"$folder/plain-$width.times"
        seconds "$bin2load" "$folder/image.bin" /dev/null "$width" 2>/dev/null \
            >>"$folder/null-$width.times"
    done
    report fprintf_convert "$folder/plain-$width.times" bin2load "$folder/null-$width.times"
done

# Reading back: the first 16 MiB of the image.
image_bytes=$((16 << 20))
head -c "$image_bytes" "$folder/image.bin" >"$folder/small.bin"
read_runs=$(((runs + 1) / 2))
anchor_runs=$(((runs + 7) / 8))
have() { command -v "$1" >/dev/null; }
if have objcopy; then objcopy -I binary -O ihex "$folder/small.bin" "$folder/small.hex"; fi
if have xxd; then xxd -p "$folder/small.bin" >"$folder/small.dump"; fi
for width in 16 32 64; do
    "$bin2load" "$folder/small.bin" "$folder/small.mem" "$width" 2>/dev/null
    echo "Reading back, width $width ($(stat -c %s "$folder/small.mem") bytes), $read_runs runs each:"
    for _ in $(seq "$read_runs"); do
        seconds "$load2bin" "$folder/small.mem" "$folder/out" "$width" 2>/dev/null \
            >>"$folder/read-$width.times"
        seconds "$floor" "$folder/small.mem" "$folder/out" "$image_bytes" \
            >>"$folder/read-floor-$width.times"
    done
    report load2bin "$folder/read-$width.times" io_floor "$folder/read-floor-$width.times"
    echo "  against the others' readers, $anchor_runs runs each (ratio: how many times load2bin's speed):"
    if have srec_cat; then
        # srec_cat cannot read back the 64-bit words it writes ("value has too
        # many bytes"): at width 64 it reads its 32-bit file.
        srec_cat "$folder/small.bin" -binary -o "$folder/small.vmem" -VMem $((width < 32 ? width : 32))
        for _ in $(seq "$anchor_runs"); do
            seconds srec_cat "$folder/small.vmem" -VMem -o "$folder/out" -binary \
                >>"$folder/srec-$width.times"
        done
        report "srec_cat -VMem" "$folder/srec-$width.times" load2bin "$folder/read-$width.times"
    fi
    if have objcopy; then
        for _ in $(seq "$anchor_runs"); do
            seconds objcopy -I ihex -O binary "$folder/small.hex" "$folder/out" \
                >>"$folder/objcopy-$width.times"
        done
        report "objcopy ihex" "$folder/objcopy-$width.times" load2bin "$folder/read-$width.times"
    fi
    if have xxd; then
        for _ in $(seq "$anchor_runs"); do
            seconds xxd -r -p "$folder/small.dump" "$folder/out" >>"$folder/xxd-$width.times"
        done
        report "xxd -r -p" "$folder/xxd-$width.times" load2bin "$folder/read-$width.times"
    fi
done
