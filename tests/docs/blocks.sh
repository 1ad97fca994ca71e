#!/usr/bin/env bash
# Runs the shell, Verilog, SystemVerilog and VHDL blocks of the README and
# docs/ as a user copies them:
#   blocks.sh CMAKE BUILD [short|long|usr]
#                           the blocks that use the tools: BUILD installed
#                           into a short prefix of its own (by default), a
#                           long one (past the 32 characters of a library
#                           path GHDL 2.0 takes), or /usr itself, seen
#                           through an overlay in a mount namespace of the
#                           test's own (the machine's /usr is not written);
#                           found by pkg-config
#   blocks.sh --builds [--ran COMMAND]...
#                           the blocks that build, test and install from the
#                           sources, in this checkout, less the COMMANDS the
#                           caller ran as written already (CI runs this after
#                           the README's test workflow)
# Every block is run as it stands; a fragment (a few calls, a process) is
# put in the smallest frame that makes it a design: `module tb;` around
# Verilog, the memory the prose around it names, an `initial` around bare
# calls; an entity and a process around VHDL, its `use` lines first and its
# `variable` lines declared. A line `...` alone stands for the user's own
# code and is left out. A shell block runs with `set -e` in the folder of
# the design block before it. The packages' paths (/usr/lib/bin2load,
# /usr/share/bin2load) are the install's; under a long prefix, the block the
# docs give for /usr and /usr/local alone is not run. A long run is cut by
# its own knob: the fuzzer's -max_total_time to 10 s, compare_with_floor.sh's
# runs to 3; a placeholder (<sha1>) is given a file. A block no frame here
# knows fails the test, so that a new block is run too; a failure names the
# block by its file and line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
documents=(README.md docs/loaders.md docs/development.md docs/performance.md)
mode=tools
ran=()
if [ "${1:-}" = --builds ]; then
    mode=builds
    shift
    while [ "${1:-}" = --ran ]; do
        ran+=("$2")
        shift 2
    done
else
    cmake=$1 build=$2 place=${3:-short}
fi

# /usr: this script again in a mount namespace of its own, where /usr is an
# overlay whose writes go to a folder of the test's.
if [ "$mode" = tools ] && [ "$place" = usr ] && [ -z "${BIN2LOAD_USR_OVERLAY:-}" ]; then
    if ! unshare --mount true 2>/dev/null; then
        [ -z "${BIN2LOAD_REQUIRE_SIMULATORS:-}" ] || { echo "no mount namespace for /usr"; exit 1; }
        echo "skipped: no mount namespace here for an install into /usr"
        exit 77
    fi
    overlay=$(mktemp -d /tmp/b2l-usr.XXXXXX)
    mkdir "$overlay/upper" "$overlay/work"
    status=0
    unshare --mount bash -c 'mount -t overlay overlay \
        -o "lowerdir=/usr,upperdir=$1/upper,workdir=$1/work" /usr &&
        BIN2LOAD_USR_OVERLAY=$1 exec bash "$2" "$3" "$4" usr' \
        overlay "$overlay" "$0" "$cmake" "$build" || status=$?
    rm -rf "$overlay"
    exit "$status"
fi
source "$here/../simulators/common.sh"

# Each block as blocks/N.LANGUAGE, and a line "N FILE LINE LANGUAGE" in
# blocks/index; blocks of other languages (make, plain text) are not ours.
mkdir blocks
for document in "${documents[@]}"; do
    awk -v document="$document" -v folder="$work/blocks" '
        /^```(sh|verilog|systemverilog|vhdl)$/ {
            language = substr($0, 4); name = document; gsub("/", "_", name)
            file = folder "/" name "." NR "." language
            print document, NR, language, file >> "blocks/index"; inside = 1; next
        }
        inside && /^```$/ { inside = 0; next }
        inside { print > file }
    ' "$root/$document"
done

# The block's text with the packages' paths made the install's.
block_text() {
    sed -e "s|/usr/lib/bin2load|$prefix/lib/bin2load|g" \
        -e "s|/usr/share/bin2load|$prefix/share/bin2load|g" "$1"
}

