/*
 * Lists the batch kernels this build compiles in, fastest first with the record path last, and
 * picks for the run the first one whose runs_here accepts this machine.
 */
#include "loadfile/kernels/batch.hpp"

namespace bin2load {

#ifdef BIN2LOAD_KERNEL_AVX512
extern const BatchKernel avx512_batch_kernel;
#endif
#ifdef BIN2LOAD_KERNEL_SSE2
extern const BatchKernel sse2_batch_kernel;
#endif
#ifdef BIN2LOAD_KERNEL_NEON
extern const BatchKernel neon_batch_kernel;
#endif
extern const BatchKernel record_batch_kernel;

namespace {

// Fastest first; the record path last, as it runs everywhere.
const BatchKernel* const kernels[] = {
#ifdef BIN2LOAD_KERNEL_AVX512
    &avx512_batch_kernel,
#endif
#ifdef BIN2LOAD_KERNEL_SSE2
    &sse2_batch_kernel,
#endif
#ifdef BIN2LOAD_KERNEL_NEON
    &neon_batch_kernel,
#endif
    &record_batch_kernel,
};

}  // namespace

std::span<const BatchKernel* const> batch_kernels()
{
    return kernels;
}

const BatchKernel& chosen_batch_kernel()
{
    // A function-local static: the probe loop runs once, on the first call, and every later call
    // returns that same kernel.
    static const BatchKernel& chosen = *[] {
        for (const BatchKernel* kernel : kernels) {
            if (kernel->runs_here()) {
                return kernel;
            }
        }
        return &record_batch_kernel;
    }();
    return chosen;
}

}  // namespace bin2load
