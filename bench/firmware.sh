#!/usr/bin/env bash
# Times bin2load on firmware against the raw image of the same bytes and
# against objcopy, whole processes, the commands alternated and each output
# removed before its run, and prints medians and ratios:
#   1. a 64 MiB random image linked at 0x1000 into an ELF file (the host's
#      as and ld, one loadable segment), converted at width 32 with
#      --from elf, against the raw image converted from start address 1000:
#      the same records (but the header, written from address 0 only);
#   2. objcopy's Intel HEX and S-records of that ELF file, converted with
#      --from ihex and --from srec, against objcopy merely decoding each into
#      a raw image (objcopy -I ihex -O binary);
#   3. the peak memory of each run, and of firmware with a 1 MiB ROM at 0 and
#      a 1 MiB RAM at 0x80000000, which must not grow with the 2 GiB between.
# Usage: bench/firmware.sh [build folder] [runs] [folder for files]
# The build folder is a Release build, such as build-bench/ after
# `cmake --workflow --preset bench`. Needs as, ld and objcopy (binutils),
# and GNU time for the peak memory. Files go to /dev/shm where there is one.
set -euo pipefail
build=${1:-build-bench}
runs=${2:-21}
default_folder=/dev/shm
[ -d "$default_folder" ] || default_folder=${TMPDIR:-/tmp}
bin2load=$(realpath "$build")/bin2load
if [ ! -x "$bin2load" ]; then
    echo "firmware.sh: $bin2load is missing: build it first (cmake --workflow --preset bench)" >&2
    exit 1
fi
for tool in as ld objcopy bc; do
    command -v "$tool" >/dev/null || { echo "firmware.sh: $tool is missing" >&2; exit 1; }
done
folder=$(mktemp -d "${3:-$default_folder}/bin2load-firmware.XXXXXX")
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# Links the images named after it, each at the address before it, into $1.
link() { # elf-file address image [address image ...]
    local elf=$1 script="SECTIONS {" source="" k=0
    shift
    while [ $# -gt 0 ]; do
        script+=" .part$k $1 : { *(.part$k) }"
        source+=".section .part$k, \"a\"\n.incbin \"$2\"\n"
        k=$((k + 1))
        shift 2
    done
    printf '%s }\n' "$script" >"$elf.ld"
    printf "$source" >"$elf.s"
    as -o "$elf.o" "$elf.s"
    ld -T "$elf.ld" -o "$elf" "$elf.o"
}

head -c $((64 << 20)) /dev/urandom >image.bin
link firmware.elf 0x1000 image.bin
objcopy -O ihex firmware.elf firmware.hex
objcopy -O srec firmware.elf firmware.srec

seconds() { # runs "$@" after removing the output, prints how long it took
    rm -f out
    local start end
    start=$(date +%s%N)
    "$@" 2>/dev/null
    end=$(date +%s%N)
    echo "scale=4; ($end - $start) / 1000000000" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
report() { # name-a file-a name-b file-b: the medians, and a's over b's
    local a b
    a=$(median <"$2")
    b=$(median <"$4")
    printf '  %-26s median %s s\n  %-26s median %s s\n  ratio %s\n' \
        "$1" "$a" "$3" "$b" "$(echo "scale=3; $a / $b" | bc)"
}

"$bin2load" image.bin raw.mem 32 1000 2>/dev/null
for format in elf ihex srec; do
    file=firmware.$format
    [ "$format" != ihex ] || file=firmware.hex
    "$bin2load" --from "$format" "$file" "$format.mem" 32 2>/dev/null &&
        tail -n +4 "$format.mem" | cmp -s raw.mem - ||
        { echo "firmware.sh: --from $format did not give the raw image's records" >&2; exit 1; }
done
rm -f ./*.mem

echo "64 MiB at width 32, $runs runs each, in $folder:"
objcopy_runs=$(((runs + 3) / 4))
for run in $(seq "$runs"); do
    seconds "$bin2load" image.bin out 32 1000 >>raw.times
    seconds "$bin2load" --from elf firmware.elf out 32 >>elf.times
    seconds "$bin2load" --from ihex firmware.hex out 32 >>ihex.times
    seconds "$bin2load" --from srec firmware.srec out 32 >>srec.times
    if [ "$run" -le "$objcopy_runs" ]; then
        seconds objcopy -I ihex -O binary firmware.hex out >>objcopy-ihex.times
        seconds objcopy -I srec -O binary firmware.srec out >>objcopy-srec.times
    fi
done
report "bin2load --from elf" elf.times "bin2load (raw image)" raw.times
report "bin2load --from ihex" ihex.times "bin2load (raw image)" raw.times
report "objcopy -I ihex -O binary" objcopy-ihex.times "bin2load --from ihex" ihex.times
report "objcopy -I srec -O binary" objcopy-srec.times "bin2load --from srec" srec.times

# A ROM at 0 and a RAM at 0x80000000, 2 GiB apart.
head -c $((1 << 20)) /dev/urandom >rom.bin
head -c $((1 << 20)) /dev/urandom >ram.bin
link sparse.elf 0 rom.bin 0x80000000 ram.bin
objcopy -O ihex sparse.elf sparse.hex
objcopy -O srec sparse.elf sparse.srec
peak() { # the peak resident memory of "$@", in KiB
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
if [ ! -x /usr/bin/time ]; then
    echo "Peak memory not measured: GNU time (/usr/bin/time, package time) is missing"
    exit 0
fi
echo "Peak resident memory, KiB:"
printf '  %-42s %s\n' "raw image, 64 MiB" "$(peak "$bin2load" image.bin out 32)"
for format in elf ihex srec; do
    file=firmware.$format sparse=sparse.$format
    [ "$format" != ihex ] || { file=firmware.hex; sparse=sparse.hex; }
    printf '  %-42s %s\n' "--from $format, 64 MiB" "$(peak "$bin2load" --from "$format" "$file" out 32)"
    printf '  %-42s %s\n' "--from $format, 1 MiB at 0 and at 0x80000000" \
        "$(peak "$bin2load" --from "$format" "$sparse" out 32)"
done
printf '  %-42s %s\n' "objcopy -I ihex -O binary, 64 MiB" "$(peak objcopy -I ihex -O binary firmware.hex out)"