# Verilog or SystemVerilog: the block whole, as a module body, or as calls
# in an initial block; $2 the declarations the prose names. Verilator runs
# until $finish, which a SystemVerilog frame gives once the calls are done.
verilog_design() {
    local block=$1 declarations=$2 finish=${3:-}
    if grep -q '^\s*module ' "$block"; then
        cat "$block"
    elif grep -q '^\s*initial' "$block"; then
        printf 'module tb;\n%s\n' "$declarations"
        grep -v '^\.\.\.$' "$block"
        [ -z "$finish" ] || printf 'initial #1 $finish;\n'
        printf 'endmodule\n'
    else
        printf 'module tb;\n'
        grep '^\s*import ' "$block" || true
        printf '%s\ninitial begin\n' "$declarations"
        grep -v -e '^\s*import ' -e '^\.\.\.$' "$block"
        [ -z "$finish" ] || printf '$finish;\n'
        printf 'end\nendmodule\n'
    fi
}

# VHDL: the block whole, its processes in an architecture, or its lines in
# one process: `use` lines before the entity, `variable` lines declared.
vhdl_design() {
    local block=$1
    if grep -qi '^\s*entity ' "$block"; then
        cat "$block"
        return
    fi
    printf 'library ieee;\nuse ieee.std_logic_1164.all;\nuse ieee.numeric_std.all;\n'
    grep -i '^\s*use ' "$block"
    printf 'entity tb is\nend entity;\narchitecture test of tb is\nbegin\n'
    if grep -qi '^\s*process' "$block"; then
        grep -vi -e '^\s*use ' -e '^\.\.\.$' "$block"
    else
        printf 'process\n'
        grep -i '^\s*variable ' "$block"
        printf 'begin\n'
        grep -vi -e '^\s*use ' -e '^\s*variable ' -e '^\.\.\.$' "$block"
        printf 'wait;\nend process;\n'
    fi
    printf 'end architecture;\n'
}

# A fresh folder for a design block, holding the load file it loads.
design_folder() {
    folder=$work/run.$1
    mkdir "$folder"
    cp "$2" "$folder/firmware.mem"
}

# The dump a run left must be the load file it loaded, and past it only
# words never written: none in four states; zeros in Verilator's two.
dumped_back() {
    local lines
    lines=$(wc -l <"$folder/firmware.mem")
    head -n "$lines" "$folder/dump.mem" | cmp -s - "$folder/firmware.mem" ||
        fail "$where: the dump is not the load file loaded"
    if tail -n +$((lines + 1)) "$folder/dump.mem" | grep -v '   0*$' >/dev/null; then
        fail "$where: the dump has words that were not loaded"
    fi
}

# Runs a shell block, as written, in the folder of the design before it.
run_shell() {
    (cd "$folder" && bash -e "$1") </dev/null >"$work/block.log" 2>&1 ||
        fail "$where: $(tail -20 "$work/block.log")"
}

# Icarus with the loaders, for designs no shell block of the docs runs.
run_icarus() {
    (cd "$folder" && iverilog -g2012 -o tb.vvp "$@" &&
        vvp -n -M "$loaderdir" -m load_file tb.vvp) </dev/null >"$work/block.log" 2>&1 ||
        fail "$where: $(tail -20 "$work/block.log")"
}

# GHDL mcode with the loader, for the same.
run_ghdl() {
    (cd "$folder" && export LD_LIBRARY_PATH=$loaderdir && ghdl-mcode -a --std=08 "$@" &&
        ghdl-mcode -e --std=08 tb && ghdl-mcode -r --std=08 tb) </dev/null >"$work/block.log" 2>&1 ||
        fail "$where: $(tail -20 "$work/block.log")"
}

