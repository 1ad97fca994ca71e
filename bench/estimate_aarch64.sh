#!/usr/bin/env bash
# Estimates, without an Arm machine, how many cycles the portable record path
# and the NEON kernel take per record on Arm server cores, and the NEON
# kernel's decoding when reading back (neon-read): compiles each as
# shipped (the aarch64 cross compiler, the release's flags) around one marked
# region, the record path's work for one record or the kernel's step for a
# batch of sixteen, and runs llvm-mca's model of each core over that region,
# repeated. Prints one line per estimate:
#   <cpu> <width> <path> <cycles per record>
# With --calibrate it makes the same estimate for this machine's x86 core
# (the record path and the SSE2 kernel), to set beside the benchmark's
# measured ratio: the same method where it can be checked.
# Needs g++-aarch64-linux-gnu and llvm-19 (Debian packages); llvm-mca before
# 17 has no model of these cores and silently uses a generic one.
set -euo pipefail
cd "$(dirname "$0")/.."

mca=$(command -v llvm-mca-19 || command -v /usr/lib/llvm-19/bin/llvm-mca || true)
if [ -z "$mca" ]; then
    echo "estimate_aarch64.sh: llvm-mca 19 is missing (apt-get install llvm-19)" >&2
    exit 1
fi
# The release's compile flags (CMakePresets.json, preset release).
flags=(-std=c++20 -O3 -DNDEBUG -D_FILE_OFFSET_BITS=64 -fPIE -fstack-protector-strong
    -D_FORTIFY_SOURCE=2 -I.)
if [ "${1:-}" = --calibrate ]; then
    compiler=g++
    triple=x86_64
    cpus=${CPUS:-sapphirerapids}
    paths="records sse2"
else
    compiler=aarch64-linux-gnu-g++
    triple=aarch64
    cpus=${CPUS:-neoverse-n1 neoverse-v2}
    paths="portable neon neon-read"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The C++ of one region: the shipped file it includes, the code between the
# markers, and how many records that code writes.
region_source() { # path width
    local width=WordWidth::Bits$2
    case $1 in
    portable | records)
        echo '#include "loadfile/kernels/batch_records.cpp"'
        echo "#define RECORDS 1"
        echo "#define STEP out = format_record(out, $width, address, read_word<$width>(words))"
        ;;
    neon)
        echo '#include "loadfile/kernels/batch_neon.cpp"'
        echo "#define RECORDS 16"
        echo "#define STEP out = NeonStep::format_batch<$width>(out, words, address)"
        ;;
    sse2)
        echo '#include "loadfile/kernels/batch_sse2.cpp"'
        echo "#define RECORDS 16"
        echo "#define STEP out = Sse2Step::format_batch<$width>(out, words, address)"
        ;;
    # Reading back: the values of a batch decoded from its text at `out`,
    # into words the compiler sees apart from the text, as they are when the
    # program runs. (The portable decoder has no such estimate: the compiler
    # makes a vector loop of it, which one pass of a region cannot stand for.)
    neon-read)
        echo '#include "loadfile/kernels/batch_neon.cpp"'
        echo "#define RECORDS 16"
        echo "#define STEP unsigned char decoded[128];" \
            "NeonStep::decode_batch<$width>(decoded, out, significant_hex_digits(address));" \
            "asm volatile(\"\" : : \"r\"(decoded) : \"memory\")"
        ;;
    esac
    cat <<'CPP'
namespace bin2load {
[[gnu::flatten]] char* region(char* out, const unsigned char* words, std::uint32_t address)
{
    asm volatile("// LLVM-MCA-BEGIN" ::: "memory");
    STEP;
    asm volatile("// LLVM-MCA-END" ::: "memory");
    return out;
}
}  // namespace bin2load
CPP
}

for width in 16 32 64; do
    for path in $paths; do
        name=$work/$path-$width
        region_source "$path" "$width" >"$name.cpp"
        "$compiler" "${flags[@]}" -S "$name.cpp" -o "$name.s"
        records=$(sed -n 's/^#define RECORDS //p' "$name.cpp")
        # The instructions between the markers, without labels or directives.
        awk '/LLVM-MCA-BEGIN/ { inside = 1; next } /LLVM-MCA-END/ { inside = 0 } inside' \
            "$name.s" | grep -vE '^\s*([#.]|//)|^[.A-Za-z0-9_$]+:' >"$name.region"
        # llvm-mca repeats the region as a loop body: a branch in it would
        # make one pass stand for several.
        if grep -qE '^\s+(b|bl|br|ret|jmp|call|j[a-z]+|cbn?z|tbn?z|b\.?(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le))\s' \
            "$name.region"; then
            echo "estimate_aarch64.sh: the $path region at width $width has a branch" >&2
            exit 1
        fi
        for cpu in $cpus; do
            "$mca" -mtriple="$triple" -mcpu="$cpu" -iterations=1000 "$name.region" 2>/dev/null |
                awk -v cpu="$cpu" -v width="$width" -v path="$path" -v records="$records" '
                    /^Iterations:/ { iterations = $2 }
                    /^Total Cycles:/ { cycles = $3 }
                    END { printf "%s %s %s %.2f\n", cpu, width, path, cycles / iterations / records }'
        done
    done
done
