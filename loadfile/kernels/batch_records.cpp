// The portable kernel: each of the sixteen records spelled by format_record,
// as write_record does. Last in every build's list, so that a run always has
// a kernel, and the reference every other kernel is tested against.
#include "loadfile/kernels/batch_loop.hpp"
#include "loadfile/record_format.hpp"

namespace bin2load {

namespace {

struct RecordStep {
    template <WordWidth width>
    static char* format_batch(char* out, const unsigned char* words, std::uint32_t first_address)
    {
        for (std::size_t k = 0; k < batch_words; ++k) {
            out = format_record(out, width, first_address + static_cast<std::uint32_t>(k),
                                read_word<width>(words + k * word_size(width)));
        }
        return out;
    }
};

}  // namespace

extern const BatchKernel record_batch_kernel{"records", runs_everywhere, format_batches<RecordStep>,
                                             nullptr};

}  // namespace bin2load
