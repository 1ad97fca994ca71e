#!/usr/bin/env bash
# Proves a loader in a real simulator:
#   loaders.sh LOADER WIDTH BIN2LOAD LOAD2BIN LOADER_DIR
# LOADER is vpi_icarus, dpi_verilator, vhpi_ghdl (mcode), vhpi_ghdl_llvm or
# vhpi_ghdl_gcc (not in CTest: llvm stands for both); WIDTH 16, 32 or 64;
# LOADER_DIR the folder the loaders were built in. A random image of a few KiB, not a whole number of
# words, goes through bin2load from start address 80000000 into a memory
# twice its size whose base is that word address, and the whole memory is
# dumped: the dump is the load file bin2load wrote, the words never written
# left out (zeros in two-state Verilator), and load2bin reads it back to the
# image. The same from start address 0, where the dump has the header. In
# four-state simulators a word partly unknown is dumped with 0 for those
# bits and a warning. A bad line, a record outside the
# memory, a value of another width, a missing file and a dump that cannot
# be written each end the simulation with a failing status and the message.
# Under GHDL, a memory of 1,048,576 words takes 65,536 records at its top.
# A simulator that is not installed skips the test (status 77), unless
# BIN2LOAD_REQUIRE_SIMULATORS is set, as CI sets it.
set -euo pipefail
loader=$1 width=$2 bin2load=$3 load2bin=$4 loader_dir=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

word=$((width / 8))
image_size=5003
image_words=$(((image_size + word - 1) / word))
depth=$((2 * image_words))

# configure BASE (a word address in hex), then simulate [+load=FILE] [+dump=FILE] [+partly]
two_states=
case $loader in
vpi_icarus)
    needs iverilog
    configure() {
        iverilog -g2005 -Wall -P "loader_vpi_tb.WIDTH=$width" -P "loader_vpi_tb.DEPTH=$depth" \
            -P "loader_vpi_tb.BASE='h$1" -o tb.vvp "$here/loader_vpi_tb.v"
    }
    simulate() { loaded vvp -n -M "$loader_dir" -m load_file tb.vvp "$@"; }
    ;;
dpi_verilator)
    needs verilator
    configure() {
        rm -rf built
        verilator --binary -GWIDTH="$width" -GDEPTH="$depth" -GBASE="'h$1" -Mdir built \
            --top-module loader_dpi_tb "$here/../../sim/dpi/load_file_pkg.sv" "$here/loader_dpi_tb.sv" \
            "$loader_dir/libload_file_dpi.so" >/dev/null
    }
    simulate() { loaded built/Vloader_dpi_tb "$@"; }
    two_states=yes
    ;;
vhpi_ghdl | vhpi_ghdl_llvm | vhpi_ghdl_gcc)
    ghdl=ghdl-mcode
    [ "$loader" = vhpi_ghdl ] || ghdl=ghdl-${loader#vhpi_ghdl_}
    needs "$ghdl"
    vhdl_package
    "$ghdl" -a --std=08 load_file_vhpi.vhd "$here/loader_vhpi_tb.vhd"
    # mcode opens the library to elaborate; llvm and gcc compile and link it,
    # which is no run of the loader.
    if [ "$ghdl" = ghdl-mcode ]; then
        loaded "$ghdl" -e --std=08 loader_vhpi_tb
    else
        "$ghdl" -e --std=08 loader_vhpi_tb
    fi
    configure() { generics=(-gWIDTH="$width" -gDEPTH="${2:-$depth}" -gBASE="$1"); }
    # Later arguments win: +base= and +xbase replace the configured base.
    simulate() {
        local arguments=()
        for argument in "$@"; do
            case $argument in
            +load=*) arguments+=(-gLOAD_FILE="${argument#+load=}") ;;
            +dump=*) arguments+=(-gDUMP_FILE="${argument#+dump=}") ;;
            +partly) arguments+=(-gPARTLY=true) ;;
            +first=* | +last=* | +base=*)
                name=${argument%%=*}
                arguments+=("-g${name#+}"="${argument#*=}")
                ;;
            +xbase) arguments+=(-gBASE=X) ;;
            +nul) arguments+=(-gNUL_INSIDE=true) ;;
            esac
        done
        # llvm and gcc run the executable they built, which `ghdl -r` would
        # start as a child, saying 255 for one that a signal ended.
        if [ "$ghdl" = ghdl-mcode ]; then
            loaded "$ghdl" -r --std=08 loader_vhpi_tb "${generics[@]}" ${arguments[@]+"${arguments[@]}"}
        else
            loaded ./loader_vhpi_tb "${generics[@]}" ${arguments[@]+"${arguments[@]}"}
        fi
    }
    ;;
