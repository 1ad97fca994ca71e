#!/usr/bin/env bash
# Memories of every shape a SoC builds, filled from one load file by a
# loader in a real simulator:
#   shapes.sh LOADER BIN2LOAD LOAD2BIN LOADER_DIR
# LOADER is vpi_icarus, dpi_verilator, vhpi_ghdl (mcode) or vhpi_ghdl_llvm.
# One module loads its memories and writes them out in hex (Verilog's
# $writememh, VHDL's hwrite), to be compared element by element with what
# the bytes at their addresses make:
#   - memories of 8 and 128 bits (and 24 with VPI and VHPIDIRECT, 256 with
#     DPI) from 32- and 64-bit files: the first byte of an element least
#     significant in a 32-bit file, most in a 64-bit one; x past the bytes
#     the file gives (0 in two-state Verilator, U in GHDL, written X);
#   - four byte lanes, and two banks of 32-bit words interleaved, rebuilding
#     the image;
#   - a ROM at 0 and a RAM at 0x80000000 from one file;
#   - elements the file gives in part keeping their other bytes;
#   - dumps of an 8-bit and a 128-bit memory at a file width, which load2bin
#     reads back to the image.
# Two more are refused with their message: the plain read of the ROM and
# RAM's file into the ROM, and a part that no byte falls in.
# A simulator that is not installed skips the test (status 77), unless
# BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
loader=$1 bin2load=$2 load2bin=$3 loader_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

# Each interface's way to build and run a module of body $1 (run.log
# holding what it said), and to spell its calls:
#   read FILE MEMORY BITS [BASE]; read_part FILE MEMORY BITS BASE [LANE LANES];
#   write FILE MEMORY BITS FIRST LAST BASE WIDTH
unknown=x
case $loader in
vpi_icarus)
    needs iverilog
    widths="8 24 128"
    run() {
        printf 'module shapes;\n%s\nendmodule\n' "$1" >shapes.v
        iverilog -g2012 -o shapes.vvp shapes.v
        loaded vvp -n -M "$loader_dir" -m load_file shapes.vvp >run.log 2>&1
    }
    read() { echo "\$load_file_read(\"$1\", $2${4:+, $4});"; }
    read_part() { echo "\$load_file_read_part(\"$1\", $2, $4${5:+, $5, $6});"; }
    write() { echo "\$load_file_write(\"$1\", $2, $4, $5, $6, $7);"; }
    ;;
dpi_verilator)
    needs verilator
    widths="8 128 256"
    unknown=0
    run() {
        printf 'module shapes;\nimport load_file_pkg::*;\n%s\nendmodule\n' "$1" >shapes.sv
        rm -rf built
        verilator --binary -Wno-fatal -Mdir built --top-module shapes \
            "$here/../../sim/dpi/load_file_pkg.sv" shapes.sv "$loader_dir/libload_file_dpi.so" \
            >build.log 2>&1 || fail "verilator: $(cat build.log)"
        loaded built/Vshapes >run.log 2>&1
    }
    read() { echo "load_file_read$3(\"$1\", $2, ${4:-0});"; }
    read_part() { echo "load_file_read_part$3(\"$1\", $2, $4, ${5:-0}, ${6:-1});"; }
    write() {
        case $3 in
        16 | 32 | 64) echo "load_file_write$3(\"$1\", $2, $4, $5, $6);" ;;
        *) echo "load_file_write$3(\"$1\", $2, $4, $5, $6, $7);" ;;
        esac
    }
    ;;
vhpi_ghdl | vhpi_ghdl_llvm)
    ghdl=ghdl-mcode
    [ "$loader" = vhpi_ghdl ] || ghdl=ghdl-llvm
    needs "$ghdl"
    widths="8 24 128"
    # The Verilog calls are not made here.
    read() { :; }
    read_part() { :; }
    write() { :; }
    ;;
*) fail "no such loader: $loader" ;;
esac

# The elements a $writememh wrote into $1, one a line.
elements() { grep -v '^//' "$1"; }
# The expected elements of $2 bytes from $1, one a line in hex: the file's
# bytes in the element's order for a file of width $3; then $4 elements
# never written.
expected() {
    od -An -v -tx1 -w"$2" "$1" | awk -v msb=$(($3 == 64)) '{
        line = ""; for (i = 1; i <= NF; i++) line = msb ? line $i : $i line; print line }'
    for _ in $(seq "${4:-0}"); do printf "%0$(($2 * 2))d\n" 0 | tr 0 "$unknown"; done
}

# 4800 bytes: a whole number of elements of every width here but 256 bits.
head -c 4800 /dev/urandom >image.bin
for file_width in 32 64; do
    quietly "$bin2load" image.bin "image$file_width.mem" "$file_width"
done
head -c 1024 /dev/urandom >rom.bin
head -c 1024 /dev/urandom >ram.bin
quietly "$bin2load" rom.bin rom.mem 32
quietly "$bin2load" ram.bin ram.mem 32 80000000
cat rom.mem ram.mem >firmware.mem
printf '0   04030201\n1   08070605\n2   0C0B0A09\n' >three.mem

