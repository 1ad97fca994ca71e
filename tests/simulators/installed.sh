#!/usr/bin/env bash
# Runs the loaders as the README and docs/loaders.md tell a user to, from
# where they were put:
#   installed.sh FOLDER [SIMULATOR...]
#   installed.sh --install CMAKE BUILD long|short [SIMULATOR...]
# FOLDER is an install's prefix (bin/, lib/bin2load/, share/pkgconfig/...)
# or an unpacked tarball (everything at its top); with --install, the build
# folder BUILD is installed first into a prefix of its own, long (past the
# 32 characters of a library path GHDL 2.0 takes, so the VHDL package names
# vhpi.so alone) or short (where it names the library's whole path, as the
# packages' /usr does). SIMULATORS are among icarus verilator ghdl_mcode
# ghdl_llvm ghdl_gcc, all of them by default. pkg-config finds the folders
# through bin2load.pc; each simulator builds a testbench with the docs'
# commands, loads a firmware linked at 0x80000000 into a memory at its word
# address, dumps it back (the same load file) and, from a load file with a
# bad line, stops naming it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "$1" = --install ]; then
    cmake=$2 build=$3 length=$4
    shift 4
else
    folder=$(cd "$1" && pwd)
    shift
fi
simulators=("$@")
[ ${#simulators[@]} -gt 0 ] || simulators=(icarus verilator ghdl_mcode ghdl_llvm ghdl_gcc)
source "$here/common.sh"
if [ -n "${build:-}" ]; then
    if [ "$length" = long ]; then
        folder=$work/a-prefix-longer-than-ghdl-takes
    else
        folder=$(mktemp -d /tmp/bXXX) # /tmp/bXXX/lib/bin2load/vhpi.so: 30 characters
        trap 'rm -rf "$work" "$folder"' EXIT
    fi
    "$cmake" --install "$build" --prefix "$folder" >install.log 2>&1 || fail "install: $(cat install.log)"
fi

if [ -f "$folder/bin2load.pc" ]; then
    export PKG_CONFIG_PATH=$folder bin2load=$folder/bin2load
else
    export PKG_CONFIG_PATH=$folder/share/pkgconfig bin2load=$folder/bin/bin2load
fi
needs pkg-config
loaderdir=$(pkg-config --variable=loaderdir bin2load)
hdldir=$(pkg-config --variable=hdldir bin2load)
for file in "$loaderdir"/{load_file.vpi,libload_file_dpi.so,vhpi.so} \
    "$hdldir"/{load_file_pkg.sv,load_file_vhpi.vhd}; do
    [ -f "$file" ] || fail "pkg-config points at $file, which is not there"
done

head -c 65536 /dev/urandom >firmware.bin
quietly "$bin2load" firmware.bin firmware.mem 32 80000000
sed '3s/.$/G/' firmware.mem >bad.mem

# Runs a simulation: the dump must be the load file, and a bad line stop it,
# naming the file and line and, where the simulator tells, the testbench's
# line ($2) that called.
check() {
    local simulator=$1 caller=$2
    shift 2
    rm -f dump.mem
    "$@" +load=firmware.mem >run.log 2>&1 || fail "$simulator: $(cat run.log)"
    cmp -s dump.mem firmware.mem || fail "$simulator dumped another load file"
    if ("$@" +load=bad.mem) >bad.log 2>&1; then
        fail "$simulator went on after a bad line: $(cat bad.log)"
    fi
    grep -qF "${caller}bad.mem:3: not a record" bad.log ||
        fail "$simulator did not name the bad line as '${caller}bad.mem:3': $(cat bad.log)"
}

cat >tb.v <<'EOF'
module tb;
    reg [31:0] ram [0:16383];
    reg [8*256-1:0] load_name = "firmware.mem";
    initial begin
        if ($value$plusargs("load=%s", load_name)) ;
        $load_file_read(load_name, ram, 32'h20000000);
        $load_file_write("dump.mem", ram, 32'h20000000, 32'h20003FFF, 32'h20000000);
        $finish;
    end
endmodule
EOF
cat >tb.sv <<'EOF'
module tb;
    import load_file_pkg::*;
    logic [31:0] ram [0:16383];
    string load_name = "firmware.mem";
    initial begin
        if ($value$plusargs("load=%s", load_name)) ;
        load_file_read32(load_name, ram, 32'h20000000);
        load_file_write32("dump.mem", ram, 32'h20000000, 32'h20003FFF, 32'h20000000);
        $finish;
    end
endmodule
EOF
cat >tb.vhd <<'EOF'
library ieee;
use ieee.std_logic_1164.all;
use work.load_file_vhpi.all;

entity tb is
    generic (LOAD : string := "firmware.mem");
end entity;

architecture test of tb is
begin
    process
        variable ram : word32_array_pointer := new word32_array(0 to 16383);
    begin
        load_file_read(LOAD, ram.all, x"20000000");
        load_file_write("dump.mem", ram.all, x"20000000", x"20003FFF", x"20000000");
        wait;
    end process;
end architecture;
EOF

for simulator in "${simulators[@]}"; do
    case $simulator in
    icarus)
        needs iverilog
        iverilog -o tb.vvp tb.v
        # shellcheck disable=SC2046 # the flags, a word each
        check icarus 'tb.v:6: $load_file_read: ' vvp -n $(pkg-config --variable=vvp_flags bin2load) tb.vvp
        ;;
    verilator)
        needs verilator
        rm -rf obj_dir
        # shellcheck disable=SC2046
        verilator --binary --top-module tb $(pkg-config --variable=verilator_files bin2load) tb.sv \
            >verilator.log 2>&1 || fail "verilator: $(cat verilator.log)"
        check verilator 'tb.sv:7: load_file_read32: ' obj_dir/Vtb
        ;;
    ghdl_mcode)
        needs ghdl-mcode
        rm -f ./*.cf
        ghdl-mcode -a --std=08 "$(pkg-config --variable=vhdl_package bin2load)" tb.vhd
        LD_LIBRARY_PATH=$loaderdir ghdl-mcode -e --std=08 tb
        run_mcode() { LD_LIBRARY_PATH=$loaderdir ghdl-mcode -r --std=08 tb "-gLOAD=${1#+load=}"; }
        check ghdl_mcode 'load_file_read: ' run_mcode
        ;;
    ghdl_llvm | ghdl_gcc)
        ghdl=ghdl-${simulator#ghdl_}
        needs "$ghdl"
        rm -f ./*.cf ./*.o tb vhpi.so
        "$ghdl" -a --std=08 "$(pkg-config --variable=vhdl_package bin2load)" tb.vhd
        ln -s "$loaderdir/vhpi.so" vhpi.so
        # shellcheck disable=SC2046
        "$ghdl" -e --std=08 $(pkg-config --variable=ghdl_link_flags bin2load) tb
        rm vhpi.so # it runs from the loaders' folder
        run_compiled() { ./tb "-gLOAD=${1#+load=}"; }
        check "$simulator" 'load_file_read: ' run_compiled
        ;;
    *) fail "no simulator $simulator" ;;
    esac
    echo "$simulator: built and run as the docs say, from $folder"
done

# The Makefile of docs/loaders.md, as it is there, for every simulator it names.
sed -n '/^```make$/,/^```$/p' "$here/../../docs/loaders.md" | sed '1d;$d' >Makefile
for target in $(sed -n 's/^\([a-z-]*\): .*/\1/p' Makefile); do
    rm -f dump.mem
    make "$target" >make.log 2>&1 || fail "make $target: $(cat make.log)"
    cmp -s dump.mem firmware.mem || fail "make $target dumped another load file"
    echo "make $target: as docs/loaders.md says"
done