*) fail "no loader $loader" ;;
esac

make_image

# Through the loader and back from start address $1 into a memory at its word address.
round_trip() {
    local start=$1
    configure "$(printf '%X' $((0x$start / word)))"
    quietly "$bin2load" image.bin written.mem "$width" "$start"
    simulate +load=written.mem +dump=dumped.mem >simulation.log 2>&1 ||
        fail "from $start: $(cat simulation.log)"
    cp padded.bin expected.bin
    if [ "$two_states" ]; then
        # No unknown bits: the words never written are zeros, and dumped.
        truncate -s $((depth * word)) expected.bin
    else
        cmp written.mem dumped.mem || fail "from $start the loader wrote another load file"
    fi
    quietly "$load2bin" dumped.mem back.bin "$width" "$start"
    cmp back.bin expected.bin || fail "from $start the image did not come back"
}
round_trip 0
round_trip 80000000

base=$(printf '%X' $((0x80000000 / word)))
last=$(printf '%X' $((0x80000000 / word + depth - 1)))
digits=$(printf "%0${width}d" 0 | head -c $((width / 4)))
sed '10s/.$/G/' written.mem >bad.mem
expect_stopped 'bad.mem:10: not a record' +load=bad.mem
# The testbench's line that called, where the interface tells it.
case $loader in
vpi_icarus) grep -qF 'loader_vpi_tb.v:22: $load_file_read: bad.mem:10' stopped.log ;;
dpi_verilator) grep -qE 'loader_dpi_tb.sv:[0-9]+: load_file_read[0-9]+: bad.mem:10' stopped.log ;;
*) grep -qF 'load_file_read: bad.mem:10' stopped.log ;;
esac || fail "the message did not name the call: $(cat stopped.log)"
# A file with no record loads nothing, and says so.
: >empty.mem
simulate +load=empty.mem >empty.log 2>&1 || fail "the empty load file failed: $(cat empty.log)"
grep -qF 'empty.mem: no record in the load file: nothing loaded' empty.log ||
    fail "no warning of the empty load file: $(cat empty.log)"
outside=$(printf '%X' $((0x$last + 1)))
printf '%s   %s\n%s   %s\n' "$base" "$digits" "$outside" "$digits" >outside.mem
expect_stopped "outside.mem:2: address $outside outside the memory: $base to $last, $depth words" \
    +load=outside.mem
other=$([ "$width" = 16 ] && echo 00000000 || echo 0000)
other_width=$([ "$width" = 16 ] && echo 32 || echo 16)
# The first record tells the file's width: one of another width after it is refused.
printf '%s   %s\n%s   %s\n' "$base" "$digits" "$base" "$other" >other.mem
expect_stopped "other.mem:2: value of ${#other} digits fits width $other_width, not the file's $width" \
    +load=other.mem
expect_stopped 'missing.mem: cannot open the load file: No such file or directory' +load=missing.mem
# A message is never cut: after a path of 700 characters, the line and what is wrong.
long=$work$(printf '/%0100d' 1 2 3 4 5 6 7)
mkdir -p "$long"
cp bad.mem "$long/bad.mem"
expect_stopped "$long/bad.mem:10: not a record" +load="$long/bad.mem"

# A failed or wrong dump never costs the previous file.
echo previous >kept.mem
expect_kept() {
    expect_stopped "$@"
    [ "$(cat kept.mem)" = previous ] || fail "the dump with ${*:2} changed the previous file"
}
after_base=$(printf '%X' $((0x$base + 1)))
expect_kept "kept.mem: dump of $after_base to $base: first past last" \
    +load=written.mem +dump=kept.mem +first="$after_base" +last="$base"
if [ "$loader" != dpi_verilator ]; then # Verilator: two states, and numbers of 32 bits
    expect_kept 'first is wider than 32 bits: word addresses end at FFFFFFFF' \
        +load=written.mem +dump=kept.mem +first="1$base"
    expect_stopped 'base is wider than 32 bits' +load=written.mem +base="1$base"
    expect_stopped 'base has x or z bits' +load=written.mem +xbase
