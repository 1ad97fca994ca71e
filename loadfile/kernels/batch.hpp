#pragma once

// Sixteen records whose word addresses run on from a multiple of 16 all have
// the same length: only the last address digit changes, and every power of 16
// and every point where word addresses wrap is a multiple of 16. A batch
// kernel formats such runs with whole-vector stores. This is the one place
// that knows which kernels a build has and which one a run uses.

#include <cstddef>
#include <cstdint>
#include <span>

#include "loadfile/word_width.hpp"

// BIN2LOAD_KERNEL_<set>: the kernel for that instruction set is compiled in.
// Vector kernels exist for x86-64 and little-endian aarch64; elsewhere every
// batch goes through the record path.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(BIN2LOAD_PORTABLE)
#define BIN2LOAD_KERNEL_SSE2 1
#define BIN2LOAD_KERNEL_AVX512 1
#endif
#if defined(__aarch64__) && !defined(__ARM_BIG_ENDIAN) && !defined(BIN2LOAD_PORTABLE)
#define BIN2LOAD_KERNEL_NEON 1
#endif

namespace bin2load {

inline constexpr std::size_t batch_words = 16;
// The most a batch's text can take: sixteen lines of 8 + 3 + 16 + 1 bytes.
inline constexpr std::size_t batch_room = batch_words * 28;
// A kernel writes whole vectors, so it may write this much past its text.
inline constexpr std::size_t kernel_slack = 64;

struct BatchKernel {
    const char* name;
    // Whether this machine can run it.
    bool (*runs_here)();
    // Formats the records of `batches` runs of sixteen words at `words` (the
    // image's bytes), the first word having word address `first_address`, a
    // multiple of 16, the others following on modulo the width's address
    // space. `out` has room for batches * batch_room + kernel_slack bytes.
    // Returns the end of the text.
    char* (*format)(char* out, WordWidth width, const unsigned char* words,
                    std::uint32_t first_address, std::size_t batches);
    // The way back, for text that `format` wrote: stores at `words` the words
    // of the `batches` batches from `first_address` on whose text starts at
    // `text`, reading nothing past that text. Checks nothing: from text
    // spelled otherwise it stores words of no use, which formatting them
    // again tells. Null where the kernel has no decoder of its own: the
    // portable one serves.
    void (*decode)(unsigned char* words, WordWidth width, const char* text,
                   std::uint32_t first_address, std::size_t batches);
};

// The `runs_here` of a kernel that every machine of its build runs.
inline bool runs_everywhere()
{
    return true;
}

// Every kernel this build has, whether this machine runs it or not, fastest
// first; the last is the record path, which runs everywhere.
std::span<const BatchKernel* const> batch_kernels();

// The fastest kernel this machine runs, chosen once per run.
const BatchKernel& chosen_batch_kernel();

}  // namespace bin2load