run_tools_block() {
    local block=$1 key=$2
    case $key in
    "README.md|bin2load firmware.bin firmware.mem 32"*)
        # The usage examples' files: a raw image, the load file a
        # simulation dumped of it, one edited at width 64, and firmware
        # linked at 0x80000000 as ELF, Intel HEX and S-records.
        folder=$work/usage
        mkdir "$folder"
        (
            cd "$folder"
            head -c 4096 /dev/urandom >firmware.bin
            quietly bin2load firmware.bin dump.mem 32
            quietly bin2load firmware.bin edited.mem 64
            printf '%s\n' '.text' '.globl _start' '_start:' '.incbin "firmware.bin"' >fw.s
            as -o fw.o fw.s && ld -Ttext=0x80000000 -o fw.elf fw.o
            objcopy -O ihex fw.elf fw.hex && objcopy -O srec fw.elf fw.srec
        ) || fail "$where: its files could not be made"
        run_shell "$block"
        (
            cd "$folder"
            quietly load2bin fw.mem linked.bin 64 80000000 # the S-records, last
            quietly load2bin ram.mem moved.bin 32
            cmp -s linked.bin firmware.bin && cmp -s moved.bin firmware.bin
        ) || fail "$where: the firmware is not at 0x80000000, or moved to 0 not at 0"
        ;;
    "README.md|\$load_file_read(\"firmware.mem\", ram, 32'h20000000);")
        design_folder "$3" "$linked_mem"
        verilog_design "$block" 'reg [31:0] ram [0:65535];' >"$folder/tb.v"
        ;;
    "README.md|import load_file_pkg::*;")
        design_folder "$3" "$linked_mem"
        verilog_design "$block" 'logic [31:0] ram [0:65535];' finish >"$folder/tb.sv"
        ;;
    "README.md|use work.load_file_vhpi.all;" | "docs/loaders.md|library ieee;")
        design_folder "$3" "$linked_mem"
        vhdl_design "$block" >"$folder/tb.vhd"
        ;;
    "docs/loaders.md|reg [31:0] ram [0:65535];")
        design_folder "$3" "$linked_mem"
        verilog_design "$block" '' >"$folder/tb.v"
        ;;
    "docs/loaders.md|import load_file_pkg::*;")
        design_folder "$3" "$linked_mem"
        verilog_design "$block" '' finish >"$folder/tb.sv"
        ;;
    "README.md|iverilog -o tb.vvp tb.v"* | "README.md|verilator --binary"* | "README.md|loaders="* | \
        "docs/loaders.md|iverilog -o tb.vvp tb.v"* | "docs/loaders.md|verilator --binary"* | \
        "docs/loaders.md|ghdl -a --std=08"* | "docs/loaders.md|loaders="*)
        if [ "$place" = long ] && [ "$key" != "${key#docs/loaders.md|ghdl -a}" ]; then
            outcome="for /usr and /usr/local alone, as the docs say: not run under $prefix"
            return 0
        fi
        block_text "$block" >"$folder/block.sh"
        rm -f "$folder/dump.mem"
        run_shell "$folder/block.sh"
        dumped_back
        ;;
    "README.md|reg [7:0] lane0"*)
        # The four lanes put back together must be the ROM, the RAM the RAM.
        design_folder "$3" "$lanes_mem"
        {
            verilog_design "$block" ''
            cat <<'EOF'
module check;
    reg [31:0] rom [0:255];
    integer i;
    initial begin
        #1;
        for (i = 0; i < 256; i = i + 1)
            rom[i] = {tb.lane3[i], tb.lane2[i], tb.lane1[i], tb.lane0[i]};
        $load_file_write("rom_dump.mem", rom, 0, 255, 0);
        $load_file_write("ram_dump.mem", tb.ram, 32'h20000000, 32'h200000FF, 32'h20000000);
    end
endmodule
EOF
        } >"$folder/tb.v"
        run_icarus tb.v
        cmp -s "$folder/rom_dump.mem" "$work/lanes_rom.mem" || fail "$where: the four lanes do not hold the ROM"
        cmp -s "$folder/ram_dump.mem" "$work/lanes_ram.mem" || fail "$where: the RAM is not the RAM"
        ;;
    "docs/loaders.md|package memory24"*)
        design_folder "$3" "$rom24_mem"
        vhdl_design "$block" >"$folder/tb.vhd"
        run_ghdl "$hdldir/load_file_vhpi.vhd" tb.vhd
        dumped_back
        ;;
    "docs/loaders.md|load_file_memory #("*)
        design_folder "$3" "$linked_mem"
        verilog_design "$block" '' >"$folder/tb.v"
        run_icarus "$root/examples/verilog/load_file_memory.v" tb.v
        dumped_back
        ;;
    "docs/loaders.md|use work.load_file_pkg.all;")
        design_folder "$3" "$linked_mem"
        vhdl_design "$block" >"$folder/tb.vhd"
        run_ghdl "$root/examples/vhdl/load_file_pkg.vhd" tb.vhd
        dumped_back
        ;;
    "docs/loaders.md|bin2load firmware.bin firmware.mem 32 80000000")
        # The models' testbenches, from a copy of examples/ with the image
        # beside it; the block's last line compares the dump's image.
        folder=$work/models
        mkdir "$folder"
        cp -r "$root/examples" "$folder/"
        head -c 10000 /dev/urandom >"$folder/firmware.bin"
        run_shell "$block"
        ;;
    *) return 1 ;;
    esac
}