fi
# A file-size limit and a pipe whose reader has left fail the dump; they do
# not end the simulation by their signals.
(
    ulimit -f 4
    expect_kept 'kept.mem: cannot write the load file: File too large' +load=written.mem +dump=kept.mem
)
exec 5> >(exit 0)
reader=$!
# Until the reader holds no file: bash's wait on a process substitution
# once said 255 here, with no word, for one that had ended well.
while [ -n "$(ls "/proc/$reader/fd" 2>/dev/null)" ]; do sleep 0.01; done
expect_stopped '/dev/fd/5: cannot write the load file: Broken pipe' +load=written.mem +dump=/dev/fd/5
exec 5>&-
# A full file system, over a file, a hard link and a symbolic link to it.
mkdir small
mount -t tmpfs -o size=8k tmpfs small || fail "no small file system could be mounted"
trap 'umount "$work/small"; rm -rf "$work"' EXIT
echo previous >small/kept.mem
ln small/kept.mem small/hard.mem
ln -s small/kept.mem symbolic.mem
for name in small/kept.mem small/hard.mem symbolic.mem; do
    expect_stopped "$name: cannot write the load file: No space left on device" \
        +load=written.mem +dump="$name"
    [ "$(cat small/kept.mem)" = previous ] && [ "$(cat small/hard.mem)" = previous ] ||
        fail "the failed dump into $name lost the previous file"
    [ "$(ls -A small | tr '\n' ' ')" = 'hard.mem kept.mem ' ] || fail "the failed dump left $(ls -A small)"
done
# Devices of the test's own: a full one fails the dump, a null one takes
# it; either is written in place and stays.
mknod full c 1 7
mknod null c 1 3
expect_stopped 'full: cannot write the load file: No space left on device' +load=written.mem +dump=full
simulate +load=written.mem +dump=null >null.log 2>&1 || fail "the dump into a null device failed: $(cat null.log)"
[ -c full ] && [ -c null ] || fail "a dump removed a device"
# A stream of the process is written in place whatever it is: here a log
# file, on at its end, after what came before.
for name in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
    { echo before; simulate +load=written.mem +dump="$name"; } >stream.log 2>stream_errors.log ||
        fail "the dump into $name failed: $(cat stream_errors.log)"
    [ "$(head -n 1 stream.log)" = before ] || fail "the dump into $name wrote over the log"
    grep -xF -f written.mem stream.log >streamed.mem || true
    cmp -s streamed.mem written.mem || fail "the dump into $name is not in the log: $(cat stream.log)"
done

# A dump ended by a signal just after its new file is made removes that
# file and ends the simulation by the signal; the previous file stays. Not
# in Icarus, whose own handlers stop the simulation when the call returns.
if [ -n "${BIN2LOAD_FAULT_PRELOAD:-}" ] && [ "$loader" != vpi_icarus ] && [ "$width" = 32 ]; then
    echo previous >kept.mem
    LD_PRELOAD=$BIN2LOAD_FAULT_PRELOAD LIST_CALLS_IN=$work/calls.list \
        simulate +load=written.mem +dump=kept.mem >calls.log 2>&1 || fail "listing calls: $(cat calls.log)"
    # The last file opened for writing before the rename is the new file.
    renamed=$(grep -n '^rename w$' calls.list | head -n 1 | cut -d: -f1)
    created=$(head -n "$renamed" calls.list | grep -n '^open w$' | tail -n 1 | cut -d: -f1)
    [ -n "$created" ] || fail "no new file among the dump's calls: $(cat calls.list)"
    for signal in INT TERM HUP; do
        echo previous >kept.mem
        status=0
        LD_PRELOAD=$BIN2LOAD_FAULT_PRELOAD SIGNAL_AFTER_NTH_CALL=$((created + 1)) \
            SIGNAL_TO_RAISE=$(kill -l "$signal") simulate +load=written.mem +dump=kept.mem \
            >interrupted.log 2>&1 || status=$?
        [ "$status" = $((128 + $(kill -l "$signal"))) ] ||
            fail "the dump interrupted by SIG$signal ended with status $status: $(cat interrupted.log)"
        [ "$(cat kept.mem)" = previous ] || fail "the dump interrupted by SIG$signal changed the previous file"
        [ -z "$(ls -A | grep '^\.kept')" ] || fail "the dump interrupted by SIG$signal left $(ls -A | grep '^\.kept')"
    done
fi

