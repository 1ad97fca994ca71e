#!/usr/bin/env bash
# Memories of every shape a SoC builds, filled from one load file by a
# loader in a real simulator:
#   shapes.sh LOADER BIN2LOAD LOAD2BIN LOADER_DIR
# LOADER is vpi_icarus. Each case is a small module of its own, its memories
# written out with $writememh and compared element by element with what the
# bytes at their addresses make:
#   - memories of 8, 24 and 128 bits from 32- and 64-bit files (the first
#     byte of an element least significant in a 32-bit file, most in a
#     64-bit one), x past the bytes the file gives;
#   - four byte lanes, and two banks of 32-bit words interleaved, rebuilding
#     the image;
#   - a ROM at 0 and a RAM at 0x80000000 from one file, where a plain read
#     of the file into the ROM is refused; a part no byte falls in, refused;
#   - elements the file gives in part keeping their other bytes;
#   - dumps of an 8-bit and a 128-bit memory at a file width, which load2bin
#     reads back to the image.
# A simulator that is not installed skips the test (status 77), unless
# BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
loader=$1 bin2load=$2 load2bin=$3 loader_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

case $loader in
vpi_icarus) needs iverilog ;;
*) fail "no such loader: $loader" ;;
esac

# Runs a module of body $1 that may fail; its log in run.log.
run() {
    printf 'module shapes;\n%s\nendmodule\n' "$1" >shapes.v
    iverilog -g2012 -o shapes.vvp shapes.v
    if [ -n "${BIN2LOAD_LOADER_PRELOAD:-}" ]; then
        LD_PRELOAD=$BIN2LOAD_LOADER_PRELOAD ASAN_OPTIONS=detect_leaks=0 \
            vvp -n -M "$loader_dir" -m load_file shapes.vvp >run.log 2>&1
    else
        vvp -n -M "$loader_dir" -m load_file shapes.vvp >run.log 2>&1
    fi
}
# Runs it, and fails if it fails.
must_run() { run "$1" || fail "the simulation failed: $(cat run.log)"; }
# The elements a $writememh wrote into $1, one a line.
elements() { grep -v '^//' "$1"; }
# The expected elements of $2 bytes from $1, one a line in hex: the file's
# bytes in the element's order for a file of width $3; then $4 elements x.
expected() {
    od -An -v -tx1 -w"$2" "$1" | awk -v msb=$(($3 == 64)) '{
        line = ""; for (i = 1; i <= NF; i++) line = msb ? line $i : $i line; print line }'
    for _ in $(seq "${4:-0}"); do printf "%0$(($2 * 2))d\n" 0 | tr 0 x; done
}

# 4800 bytes: a whole number of elements of every width here.
head -c 4800 /dev/urandom >image.bin
for file_width in 32 64; do
    "$bin2load" image.bin "image$file_width.mem" "$file_width" 2>/dev/null
done

# Memories of 8, 24 and 128 bits, two elements past the image.
for file_width in 32 64; do
    for bits in 8 24 128; do
        depth=$((4800 * 8 / bits + 2))
        must_run "reg [$((bits - 1)):0] memory [0:$((depth - 1))];