# The blocks that build from the sources: run by --builds, in the checkout.
builds_block() {
    case $1 in
    "README.md|cmake --workflow --preset demo"* | "README.md|cmake --preset default && cmake --build build" | \
        "README.md|cmake --workflow --preset test" | "docs/development.md|cmake --preset fuzz"* | \
        "docs/development.md|build-fuzz/fuzz/load_file_fuzzer findings-crash-<sha1>" | \
        "docs/performance.md|cmake --workflow --preset bench"*) return 0 ;;
    *) return 1 ;;
    esac
}

# Runs a block as written in the checkout, showing what it prints.
run_here() {
    (cd "$root" && bash -e "$1" </dev/null) || fail "$where: status $?"
}

# A command as run: a line without its comment and trailing blanks.
declare -A commands_run
command_of() {
    sed -e 's/[[:blank:]]*#.*$//' -e 's/[[:blank:]]*$//' | grep -v '^$' || true
}
for command in "${ran[@]}"; do
    commands_run[$command]=1
done

# Runs a block that builds, without the commands run already by the caller
# or by a block above (the README gives its test workflow twice).
run_builds_block() {
    local key=$2 line command
    local block=$work/block.${where//[:\/]/_}.sh
    while IFS= read -r line; do
        command=$(printf '%s\n' "$line" | command_of)
        [ -n "$command" ] && [ -n "${commands_run[$command]:-}" ] || printf '%s\n' "$line"
    done <"$1" >"$block"
    if [ -z "$(command_of <"$block")" ]; then
        echo "$where: the same commands as run above"
        return 0
    fi
    case $key in
    "README.md|cmake --workflow --preset demo"*)
        run_here "$block"
        # The build's steps ran side by side on a machine of several cores,
        # with nothing set: two of Ninja's steps overlap in time.
        if [ "$(nproc)" -gt 1 ]; then
            awk -F '\t' 'NR > 1 { start[NR] = $1; end[NR] = $2 }
                END { for (a in start) for (b in start)
                        if (a < b && start[a] < end[b] && start[b] < end[a]) found = 1
                      exit !found }' "$root/build/.ninja_log" ||
                fail "$where: the build ran one step at a time"
        fi
        ;;
    "README.md|cmake --preset default && cmake --build build")
        # Installed under a folder of the test's, not the machine's /usr/local.
        DESTDIR=$work/root run_here "$block"
        [ -x "$work/root/usr/local/bin/bin2load" ] || fail "$where: bin2load was not installed"
        ;;
    "docs/development.md|cmake --preset fuzz"*)
        # The long session cut to seconds; its corpus and findings removed.
        sed 's/-max_total_time=[0-9]*/-max_total_time=10/' "$block" >"$work/fuzz.sh"
        run_here "$work/fuzz.sh"
        rm -rf "$root/corpus" "$root"/findings-*
        ;;
    "docs/development.md|build-fuzz/fuzz/load_file_fuzzer findings-crash-<sha1>")
        # A finding replayed: here a seed, which replays without one.
        seed=$(find "$root/fuzz/seeds/load_file_fuzzer" -type f | sort | sed -n 1p)
        cp "$seed" "$root/findings-crash-0"
        sed 's/<sha1>/0/' "$block" >"$work/replay.sh"
        run_here "$work/replay.sh"
        rm -f "$root/findings-crash-0"
        ;;
    "docs/performance.md|cmake --workflow --preset bench"*)
        # Three runs a command instead of 41: the commands, not the figures.
        sed 's|^bench/compare_with_floor.sh |bench/compare_with_floor.sh build-bench 3 |' "$block" \
            >"$work/bench.sh"
        run_here "$work/bench.sh"
        ;;
    *) run_here "$block" ;;
    esac
    while IFS= read -r command; do commands_run[$command]=1; done < <(command_of <"$1")
    echo "$where: block run"
}