# Wrong arguments, each refused with its own message: in Icarus those of
# the wrong kind when the design is loaded, the others at the call.
if [ "$loader" = vpi_icarus ]; then
    wrong_call() { # the call, in a module with memories of bytes, of 12 bits, and of the width's words, and nets; the message
        printf '%s\n' "module wrong; reg [7:0] bytes [0:3]; reg [11:0] twelve [0:3]; reg [$((width - 1)):0] words [0:3];" \
            'reg [8*16-1:0] name; wire [7:0] nets [0:3]; initial begin' "$1; end endmodule" >wrong.v
        iverilog -g2012 -o wrong.vvp wrong.v
        if loaded vvp -n -M "$loader_dir" -m load_file wrong.vvp >wrong.log 2>&1; then
            fail "$1 was taken: $(cat wrong.log)"
        fi
        grep -qF "wrong.v:3: $2" wrong.log || fail "$1 did not say '$2': $(cat wrong.log)"
    }
    wrong_call '$load_file_read("written.mem", twelve)' \
        '$load_file_read: the second argument must be a memory of elements a whole number of bytes wide (8, 16, 24, ... bits)'
    wrong_call '$load_file_write("kept.mem", bytes, 0, 3)' \
        '$load_file_write: a memory of 8-bit elements is dumped at a width of the load file'"'"'s, given after base: 16, 32 or 64'
    wrong_call '$load_file_write("kept.mem", bytes, 0, 1, 0, 24)' '$load_file_write: width must be 16, 32 or 64, not 24'
    wrong_call '$load_file_read_part("written.mem", bytes, 0, 1)' '$load_file_read_part: takes (file_name, memory, base [, lane, lanes])'
    wrong_call '$load_file_read("written.mem", words, "0")' '$load_file_read: base must be a number, not a string'
    wrong_call '$load_file_write("kept.mem", words, 0, 1.5)' '$load_file_write: last must be a number, not a real'
    wrong_call '$load_file_write("kept.mem", words, bytes, 1)' '$load_file_write: first must be a number, not a memory'
    wrong_call '$load_file_read(5, words)' '$load_file_read: the file name must be a string, not a number'
    wrong_call '$load_file_read(bytes, words)' '$load_file_read: the file name must be a string, not a memory'
    wrong_call '$load_file_read("", words)' '$load_file_read: the file name is empty'
    wrong_call '$load_file_read_part("written.mem", words, 0, 0, -1)' '$load_file_read_part: lanes is negative: -1'
    wrong_call '$load_file_read_part("written.mem", words, 0, -2, 4)' '$load_file_read_part: lane is negative: -2'
    wrong_call '$load_file_read_part("written.mem", words, 0, 0, -64'"'"'sd5000000000)' '$load_file_read_part: lanes is negative'
    wrong_call '$load_file_read("written.mem", words, -1)' '$load_file_read: base is negative: -1'
    wrong_call '$load_file_write(name, words, 0, 3)' '$load_file_write: the file name has x or z bits'
    wrong_call 'name = {"kept", 8'"'"'h0, ".mem"}; $load_file_write(name, words, 0, 3)' \
        '$load_file_write: the file name has a NUL inside, after "kept"'
    # Icarus hands a string constant over cut at its NUL: the call's source tells.
    for nul in '\000' '\0' '\00.'; do
        wrong_call "name = 0; \$load_file_write(\"kept${nul}mem\", words, 0, 3)" \
            '$load_file_write: the file name has a NUL inside, after "kept"'
    done
    wrong_call '$load_file_read(
        "kept\000.mem", words)' '$load_file_read: the file name has a NUL inside, after "kept"'
    wrong_call '$load_file_read("written.mem", nets)' \
        '$load_file_read: the second argument is an array of nets (wire), which take their values from their drivers: nets cannot be loaded or dumped; declare the memory as reg or logic'
    [ "$(cat kept.mem)" = previous ] || fail "a wrong call changed the previous file"
    # A reg's padding after the name, as well as before it, is no part of
    # it; a string constant and a SystemVerilog string are names as typed.
    printf '%s\n' "module named; reg [$((width - 1)):0] words [0:3]; reg [8*16-1:0] name; string text;" \
        'initial begin name = {"padded.mem", 16'"'"'h0}; $load_file_write(name, words, 0, 3);' \
        '$load_file_write("constant.mem", words, 0, 3);' \
        'text = "string.mem"; $load_file_write(text, words, 0, 3); end endmodule' >named.v
    iverilog -g2012 -o named.vvp named.v
    loaded vvp -n -M "$loader_dir" -m load_file named.vvp >named.log 2>&1 || fail "named: $(cat named.log)"
    for name in padded.mem constant.mem string.mem; do
        [ -f "$name" ] || fail "no dump named $name: $(ls)"
    done
fi
if [[ $loader = vhpi_* ]]; then
    expect_kept 'load_file_write: the file name has a NUL inside, after "kept.mem"' \
        +load=written.mem +dump=kept.mem +nul
    configure "$base" 0
    expect_stopped 'load_file_read: the memory has no words' +load=written.mem
    expect_kept 'load_file_write: the memory has no words' +dump=kept.mem
    configure "$base"
