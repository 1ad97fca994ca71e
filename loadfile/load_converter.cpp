/*
 * Builds a binary image from a load file. scan_load_file reads the lines and hands each record to
 * ImageDestination, which puts the word at its image offset in an OutputBuffer. Runs of sixteen
 * records go another way: batch_room reserves room for the batch reader to fill, then take_batches
 * commits what was actually read. image_end_ is the state both paths share.
 */
#include "loadfile/load_converter.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "loadfile/kernels/read_batch.hpp"

namespace bin2load {

namespace {

// Images end at 4 GiB: byte addresses are 32-bit.
constexpr std::uint64_t largest_image = std::uint64_t{1} << 32;

// The image, written as the records come: each word at its offset, zeros
// (or a hole) before it, records in increasing offset order.
template <WordWidth width>
class ImageDestination final : public RecordDestination {
public:
    ImageDestination(OutputBuffer& image, std::uint32_t start_address)
        : image_(image), start_address_(start_address)
    {
    }

    std::optional<LoadResult> take_record(std::uint32_t word_address, std::uint64_t value,
                                          std::uint64_t line_number) override
    {
        // Checked only before the first record; after it, a lower address is refused as out of
        // order. At 32 bits with start address 0x100, the first word address is 0x40, so a first
        // record at 0x3F is refused.
        if (image_end_ == 0 && word_address < start_address_ / word_size(width)) {
            return LoadResult{LoadEnding::StartPastFirstRecord, line_number, 0, word_address};
        }
        const std::uint64_t offset = image_offset(word_address, width, start_address_);
        // A repeated or lower address lands at or below the end already written.
        if (offset < image_end_) {
            return LoadResult{LoadEnding::OutOfOrder, line_number};
        }
        image_.skip(offset - image_end_);
        char* out = image_.reserve(word_size(width));
        store_word<width>(reinterpret_cast<unsigned char*>(out), value);
        image_.commit(out + word_size(width));
        image_end_ = offset + word_size(width);
        return std::nullopt;
    }

    BatchRoom batch_room() override
    {
        const std::uint32_t first_word_address = start_address_ / word_size(width);
        const auto next_address = static_cast<std::uint32_t>(
            (first_word_address + image_end_ / word_size(width)) & word_address_mask(width));
        // At most 64 batches, and none that would pass 4 GiB.
        const std::size_t batches =
            std::min<std::uint64_t>(most_batches_read, (largest_image - image_end_) / batch_bytes);
        if (next_address % batch_words != 0 || batches == 0) {
            return {next_address, 0, nullptr};
        }
        // Kept so that take_batches commits from this same room.
        room_ = image_.reserve(batches * batch_bytes);
        return {next_address, batches, reinterpret_cast<unsigned char*>(room_)};
    }

    void take_batches(std::size_t batches) override
    {
        // Only the batches read are committed; the rest of the room is written over by the next
        // reserve.
        image_.commit(room_ + batches * batch_bytes);
        image_end_ += batches * batch_bytes;
    }

    bool failed() const override { return image_.failed(); }

private:
    static constexpr std::size_t batch_bytes = batch_words * word_size(width);

    OutputBuffer& image_;
    std::uint32_t start_address_;
    std::uint64_t image_end_ = 0;  // just past the last word written; 0 before the first record
    char* room_ = nullptr;         // the last batch room handed out
};

}  // namespace

std::uint64_t image_offset(std::uint32_t word_address, WordWidth width, std::uint32_t start_address)
{
    // Unsigned wrap, then the mask: at 16 bits with start address 4, word address 5 gives (5 - 2)
    // * 2 = 6.
    const std::uint32_t first_word_address = start_address / word_size(width);
    return std::uint64_t{(word_address - first_word_address) & word_address_mask(width)} *
           word_size(width);
}

LoadResult convert_load_file(std::FILE* load_file, OutputBuffer& image, WordWidth width,
                             std::uint32_t start_address, ReadProgress progress)
{
    return convert_load_file(load_file, image, width, start_address, &chosen_batch_kernel(),
                             progress);
}

LoadResult convert_load_file(std::FILE* load_file, OutputBuffer& image, WordWidth width,
                             std::uint32_t start_address, const BatchKernel* kernel,
                             ReadProgress progress)
{
    return with_word_width(width, [&](auto constant) {
        ImageDestination<decltype(constant)::value> destination(image, start_address);
        return scan_load_file(load_file, width, destination, kernel, progress);
    });
}

}  // namespace bin2load