# The memories of every case in one Verilog module.
verilog_shapes() {
body=""
declarations=""
for file_width in 32 64; do
    for bits in $widths; do
        depth=$(((4800 * 8 + bits - 1) / bits + 2))
        name=m${bits}_from_$file_width
        declarations+="logic [$((bits - 1)):0] $name [0:$((depth - 1))];"$'\n'
        body+="$(read "image$file_width.mem" "$name" "$bits") \$writememh(\"$name.hex\", $name);"$'\n'
    done
done
declarations+="logic [7:0] lane0 [0:1199], lane1 [0:1199], lane2 [0:1199], lane3 [0:1199];
logic [31:0] bank0 [0:599], bank1 [0:599], rom [0:255], ram [0:255];
logic [127:0] fresh [0:1], kept [0:1], wide [0:299]; logic [7:0] bytes [0:4799];"
for lane in 0 1 2 3; do
    body+="$(read_part image32.mem "lane$lane" 8 0 "$lane" 4) \$writememh(\"lane$lane.hex\", lane$lane);"$'\n'
done
for bank in 0 1; do
    body+="$(read_part image64.mem "bank$bank" 32 0 "$bank" 2) \$writememh(\"bank$bank.hex\", bank$bank);"$'\n'
done
body+="$(read_part firmware.mem rom 32 0) \$writememh(\"rom.hex\", rom);
$(read_part firmware.mem ram 32 "'h20000000") \$writememh(\"ram.hex\", ram);
kept[0] = {128{1'b1}};
$(read three.mem fresh 128) \$writememh(\"fresh.hex\", fresh);
$(read three.mem kept 128) \$writememh(\"kept.hex\", kept);
$(read image32.mem bytes 8) $(write bytes.mem bytes 8 0 1199 0 32)
$(read image64.mem wide 128) $(write wide.mem wide 128 0 599 0 64)"
run "$declarations
initial begin
$body
\$finish;
end" || fail "the simulation failed: $(cat run.log)"
}

# The same in VHDL, one instance of load_file_memory a width; CASE 1 and 2
# are the reads refused below.
vhdl_shapes() {
    vhdl_package
    local packages="" saves="" variables="" body=""
    for bits in 8 24 32 128; do
        packages+="library ieee; use ieee.std_logic_1164.all;
package m$bits is new work.load_file_memory generic map (WIDTH => $bits);
"
        saves+="procedure save(name : string; m : work.m$bits.memory_array) is
    file f : text open write_mode is name; variable l : line;
begin for i in m'range loop hwrite(l, m(i)); writeline(f, l); end loop; end procedure;
"
    done
    for file_width in 32 64; do
        for bits in $widths; do
            variables+="variable m${bits}_from_$file_width : work.m$bits.memory_pointer := new work.m$bits.memory_array(0 to $((4800 * 8 / bits + 1)));
"
            body+="work.m$bits.load_file_read(\"image$file_width.mem\", m${bits}_from_$file_width.all); save(\"m${bits}_from_$file_width.hex\", m${bits}_from_$file_width.all);
"
        done
    done
    for lane in 0 1 2 3; do
        variables+="variable lane$lane : work.m8.memory_pointer := new work.m8.memory_array(0 to 1199);
"
        body+="work.m8.load_file_read_part(\"image32.mem\", lane$lane.all, x\"00000000\", $lane, 4); save(\"lane$lane.hex\", lane$lane.all);
"
    done
    for bank in 0 1; do
        variables+="variable bank$bank : work.m32.memory_pointer := new work.m32.memory_array(0 to 599);
"
        body+="work.m32.load_file_read_part(\"image64.mem\", bank$bank.all, x\"00000000\", $bank, 2); save(\"bank$bank.hex\", bank$bank.all);
"
    done
    cat >shapes.vhd <<VHDL
$packages
library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all; use std.textio.all;
entity shapes is generic (CASE_NUMBER : natural := 0); end entity;
architecture test of shapes is
begin
process
$saves
$variables
variable rom : work.m32.memory_pointer := new work.m32.memory_array(0 to 255);
variable ram : work.m32.memory_pointer := new work.m32.memory_array(0 to 255);
variable fresh : work.m128.memory_pointer := new work.m128.memory_array(0 to 1);
variable kept : work.m128.memory_pointer := new work.m128.memory_array(0 to 1);
variable bytes : work.m8.memory_pointer := new work.m8.memory_array(0 to 4799);
variable wide : work.m128.memory_pointer := new work.m128.memory_array(0 to 299);
begin
if CASE_NUMBER = 1 then
    work.m32.load_file_read("firmware.mem", rom.all);
elsif CASE_NUMBER = 2 then
    work.m32.load_file_read_part("firmware.mem", ram.all, x"10000000");
else
$body
work.m32.load_file_read_part("firmware.mem", rom.all, x"00000000"); save("rom.hex", rom.all);
work.m32.load_file_read_part("firmware.mem", ram.all, x"20000000"); save("ram.hex", ram.all);
kept(0) := (others => '1');
work.m128.load_file_read("three.mem", fresh.all); save("fresh.hex", fresh.all);
work.m128.load_file_read("three.mem", kept.all); save("kept.hex", kept.all);
work.m8.load_file_read("image32.mem", bytes.all);
work.m8.load_file_write("bytes.mem", bytes.all, x"0", x"4AF", x"0", 32);
work.m128.load_file_read("image64.mem", wide.all);
work.m128.load_file_write("wide.mem", wide.all, x"0", x"257", x"0", 64);
end if;
wait;
end process;
end architecture;
VHDL
    "$ghdl" -a --std=08 load_file_vhpi.vhd shapes.vhd
    # mcode opens the library to elaborate; llvm compiles and links it,
    # which is no run of the loader.
    if [ "$ghdl" = ghdl-mcode ]; then
        loaded "$ghdl" -e --std=08 shapes
    else
        "$ghdl" -e --std=08 shapes
    fi
}
run_vhdl() { loaded "$ghdl" -r --std=08 shapes -gCASE_NUMBER="$1" >run.log 2>&1; }

case $loader in
vhpi_ghdl*)
    vhdl_shapes
    run_vhdl 0 || fail "the simulation failed: $(cat run.log)"
    # hwrite spells an unknown digit X, and in upper case.
    for hex in *.hex; do tr 'A-FX' 'a-fx' <"$hex" >"$hex.lower" && mv "$hex.lower" "$hex"; done
    ;;
*) verilog_shapes ;;
esac

# 256-bit elements: 4800 bytes are 150 of them, then 2 never written.
for file_width in 32 64; do
    for bits in $widths; do
        [ "$(elements "m${bits}_from_$file_width.hex")" = \
            "$(expected image.bin $((bits / 8)) "$file_width" 2)" ] ||
            fail "a memory of $bits bits from a $file_width-bit file is not the image's bytes"
    done
done
echo "memories of $widths bits from 32- and 64-bit files"
[ "$(paste -d '' <(elements lane3.hex) <(elements lane2.hex) <(elements lane1.hex) <(elements lane0.hex))" = \
    "$(expected image.bin 4 32)" ] || fail "four byte lanes do not rebuild the image"
[ "$(paste -d '' <(elements bank0.hex) <(elements bank1.hex))" = "$(expected image.bin 8 64)" ] ||
    fail "two banks of 32-bit words do not rebuild the image"
echo "byte lanes and banks rebuild the image"
[ "$(elements rom.hex)" = "$(expected rom.bin 4 32)" ] || fail "the ROM is not rom.bin"
[ "$(elements ram.hex)" = "$(expected ram.bin 4 32)" ] || fail "the RAM is not ram.bin"
echo "a ROM and a RAM from one file"
gap=$(printf '%08d' 0 | tr 0 "$unknown")
[ "$(elements fresh.hex | head -1)" = "${gap}0c0b0a090807060504030201" ] ||
    fail "the bytes the file does not give are not never written: $(elements fresh.hex)"
[ "$(elements kept.hex | head -1)" = ffffffff0c0b0a090807060504030201 ] ||
    fail "the bytes the file does not give did not keep their value: $(elements kept.hex)"
echo "elements the file gives in part"
# Each loaded at the width it is dumped at: an element's byte order is the file's.
cmp -s bytes.mem image32.mem || fail "the 8-bit memory's dump is not bin2load's load file"
cmp -s wide.mem image64.mem || fail "the 128-bit memory's dump is not bin2load's load file"
quietly "$load2bin" bytes.mem back.bin 32
cmp -s back.bin image.bin ||
    fail "load2bin did not read the 8-bit dump back to the image"
quietly "$load2bin" wide.mem back.bin 64
cmp -s back.bin image.bin ||
    fail "load2bin did not read the 128-bit dump back to the image"
echo "dumps of 8- and 128-bit memories read back"

# Refused: the whole firmware into the ROM alone, and a part no byte falls in.
refused() { # case number, then the module body of the same case
    case $loader in
    vhpi_ghdl*) run_vhdl "$1" ;;
    *) run "$2" ;;
    esac
}
if refused 1 "logic [31:0] rom [0:255]; initial begin $(read firmware.mem rom 32) \$finish; end"; then
    fail "the whole firmware was read into the ROM alone"
fi
grep -qF 'firmware.mem:260: address 20000000 outside the memory: 0 to FF, 256 words' run.log ||
    fail "the plain read into the ROM did not say why: $(cat run.log)"
if refused 2 "logic [31:0] ram [0:255]; initial begin $(read_part firmware.mem ram 32 "'h10000000") \$finish; end"; then
    fail "a part no byte falls in was taken"
fi
grep -qF 'firmware.mem: no byte of the load file falls in the memory: 10000000 to 100000FF, 256 words' run.log ||
    fail "the empty part did not say why: $(cat run.log)"
echo "a read outside the memory and a part no byte falls in refused"