fi
if [ "$loader" = dpi_verilator ]; then
    # A word address past 32 bits is refused when the design is built.
    printf '%s\n' 'module wide; import load_file_pkg::*; logic [31:0] words [0:3];' \
        "initial load_file_read32(\"written.mem\", words, 36'h100000000); endmodule" >wide.sv
    if verilator --lint-only "$here/../../sim/dpi/load_file_pkg.sv" wide.sv >wide.log 2>&1; then
        fail "a base of 36 bits was taken: $(cat wide.log)"
    fi
    grep -q WIDTH wide.log || fail "the base of 36 bits was not refused for its width: $(cat wide.log)"
fi
if [ "$loader" = dpi_verilator ] && [ "$width" = 32 ]; then # as for every width: built once
    # A function for elements of another width than the memory's, or a
    # negative count, is refused before any file is opened: the call; the
    # memory's element bits; the message.
    refused_call() {
        printf '%s\n' 'module refused_call; import load_file_pkg::*;' \
            "logic [$(($2 - 1)):0] words [0:3]; initial begin $1; \$finish; end endmodule" >refused_call.sv
        rm -rf refused_call
        verilator --binary -Wno-fatal -Mdir refused_call --top-module refused_call \
            "$here/../../sim/dpi/load_file_pkg.sv" refused_call.sv "$loader_dir/libload_file_dpi.so" >/dev/null 2>&1 ||
            fail "$1 could not be built"
        if loaded refused_call/Vrefused_call >refused_call.log 2>&1; then
            fail "$1 on elements of $2 bits was taken: $(cat refused_call.log)"
        fi
        grep -qF "refused_call.sv:2: $3" refused_call.log || fail "$1 did not say '$3': $(cat refused_call.log)"
        [ "$(cat kept.mem)" = previous ] && [ -z "$(ls -A | grep '^\.kept')" ] ||
            fail "$1 on elements of $2 bits touched the files"
    }
    refused_call 'load_file_write8("kept.mem", words, 0, 3, 0, 32)' 512 \
        "load_file_write8: the memory's elements are 512 bits wide, not 8: call load_file_write512"
    refused_call 'load_file_read32("written.mem", words, 0)' 16 \
        "load_file_read32: the memory's elements are 16 bits wide, not 32: call load_file_read16"
    refused_call 'load_file_read_part64("written.mem", words, 0, 0, 1)' 24 \
        "load_file_read_part64: the memory's elements are 24 bits wide, not 64: the functions take elements of 8, 16, 32, 64, 128, 256 or 512 bits"
    refused_call 'load_file_read_part32("written.mem", words, 0, 0, -1)' 32 "load_file_read_part32: lanes is negative: -1"
    refused_call 'load_file_read_part32("written.mem", words, 0, -3, 4)' 32 "load_file_read_part32: lane is negative: -3"
fi

# Word 1 partly unknown: its unknown bits written as 0; word 2 left out.
[ -z "$two_states" ] || { echo "$loader at width $width: the images came back, failures ended the simulation"; exit 0; }
simulate +load=written.mem +partly +dump=partly.mem >partly.log 2>&1 ||
    fail "partly unknown: $(cat partly.log)"
second=$(sed -n 2p written.mem)
expected_second="${second%?}2"  # x01z: the x and z as 0
sed -n 2p partly.mem | grep -qx "$expected_second" || fail "word 1 was dumped as $(sed -n 2p partly.mem)"
[ "$(sed -n 3p partly.mem | cut -d' ' -f1)" = "$(printf '%X' $((0x$base + 3)))" ] ||
    fail "word 2 was not left out: $(sed -n 3p partly.mem)"
grep -q "partly.mem: 1 word with some bits unknown, written with 0 for them; the first at address $(printf '%X' $((0x$base + 1)))" partly.log ||
    fail "no warning of the partly unknown word: $(cat partly.log)"
if [[ $loader = vhpi_* ]]; then
    # A memory of 1,048,576 words ending at the width's last word address,
    # its top 65,536 words loaded from an image and the whole dumped.
    write_top_load_file
    configure "$(printf '%X' $large_base)" "$large_depth"
    simulate +load=top.mem +dump=top_dumped.mem >simulation.log 2>&1 ||
        fail "large: $(cat simulation.log)"
    cmp top.mem top_dumped.mem || fail "the large memory wrote another load file"
fi
echo "$loader at width $width: the images and the load files came back, failures ended the simulation"
