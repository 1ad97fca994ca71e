#!/usr/bin/env bash
# Times the preload of a memory from firmware against the load file of the
# same bytes, through each simulator's loader, side by side: a random
# image as an ELF file (one loadable segment at 0) and as its load file at
# width 32 (`bin2load image.bin image.mem 32`), into a memory of 32-bit and
# one of 8-bit elements, in Icarus Verilog (VPI), Verilator (DPI-C) and GHDL
# (VHPIDIRECT, mcode and llvm). Whole simulator runs, medians of hyperfine,
# files on /dev/shm; the ratio is the load file's time over the ELF file's.
# Usage: bench/firmware_preload.sh [build folder] [image sizes in MiB, default 16 64]
# The build folder is a Release build with the loaders, such as build-bench/
# after `cmake --workflow --preset bench`.
set -euo pipefail
build=$(cd "${1:-build-bench}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(16 64)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
here=$source_dir/bench/preload
for needed in hyperfine iverilog verilator ghdl-mcode ghdl-llvm python3; do
    command -v "$needed" >/dev/null || { echo "firmware_preload.sh: $needed is missing" >&2; exit 1; }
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
    (cd "$ghdl" && "$ghdl" -a --std=08 ../load_file_vhpi.vhd "$here/firmware_tb.vhd" &&
        "$ghdl" -e --std=08 firmware_tb)
done

# median COMMAND...: the median seconds of hyperfine's runs.
median() {
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    hyperfine -N --style none --runs 3 --export-json run.json "$*" >/dev/null
    python3 -c 'import json; print("%.3f" % json.load(open("run.json"))["results"][0]["median"])'
}

echo "| simulator, memory | image | load file s | ELF s | load file / ELF |"
echo "|---|---|---|---|---|"
for size in "${sizes[@]}"; do
    bytes=$((size << 20))
    head -c "$bytes" /dev/urandom >image.bin
    "$build/bin2load" image.bin image.mem 32 2>/dev/null
    python3 - <<'PYTHON'
import struct
image = open("image.bin", "rb").read()
# An ELF32 little-endian file: its header, one loadable segment, the image,
# and the section headers of a null section and one section holding it.
header_size, entry_size, section_size = 52, 32, 40
offset = header_size + entry_size
sections_at = offset + len(image)
header = b"\x7fELF\x01\x01\x01" + bytes(9) + struct.pack(
    "<HHIIIIIHHHHHH", 2, 0xF3, 1, 0, header_size, sections_at, 0, header_size, entry_size, 1,
    section_size, 2, 0)
segment = struct.pack("<IIIIIIII", 1, offset, 0, 0, len(image), len(image), 5, 4)
sections = bytes(section_size) + struct.pack("<IIIIIIIIII", 0, 1, 6, 0, offset, len(image), 0,
                                             0, 4, 0)
open("image.elf", "wb").write(header + segment + image + sections)
PYTHON
    for width in 32 8; do
        probe=$((bytes / (width / 8) / 3))
        iverilog -g2012 -P firmware_tb.BYTES="$bytes" -P firmware_tb.WIDTH="$width" \
            -o icarus.vvp "$here/firmware_tb.sv"
        rm -rf verilator
        verilator --binary -O3 -DDPI -GBYTES="$bytes" -GWIDTH="$width" --top-module firmware_tb \
            -Mdir verilator "$source_dir/sim/dpi/load_file_pkg.sv" "$here/firmware_tb.sv" \
            "$build/sim/libload_file_dpi.so" >/dev/null 2>&1
        row() {
            local name=$1
            shift
            local text elf
            text=$(median "$@" "${file_prefix}image.mem")
            elf=$(median "$@" "${file_prefix}image.elf")
            echo "| $name, $width-bit | $size MiB | $text | $elf | $(python3 -c "print('%.2f' % ($text / $elf))") |"
        }
        file_prefix=+file=
        row "Icarus (VPI)" vvp -n -M "$build/sim" -m load_file icarus.vvp +probe=$probe
        row "Verilator (DPI-C)" verilator/Vfirmware_tb +probe=$probe
        file_prefix=-gFILE_NAME=../
        for ghdl in ghdl-mcode ghdl-llvm; do
            cd "$ghdl"
            row "GHDL ${ghdl#ghdl-} (VHPIDIRECT)" "$ghdl" -r --std=08 firmware_tb \
                -gBYTES="$bytes" -gWIDTH="$width" -gPROBE=$probe
            cd ..
        done
    done
done