if [ "$mode" = tools ]; then
    needs iverilog
    needs verilator
    needs ghdl-mcode
    needs ghdl-llvm
    needs pkg-config
    case $place in
    short)
        # GHDL 2.0 takes the library's whole path only up to 32 characters,
        # as /usr/lib/bin2load/vhpi.so fits, and so does this.
        prefix=$(mktemp -d /tmp/bXXX)
        trap 'rm -rf "$work" "$prefix"' EXIT
        ;;
    long) prefix=$work/a-prefix-longer-than-ghdl-takes ;;
    usr) prefix=/usr ;;
    *) fail "no place $place: short, long or usr" ;;
    esac
    "$cmake" --install "$build" --prefix "$prefix" >install.log 2>&1 || fail "install: $(cat install.log)"
    # The packages' /usr needs nothing set; elsewhere, as the docs say.
    if [ "$prefix" != /usr ]; then
        export PATH=$prefix/bin:$PATH PKG_CONFIG_PATH=$prefix/share/pkgconfig
    fi
    loaderdir=$(pkg-config --variable=loaderdir bin2load)
    hdldir=$(pkg-config --variable=hdldir bin2load)
    # The load files the designs load: firmware linked at 0x80000000 for a
    # memory at word address 0x20000000; a ROM at 0 and a RAM at 0x80000000
    # for the lanes; 12 KiB at 0 for the 24-bit memory.
    head -c 65536 /dev/urandom >linked.bin
    quietly bin2load linked.bin linked.mem 32 80000000
    head -c 1024 /dev/urandom >rom.bin
    head -c 1024 /dev/urandom >ram.bin
    quietly bin2load rom.bin lanes_rom.mem 32
    quietly bin2load ram.bin lanes_ram.mem 32 80000000
    cat lanes_rom.mem lanes_ram.mem >lanes.mem
    head -c 12288 /dev/urandom >rom24.bin
    quietly bin2load rom24.bin rom24.mem 32
    linked_mem=$work/linked.mem lanes_mem=$work/lanes.mem rom24_mem=$work/rom24.mem
fi

unknown=0
while read -r -u 3 document line language block; do
    where=$document:$line
    key="$document|$(head -1 "$block")"
    if [ "$mode" = builds ]; then
        if builds_block "$key"; then
            run_builds_block "$block" "$key"
        fi
    elif builds_block "$key"; then
        echo "$where: $language block: run by blocks.sh --builds"
    elif outcome="block run" && run_tools_block "$block" "$key" "$line"; then
        echo "$where: $language $outcome"
    else
        echo "$where: a $language block that no frame here runs: $(head -1 "$block")"
        unknown=$((unknown + 1))
    fi
done 3<blocks/index
[ "$unknown" = 0 ] || fail "$unknown blocks of the docs are run by no test"
