#!/usr/bin/env bash
# Firmware straight into memories, through a loader in a real simulator:
#   firmware.sh LOADER BIN2LOAD LOADER_DIR
# LOADER as for loaders.sh. Firmware linked here by cross linkers, a ROM of
# an odd size at 0, a RAM at 0x80000000 and a bss after it, as ELF64 and
# ELF32 of either byte order (riscv64, i686, powerpc, s390x), and objcopy's
# Intel HEX and S-records of them, loads into a 32-bit ROM and
# RAM, four 8-bit byte lanes and a 128-bit ROM; each element must hold the
# bytes of its byte addresses in the firmware's byte order (big-endian text
# asked for by the loader's byte-order call), x (0 in two-state Verilator)
# where the firmware gives none. A cut ELF file, a bad checksum, firmware
# with nothing in a memory and a wrong byte order stop the simulation with
# the message. Skipped (77) where a simulator or the cross binutils are
# missing, unless BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
loader=$1 bin2load=$2 loader_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
needs python3
for target in riscv64-linux-gnu i686-linux-gnu powerpc-linux-gnu s390x-linux-gnu; do
    needs "$target-ld"
done

two_states=no
case $loader in
vpi_icarus)
    needs iverilog
    iverilog -g2005 -o tb.vvp "$here/firmware_vpi_tb.v"
    simulate() { loaded vvp -n -M "$loader_dir" -m load_file tb.vvp "$@"; }
    ;;
dpi_verilator)
    needs verilator
    verilator --binary -Wno-fatal -Mdir built --top-module firmware_dpi_tb \
        "$here/../../sim/dpi/load_file_pkg.sv" "$here/firmware_dpi_tb.sv" \
        "$loader_dir/libload_file_dpi.so" >/dev/null
    simulate() { loaded built/Vfirmware_dpi_tb "$@"; }
    two_states=yes
    ;;
vhpi_ghdl | vhpi_ghdl_llvm | vhpi_ghdl_gcc)
    ghdl=ghdl-mcode
    [ "$loader" = vhpi_ghdl ] || ghdl=ghdl-${loader#vhpi_ghdl_}
    needs "$ghdl"
    vhdl_package
    "$ghdl" -a --std=08 load_file_vhpi.vhd "$here/firmware_vhpi_tb.vhd"
    # mcode opens the library to elaborate; llvm and gcc link it.
    if [ "$ghdl" = ghdl-mcode ]; then
        loaded "$ghdl" -e --std=08 firmware_vhpi_tb
    else
        "$ghdl" -e --std=08 firmware_vhpi_tb
    fi
    simulate() {
        local generics=()
        for argument in "$@"; do
            case $argument in
            +fw=*) generics+=(-gFIRMWARE="${argument#+fw=}") ;;
            +order=*) generics+=(-gORDER="${argument#+order=}") ;;
            esac
        done
        if [ "$ghdl" = ghdl-mcode ]; then
            loaded "$ghdl" -r --std=08 firmware_vhpi_tb "${generics[@]}"
        else
            loaded ./firmware_vhpi_tb "${generics[@]}"
        fi
    }
    ;;
*) fail "no loader $loader" ;;
esac

head -c 4097 /dev/urandom >rom.bin
head -c 1000 /dev/urandom >ram.bin
printf '%s\n' '.section .rom, "a"' '.incbin "rom.bin"' '.section .ram, "aw"' '.incbin "ram.bin"' \
    '.section .bss, "aw", @nobits' '.zero 64' >firmware.s
printf '%s\n' 'SECTIONS {' '.rom 0 : { *(.rom) }' '.ram 0x80000000 : { *(.ram) }' \
    '.bss : { *(.bss) }' '}' >firmware.ld
# Each ELF class and byte order: the firmware named after them.
for pair in riscv64-linux-gnu:little64 i686-linux-gnu:little32 powerpc-linux-gnu:big32 \
    s390x-linux-gnu:big64; do
    target=${pair%:*} name=${pair#*:}
    "$target-as" -o "$name.o" firmware.s
    "$target-ld" -T firmware.ld -o "$name.elf" "$name.o"
    "$target-objcopy" -O ihex "$name.elf" "$name.hex"
    "$target-objcopy" -O srec "$name.elf" "$name.srec"
done

# Every memory written out against the firmware's bytes, in byte order $1.
check() {
    python3 - "$1" "$two_states" <<'PYTHON'
import sys

order, two_states = sys.argv[1], sys.argv[2] == "yes"
image = {}
for base, name in ((0, "rom.bin"), (0x80000000, "ram.bin")):
    for k, byte in enumerate(open(name, "rb").read()):
        image[base + k] = byte
# name: element bytes, depth, base byte address, lane, lanes
memories = {"rom": (4, 1026, 0, 0, 1), "ram": (4, 256, 0x80000000, 0, 1),
            "wide": (16, 257, 0, 0, 1)}
memories.update({"lane%d" % k: (1, 1026, 0, k, 4) for k in range(4)})
for name, (size, depth, base, lane, lanes) in memories.items():
    written = [line.strip().lower() for line in open(name + ".out")
               if line.strip() and not line.startswith("//")]
    for index in range(depth):
        first = base + (index * lanes + lane) * size
        addresses = [first + k for k in range(size)]
        if order == "little":
            addresses.reverse()  # most significant first, as written
        expected = "".join("%02x" % image[a] if a in image else ("00" if two_states else "xx")
                           for a in addresses)
        if index >= len(written) or written[index] != expected:
            got = written[index] if index < len(written) else "nothing"
            sys.exit("%s[%d]: %s, not %s" % (name, index, got, expected))
PYTHON
}

for run in "little64.elf little" "little32.elf little" "big32.elf big" "big64.elf big" \
    "little64.hex little" "little64.srec little" "big32.srec big +order=big" \
    "big32.hex big +order=big"; do
    set -- $run
    rm -f ./*.out
    simulate "+fw=$1" ${3:+"$3"} >simulation.log 2>&1 || fail "$1: $(cat simulation.log)"
    check "$2" || fail "$1 ${3:-}: an element is not its bytes"
done

head -c 100 little64.elf >cut.elf
expect_stopped 'ELF file cut short in its headers: cut.elf' +fw=cut.elf
# The second line's checksum, whatever its line end, one more.
python3 -c "
import re, sys
lines = open('little64.hex', 'rb').read().split(b'\n')
lines[1] = re.sub(rb'([0-9A-F]{2})(\r?)$', lambda m: b'%02X' % ((int(m[1], 16) + 1) % 256) + m[2], lines[1])
open('checksum.hex', 'wb').write(b'\n'.join(lines))"
expect_stopped 'Bad checksum at line 2 of checksum.hex' +fw=checksum.hex
# Only the RAM: no byte falls in the ROM.
riscv64-linux-gnu-objcopy -O srec -j .ram little64.elf ram_only.srec
expect_stopped 'ram_only.srec: no byte of the file falls in the memory: byte addresses 0 to 1007' \
    +fw=ram_only.srec
expect_stopped 'the byte order must be "little" or "big", not "large"' +fw=little64.elf +order=large
echo "$loader: ELF, Intel HEX and S-records in both byte orders, element by element; bad firmware refused"
