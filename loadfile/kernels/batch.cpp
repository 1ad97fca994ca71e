#include "loadfile/kernels/batch.hpp"

namespace bin2load {

#ifdef BIN2LOAD_BATCH_SSE2
extern const BatchKernel sse2_batch_kernel;
#endif
#ifdef BIN2LOAD_BATCH_AVX512
extern const BatchKernel avx512_batch_kernel;
#endif

namespace {

// Fastest first; the null at the end keeps the list from being empty.
const BatchKernel* const kernels[] = {
#ifdef BIN2LOAD_BATCH_AVX512
    &avx512_batch_kernel,
#endif
#ifdef BIN2LOAD_BATCH_SSE2
    &sse2_batch_kernel,
#endif
    nullptr,
};

}  // namespace

std::span<const BatchKernel* const> batch_kernels()
{
    return {kernels, std::size(kernels) - 1};
}

const BatchKernel* chosen_batch_kernel()
{
    static const BatchKernel* const chosen = [] {
        for (const BatchKernel* kernel : batch_kernels()) {
            if (kernel->runs_here()) {
                return kernel;
            }
        }
        return static_cast<const BatchKernel*>(nullptr);
    }();
    return chosen;
}

}  // namespace bin2load
