#!/usr/bin/env bash
# ELF files made by hand, in the shapes no linker makes, through bin2load
# --from elf against objcopy:
#   crafted_firmware.sh BIN2LOAD
# Each case of crafted_elf.py gives, at width 32, the same load file as
# objcopy's Intel HEX of it; where objcopy refuses the file, bin2load
# refuses it too, with a message and status 1.
set -euo pipefail
bin2load=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../simulators/common.sh"
needs objcopy
needs python3

cases=$(python3 -c "import sys; sys.path.insert(0, '$here'); import crafted_elf; print(' '.join(crafted_elf.CASES))")
for case in $cases; do
    python3 "$here/crafted_elf.py" "$case.elf" "$case"
    if objcopy -O ihex "$case.elf" "$case.hex" 2>objcopy.log; then
        quietly "$bin2load" --from ihex "$case.hex" expected.mem 32
        quietly "$bin2load" --from elf "$case.elf" placed.mem 32
        cmp -s expected.mem placed.mem || fail "$case: not placed as objcopy places it: $(diff expected.mem placed.mem | head)"
    elif "$bin2load" --from elf "$case.elf" placed.mem 32 2>refused.log; then
        fail "$case: objcopy refuses it ($(cat objcopy.log)), bin2load took it"
    else
        [ -s refused.log ] || fail "$case: refused with no message"
    fi
done
echo "crafted ELF files: $cases: as objcopy places them, or refused"
