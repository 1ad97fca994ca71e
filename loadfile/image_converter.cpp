#include "loadfile/image_converter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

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

constexpr std::uint64_t address_space = std::uint64_t{1} << 32;

// The words that bytes at byte addresses fall in, written as the bytes come
// in increasing address: whole words straight through write_words, a word
// that the bytes give only in part kept until the next bytes show whether
// they complete it.
class WordAssembler {
public:
    WordAssembler(OutputBuffer& output, WordWidth width, const BatchKernel& kernel)
        : output_(output), width_(width), size_(word_size(width)), kernel_(kernel)
    {
    }

    // `count` bytes at byte address `address` on, all below 2^32.
    void put(std::uint32_t address, const unsigned char* bytes, std::size_t count)
    {
        const std::uint32_t word = address / size_;
        if (has_partial_ && partial_word_ != word) {
            flush();
        }
        std::size_t done = 0;
        if (address % size_ != 0 || has_partial_) {
            start_partial(word);
            for (unsigned at = address % size_; at < size_ && done < count; ++at) {
                partial_[at] = bytes[done++];
            }
            if ((address + done) % size_ != 0) {
                return;  // the word goes on in the next bytes, or ends here
            }
            flush();
        }
        const std::size_t whole = (count - done) / size_;
        write_words(output_, width_, bytes + done, whole,
                    static_cast<std::uint32_t>((address + done) / size_), kernel_);
        done += whole * size_;
        if (done < count) {
            start_partial(static_cast<std::uint32_t>((address + done) / size_));
            std::copy(bytes + done, bytes + count, partial_.begin());
        }
    }

    // Writes the word given in part, if any, its missing bytes zeros.
    void flush()
    {
        if (has_partial_) {
            write_words(output_, width_, partial_.data(), 1, partial_word_, kernel_);
            has_partial_ = false;
        }
    }

private:
    void start_partial(std::uint32_t word)
    {
        if (!has_partial_) {
            partial_.fill(0);
            partial_word_ = word;
            has_partial_ = true;
        }
    }

    OutputBuffer& output_;
    WordWidth width_;
    unsigned size_;
    const BatchKernel& kernel_;
    std::array<unsigned char, 8> partial_{};
    std::uint32_t partial_word_ = 0;
    bool has_partial_ = false;
};

// A region's bytes, or some of them, moved by the start address.
struct Piece {
    std::uint32_t address;
    const Region* region;
    std::uint64_t skip;  // bytes of the region before the piece
    std::uint64_t size;
};

// The regions moved by the start address, modulo 2^32: one that then runs
// past the top is split in two, and all come in address order again.
std::vector<Piece> moved(const std::vector<Region>& regions, std::uint32_t start_address)
{
    std::vector<Piece> pieces;
    for (const Region& region : regions) {
        const std::uint64_t address = (region.address + start_address) % address_space;
        const std::uint64_t below_top = std::min(region.size, address_space - address);
        pieces.push_back({static_cast<std::uint32_t>(address), &region, 0, below_top});
        if (below_top < region.size) {
            pieces.push_back({0, &region, below_top, region.size - below_top});
        }
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.address < b.address; });
    return pieces;
}

}  // namespace

ConversionResult convert_regions(RegionSource& input, const std::vector<Region>& regions,
                                 OutputBuffer& output, WordWidth width, std::uint32_t start_address,
                                 ReadProgress progress)
{
    return convert_regions(input, regions, output, width, start_address, chosen_batch_kernel(),
                           progress);
}

ConversionResult convert_regions(RegionSource& input, const std::vector<Region>& regions,
                                 OutputBuffer& output, WordWidth width, std::uint32_t start_address,
                                 const BatchKernel& kernel, ReadProgress progress)
{
    if (start_address == 0) {
        write_header(output);
    }
    WordAssembler words(output, width, kernel);
    std::uint64_t bytes_read = 0;
    for (const Piece& piece : moved(regions, start_address)) {
        if (!input.start(*piece.region, piece.skip)) {
            return ConversionResult::ReadFailed;
        }
        for (std::uint64_t done = 0; done < piece.size;) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(block_size, piece.size - done));
            if (!input.read(block.bytes.data(), wanted)) {
                return ConversionResult::ReadFailed;
            }
            words.put(static_cast<std::uint32_t>(piece.address + done), block.bytes.data(), wanted);
            if (output.failed()) {
                return ConversionResult::WriteFailed;
            }
            done += wanted;
            bytes_read += wanted;
            if (progress != nullptr) {
                progress(bytes_read);
            }
        }
    }
    words.flush();
    return output.failed() ? ConversionResult::WriteFailed : ConversionResult::Completed;
}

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
