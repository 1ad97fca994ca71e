#include "loadfile/image_converter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "loadfile/load_file_writer.hpp"

namespace bin2load {

namespace {

// The operating system copies into a page-aligned block faster.
constexpr std::size_t block_alignment = 4096;
// Batches handed to a kernel in one call, their room reserved at once.
constexpr std::size_t batches_per_call = 64;

struct alignas(block_alignment) Block {
    std::array<unsigned char, block_size> bytes;
};

// The one block of the run, reused by every read.
Block block;

// Fills the block as far as the input goes. A pipe may deliver a block in
// pieces, so only the end of the input (or a failure) leaves it short.
std::size_t read_block(std::FILE* input)
{
    std::size_t filled = 0;
    while (filled < block_size) {
        std::size_t got = std::fread(block.bytes.data() + filled, 1, block_size - filled, input);
        if (got == 0) {
            break;
        }
        filled += got;
    }
    return filled;
}

// One record per word, one at a time.
template <WordWidth width>
void write_records(OutputBuffer& output, const unsigned char* words, std::size_t count,
                   std::uint32_t first_address)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t word_address =
            (first_address + static_cast<std::uint32_t>(i)) & word_address_mask(width);
        write_record(output, width, word_address, read_word<width>(words + i * word_size(width)));
    }
}

// One by one up to the first multiple of 16, then whole batches through the
// kernel, then the rest one by one.
template <WordWidth width>
void write_words_of_width(OutputBuffer& output, const unsigned char* words, std::size_t count,
                          std::uint32_t first_address, const BatchKernel& kernel)
{
    std::size_t done = std::min(count, (batch_words - first_address % batch_words) % batch_words);
    write_records<width>(output, words, done, first_address);
    while (count - done >= batch_words) {
        const std::size_t batches = std::min((count - done) / batch_words, batches_per_call);
        char* out = output.reserve(batches * batch_room + kernel_slack);
        const auto address =
            (first_address + static_cast<std::uint32_t>(done)) & word_address_mask(width);
        output.commit(kernel.format(out, width, words + done * word_size(width), address, batches));
        done += batches * batch_words;
    }
    write_records<width>(output, words + done * word_size(width), count - done,
                         (first_address + static_cast<std::uint32_t>(done)) &
                             word_address_mask(width));
}

}  // namespace

void write_words(OutputBuffer& output, WordWidth width, const unsigned char* words,
                 std::size_t count, std::uint32_t first_address, const BatchKernel& kernel)
{
    with_word_width(width, [&](auto constant) {
        write_words_of_width<decltype(constant)::value>(output, words, count, first_address,
                                                        kernel);
    });
}

ConversionResult convert_image(std::FILE* input, OutputBuffer& output, WordWidth width,
                               std::uint32_t start_address, ReadProgress progress)
{
    return convert_image(input, output, width, start_address, chosen_batch_kernel(), progress);
}

ConversionResult convert_image(std::FILE* input, OutputBuffer& output, WordWidth width,
                               std::uint32_t start_address, const BatchKernel& kernel,
                               ReadProgress progress)
{
    const unsigned size = word_size(width);
    std::uint32_t byte_address = start_address;
    std::uint64_t bytes_read = 0;

    if (start_address == 0) {
        write_header(output);
    }
    for (;;) {
        std::size_t length = read_block(input);
        if (std::ferror(input) != 0) {
            return ConversionResult::ReadFailed;
        }
        if (length == 0) {
            return ConversionResult::Completed;
        }
        bytes_read += length;
        if (progress != nullptr) {
            progress(bytes_read);
        }
        // Only the last block with data can be short; 65536 is a multiple of
        // every word size, so padding never runs past the buffer.
        while (length % size != 0) {
            block.bytes[length++] = 0;
        }
        write_words(output, width, block.bytes.data(), length / size, byte_address / size, kernel);
        if (output.failed()) {
            return ConversionResult::WriteFailed;
        }
        byte_address += static_cast<std::uint32_t>(length);
    }
}

}  // namespace bin2load
