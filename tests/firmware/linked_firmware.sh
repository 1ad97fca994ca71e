#!/usr/bin/env bash
# Firmware as cross linkers leave it, through bin2load --from elf, ihex and
# srec:
#   linked_firmware.sh BIN2LOAD LOAD2BIN
# For each cross binutils found (riscv64 and aarch64: ELF64 little-endian;
# s390x: ELF64 big; i686: ELF32 little; powerpc: ELF32 big), links three
# random images into firmware: a ROM at 0x1000, a .data loaded right after
# it (sharing the ROM's last word) but run at 0x40000000, a RAM at 0x10000
# placed before the others in the file, and a bss. At every width, load2bin
# reads the load file back from 0x1000 to what objcopy -O binary makes of
# the same firmware (each byte at its load address, zeros between), and the
# bss is not in it. A relocated run puts the RAM at 0. The Intel HEX and
# S-record files objcopy writes of the firmware give the same load files;
# so does the firmware linked 2 GiB higher (extended linear addresses, S3),
# moved back down. Code and data linked at -Ttext by the linker's own
# script give their sections' bytes, not the headers their first segment
# holds, as objcopy places them. 64-bit MIPS code linked at a sign-extended
# kernel-segment address goes to its 32-bit address. An object file not yet linked, and a file
# that is no ELF, are refused. Skipped
# (77) where no cross binutils is installed, unless
# BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
bin2load=$1 load2bin=$2
source "$(dirname "$0")/../simulators/common.sh"

head -c 4097 /dev/urandom >rom.bin
head -c 301 /dev/urandom >data.bin
head -c 1000 /dev/urandom >ram.bin
# The linker script, its load addresses raised by $1.
linker_script() {
    cat <<EOF
PHDRS { ram PT_LOAD; rom PT_LOAD; data PT_LOAD; }
SECTIONS {
    .ram $(($1 + 0x10000)) : { *(.ram) } :ram
    .rom $(($1 + 0x1000)) : { *(.rom) } :rom
    .data 0x40000000 : AT($(($1 + 0x2001))) { *(.data) } :data
    .bss : { *(.bss) } :data
}
EOF
}
linker_script 0 >firmware.ld
linker_script 0x80000000 >high.ld
printf '%s\n' '.section .rom, "a"' '.incbin "rom.bin"' '.section .data, "aw"' '.incbin "data.bin"' \
    '.section .ram, "aw"' '.incbin "ram.bin"' '.section .bss, "aw", @nobits' '.zero 4096' >firmware.s
# Linked by the linker's own script at a -Ttext address, whose first
# loadable segment also holds the ELF and program headers, below the code.
printf '%s\n' '.text' '.globl _start' '_start:' '.incbin "rom.bin"' '.data' '.incbin "data.bin"' \
    '.bss' '.zero 64' >plain.s

# Reads the load file $1 back at width $2 from start address $3 into
# back.bin, which must begin with objcopy -O binary's image $4.
reads_back_as() {
    quietly "$load2bin" "$1" back.bin "$2" "$3"
    cmp -n "$(stat -c %s "$4")" back.bin "$4"
}

