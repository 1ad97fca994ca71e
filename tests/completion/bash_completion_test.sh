#!/usr/bin/env bash
# What the bash completion (the file given) offers at each position of both
# programs' command lines: the options first (bin2load's --from and its
# formats), file names for the two files, the widths for the third
# argument, nothing after.
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch image.bin image.mem "with space.bin"

# The completions of the last word, sorted, one line.
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _bin2load
    if [ "${#COMPREPLY[@]}" -gt 0 ]; then
        printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
    fi
}
failed=0
expect() { # expected, then the words
    local got
    got=$(offers "${@:2}")
    if [ "$got" != "$1" ]; then
        echo "after '${*:2}': expected '$1', got '$got'"
        failed=1
    fi
}
expect "--from --help --version " bin2load --
expect "--help --version " load2bin --
expect "binary elf ihex srec " bin2load --from ""
expect "elf " bin2load --from e
expect "image.bin image.mem " bin2load --from elf im
expect "16 32 64 " bin2load --from elf image.bin image.mem ""
expect "" bin2load --from elf image.bin image.mem 32 ""
expect "" load2bin --from elf image.bin image.mem ""
for program in bin2load load2bin; do
    expect "--version " "$program" --v
    expect "image.bin image.mem " "$program" im
    expect "with space.bin " "$program" wi
    expect "image.bin image.mem with space.bin " "$program" image.bin ""
    expect "16 32 64 " "$program" image.bin image.mem ""
    expect "32 " "$program" image.bin image.mem 3
    expect "" "$program" image.bin image.mem 32 ""
    expect "" "$program" image.bin image.mem 32 100 ""
done
exit "$failed"