initial begin \$load_file_read(\"image$file_width.mem\", memory); \$writememh(\"out.hex\", memory); end"
        [ "$(elements out.hex)" = "$(expected image.bin $((bits / 8)) "$file_width" 2)" ] ||
            fail "a memory of $bits bits from a $file_width-bit file is not the image's bytes"
    done
done
echo "memories of 8, 24 and 128 bits from 32- and 64-bit files"

# Four byte lanes of a 32-bit file; two banks of 32-bit words from a 64-bit one.
must_run "reg [7:0] lane0 [0:1199], lane1 [0:1199], lane2 [0:1199], lane3 [0:1199];
initial begin
    \$load_file_read_part(\"image32.mem\", lane0, 0, 0, 4); \$writememh(\"lane0.hex\", lane0);
    \$load_file_read_part(\"image32.mem\", lane1, 0, 1, 4); \$writememh(\"lane1.hex\", lane1);
    \$load_file_read_part(\"image32.mem\", lane2, 0, 2, 4); \$writememh(\"lane2.hex\", lane2);
    \$load_file_read_part(\"image32.mem\", lane3, 0, 3, 4); \$writememh(\"lane3.hex\", lane3);
end"
[ "$(paste -d '' <(elements lane3.hex) <(elements lane2.hex) <(elements lane1.hex) <(elements lane0.hex))" = \
    "$(expected image.bin 4 32)" ] || fail "four byte lanes do not rebuild the image"
must_run "reg [31:0] bank0 [0:599], bank1 [0:599];
initial begin
    \$load_file_read_part(\"image64.mem\", bank0, 0, 0, 2); \$writememh(\"bank0.hex\", bank0);
    \$load_file_read_part(\"image64.mem\", bank1, 0, 1, 2); \$writememh(\"bank1.hex\", bank1);
end"
[ "$(paste -d '' <(elements bank0.hex) <(elements bank1.hex))" = "$(expected image.bin 8 64)" ] ||
    fail "two banks of 32-bit words do not rebuild the image"
echo "byte lanes and banks rebuild the image"

# A ROM at 0 and a RAM at 0x80000000 in one file.
head -c 1024 /dev/urandom >rom.bin
head -c 1024 /dev/urandom >ram.bin
"$bin2load" rom.bin rom.mem 32 2>/dev/null
"$bin2load" ram.bin ram.mem 32 80000000 2>/dev/null
cat rom.mem ram.mem >firmware.mem
must_run "reg [31:0] rom [0:255], ram [0:255];
initial begin
    \$load_file_read_part(\"firmware.mem\", rom, 0); \$writememh(\"rom.hex\", rom);
    \$load_file_read_part(\"firmware.mem\", ram, 'h20000000); \$writememh(\"ram.hex\", ram);
end"
[ "$(elements rom.hex)" = "$(expected rom.bin 4 32)" ] || fail "the ROM is not rom.bin"
[ "$(elements ram.hex)" = "$(expected ram.bin 4 32)" ] || fail "the RAM is not ram.bin"
if run "reg [31:0] rom [0:255]; initial \$load_file_read(\"firmware.mem\", rom);"; then
    fail "the whole firmware was read into the ROM alone"
fi
grep -qF 'firmware.mem:260: address 20000000 outside the memory: 0 to FF, 256 words' run.log ||
    fail "the plain read into the ROM did not say why: $(cat run.log)"
if run "reg [31:0] ram [0:255]; initial \$load_file_read_part(\"firmware.mem\", ram, 'h10000000);"; then
    fail "a part no byte falls in was taken"
fi
grep -qF 'firmware.mem: no byte of the load file falls in the memory: 10000000 to 100000FF, 256 words' run.log ||
    fail "the empty part did not say why: $(cat run.log)"
echo "a ROM and a RAM from one file"

# Elements the file gives in part keep their other bytes: x, or as they were.
printf '0   04030201\n1   08070605\n2   0C0B0A09\n' >three.mem
must_run "reg [127:0] fresh [0:1], kept [0:1];
initial begin
    kept[0] = {128{1'b1}};
    \$load_file_read(\"three.mem\", fresh); \$writememh(\"fresh.hex\", fresh);
    \$load_file_read(\"three.mem\", kept); \$writememh(\"kept.hex\", kept);
end"
[ "$(elements fresh.hex | head -1)" = xxxxxxxx0c0b0a090807060504030201 ] ||
    fail "the bytes the file does not give are not x: $(elements fresh.hex)"
[ "$(elements kept.hex | head -1)" = ffffffff0c0b0a090807060504030201 ] ||
    fail "the bytes the file does not give did not keep their value: $(elements kept.hex)"
echo "elements the file gives in part"

# Dumps of an 8-bit memory at width 32 and a 128-bit one at width 64, each
# loaded at the width it is dumped at: an element's byte order is the file's.
must_run "reg [7:0] bytes [0:4799]; reg [127:0] wide [0:299];
initial begin
    \$load_file_read(\"image32.mem\", bytes); \$load_file_write(\"bytes.mem\", bytes, 0, 1199, 0, 32);
    \$load_file_read(\"image64.mem\", wide); \$load_file_write(\"wide.mem\", wide, 0, 599, 0, 64);
end"
cmp -s bytes.mem image32.mem || fail "the 8-bit memory's dump is not bin2load's load file"
cmp -s wide.mem image64.mem || fail "the 128-bit memory's dump is not bin2load's load file"
"$load2bin" bytes.mem back.bin 32 2>/dev/null && cmp -s back.bin image.bin ||
    fail "load2bin did not read the 8-bit dump back to the image"
"$load2bin" wide.mem back.bin 64 2>/dev/null && cmp -s back.bin image.bin ||
    fail "load2bin did not read the 128-bit dump back to the image"
echo "dumps of 8- and 128-bit memories read back"