linked=0
for target in riscv64-linux-gnu aarch64-linux-gnu s390x-linux-gnu i686-linux-gnu powerpc-linux-gnu; do
    command -v "$target-ld" >/dev/null || continue
    "$target-as" -o firmware.o firmware.s
    "$target-ld" -T firmware.ld -o firmware.elf firmware.o
    "$target-ld" -T high.ld -o high.elf firmware.o
    "$target-objcopy" -O binary firmware.elf expected.bin
    for width in 16 32 64; do
        quietly "$bin2load" --from elf firmware.elf firmware.mem "$width"
        reads_back_as firmware.mem "$width" 1000 expected.bin ||
            fail "$target at width $width: the bytes are not at their addresses"
        [ "$(stat -c %s back.bin)" -le $((0x10000 + 1000 + 8 - 0x1000)) ] ||
            fail "$target at width $width: the bss was written"
    done
    # The same firmware as objcopy writes it in text.
    for format in ihex srec; do
        "$target-objcopy" -O "$format" firmware.elf "firmware.$format"
        "$target-objcopy" -O "$format" high.elf "high.$format"
        for width in 16 32 64; do
            quietly "$bin2load" --from elf firmware.elf firmware.mem "$width"
            quietly "$bin2load" --from "$format" "firmware.$format" text.mem "$width"
            cmp -s firmware.mem text.mem || fail "$target $format at width $width: not the ELF's load file"
            for high in high.elf "high.$format"; do
                quietly "$bin2load" --from "${high##*.}" "$high" moved.mem "$width" -80000000
                [ "$(cat moved.mem)" = "$(tail -n +4 firmware.mem)" ] ||
                    fail "$target $high at width $width, moved down: not the low firmware's load file"
            done
        done
    done
    # Only the sections' bytes, not the headers their segment starts with:
    # as objcopy places them in a raw image, Intel HEX and S-records.
    "$target-as" -o plain.o plain.s
    "$target-ld" -Ttext=0x80000000 -o plain.elf plain.o
    "$target-objcopy" -O binary plain.elf plain.bin
    for width in 16 32 64; do
        quietly "$bin2load" --from elf plain.elf plain.mem "$width"
        first=$(sed -n 4p plain.mem) # after the header
        [ "${first%% *}" = "$(printf '%X' $((0x80000000 / (width / 8))))" ] ||
            fail "$target -Ttext at width $width: the first record is not the code's: $first"
        reads_back_as plain.mem "$width" 80000000 plain.bin ||
            fail "$target -Ttext at width $width: not what objcopy -O binary places"
        for format in ihex srec; do
            "$target-objcopy" -O "$format" plain.elf "plain.$format"
            quietly "$bin2load" --from "$format" "plain.$format" text.mem "$width"
            cmp -s plain.mem text.mem || fail "$target -Ttext $format at width $width: not the ELF's load file"
        done
    done
    # An object file, not yet linked, has nothing to load.
    if "$bin2load" --from elf plain.o object.mem 32 2>refused.log; then
        fail "$target: an object file was taken for firmware"
    fi
    grep -qx "No loadable segment in ELF file: plain.o: link it first" refused.log ||
        fail "$target: the object file was not refused by name: $(cat refused.log)"
    # The RAM moved to 0: its first record.
    quietly "$bin2load" --from elf firmware.elf moved.mem 32 -10000
    [ "$(head -1 moved.mem)" = "0   $(od -An -tx4 -N4 --endian=little ram.bin | tr -d ' ' | tr a-f A-F)" ] ||
        fail "$target: the RAM did not move to 0: $(head -1 moved.mem)"
    linked=$((linked + 1))
    echo "$target: each byte at its address at every width, from ELF, Intel HEX and S-records"
done
if [ "$linked" = 0 ]; then
    [ -z "${BIN2LOAD_REQUIRE_SIMULATORS:-}" ] || fail "no cross binutils is installed"
    echo "skipped: no cross binutils is installed"
    exit 77
fi
# 64-bit MIPS boot code linked in a kernel segment: its 32-bit address
# 0x80000000 sign-extended, as the toolchain writes it, goes to 0x80000000,
# as objcopy places it; a segment at 4 GiB itself stays refused.
if command -v mips64el-linux-gnuabi64-ld >/dev/null; then
    mips=mips64el-linux-gnuabi64
    printf '%s\n' 'SECTIONS {' '.text 0xFFFFFFFF80000000 : { *(.text) }' '.data : { *(.data) }' \
        '.bss : { *(.bss) } }' >kseg.ld
    "$mips-as" -o kseg.o plain.s
    "$mips-ld" -T kseg.ld -o kseg.elf kseg.o
    "$mips-objcopy" -O binary kseg.elf kseg.bin
    "$mips-objcopy" -O ihex kseg.elf kseg.ihex
    for width in 16 32 64; do
        quietly "$bin2load" --from elf kseg.elf kseg.mem "$width"
        reads_back_as kseg.mem "$width" 80000000 kseg.bin ||
            fail "$mips at width $width: the kernel segment's bytes are not at 0x80000000"
        quietly "$bin2load" --from ihex kseg.ihex text.mem "$width"
        cmp -s kseg.mem text.mem || fail "$mips at width $width: not objcopy's Intel HEX"
    done
    "$mips-ld" -Ttext=0x100000000 -o high.elf kseg.o 2>/dev/null
    if "$bin2load" --from elf high.elf high.mem 32 2>refused.log; then
        fail "$mips: a segment at 4 GiB was taken"
    fi
    grep -qx "Segment at or above 4 GiB: high.elf" refused.log ||
        fail "$mips: the segment at 4 GiB was not refused by name: $(cat refused.log)"
    echo "$mips: a kernel segment's sign-extended address taken as its 32 bits"
else
    [ -z "${BIN2LOAD_REQUIRE_SIMULATORS:-}" ] || fail "mips64el-linux-gnuabi64 binutils are not installed"
fi
if "$bin2load" --from elf rom.bin not.mem 32 2>refused.log; then
    fail "an image was taken for an ELF file"
fi
grep -qx "Not an ELF file: rom.bin" refused.log || fail "the image was not named: $(cat refused.log)"
[ ! -e not.mem ] || fail "the refused run left its output"
