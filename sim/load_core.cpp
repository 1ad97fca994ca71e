/*
 * Fills a simulated memory's elements from a file, and writes a range of them back out as a load
 * file. A load first sniffs for firmware and copies each region's bytes through an ElementMap into
 * the elements. Any other file goes through the record scanner into MemoryDestination, which
 * gathers consecutive bytes into runs before putting them. `part` lets records and regions reach
 * past the memory, and fails only when no byte lands in it. A dump checks its range, opens the
 * target with open_dump while SIGPIPE and SIGXFSZ are held, fetches elements in blocks, writes one
 * record per word, and ends with close_dump. A Report's first member carries a failure; its second
 * carries a message for a load or dump that still went through.
 */
#include "sim/load_core.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "loadfile/formatted.hpp"
#include "loadfile/inputs/firmware.hpp"
#include "loadfile/kernels/read_batch.hpp"
#include "loadfile/load_file_writer.hpp"
#include "loadfile/output_buffer.hpp"
#include "loadfile/record_scanner.hpp"
#include "sim/dump_file.hpp"
#include "sim/held_write_signals.hpp"

namespace bin2load {

namespace {

// Bytes gathered before they go to the adapter, and words fetched at once,
// at most: few calls, little memory.
constexpr std::size_t bytes_at_once = std::size_t{32} * 1024;
// At most this many words per fetch in a dump; the element buffers grow with it.
constexpr std::size_t words_at_once = 4096;

// Narrows to the unsigned that %X expects; every caller passes a 32-bit address.
unsigned hex(std::uint32_t number)
{
    return static_cast<unsigned>(number);
}

// The memory's range at the file's width, for a message: the word
// addresses of its first and last bytes, and its size.
std::string range_of(const MemoryShape& shape, WordWidth width)
{
    // The map is made at the file's width, so its byte bounds divided by that width's word size
    // give word addresses.
    const ElementMap map(shape, width);
    const unsigned size = word_size(width);
    // end_byte is one past the last byte: first_byte 0x100 and end_byte 0x200 at a 2-byte word
    // give "100 to 1FF" in bytes, so "80 to FF" in words.
    const std::string first_to_last =
        formatted("%X to %X", hex(static_cast<std::uint32_t>(map.first_byte() / size)),
                  hex(static_cast<std::uint32_t>((map.end_byte() - 1) / size)));
    // When an element is exactly one word, depth counts words; otherwise the width and the element
    // size are both named, so the two can be told apart.
    if (shape.element_bytes == size) {
        return formatted("%s, %" PRIu64 " words", first_to_last.c_str(), shape.depth);
    }
    return formatted("%s at width %u, %" PRIu64 " elements of %u bits", first_to_last.c_str(),
                     width_in_bits(width), shape.depth, shape.element_bytes * 8);
}

// The memory, written as the records come: bytes at consecutive addresses
// gathered into one run, which goes to the elements when a record breaks it
// or it is full.
class MemoryDestination final : public RecordDestination {
public:
    // width_ and map_ both start at the 16-bit width, and keep it until take_width gives the
    // file's.
    MemoryDestination(const MemoryShape& shape, MemoryElements& elements, bool part)
        : shape_(shape), elements_(elements), part_(part), map_(shape, WordWidth::Bits16)
    {
        // Room for the gathered bytes plus the whole batch area. append flushes before any insert
        // that would pass capacity, and one take_batches adds at most batch_bytes_.size() bytes,
        // so the run never grows past its reservation.
        run_.reserve(bytes_at_once + batch_bytes_.size());
    }

    void take_width(WordWidth width) override
    {
        width_ = width;
        // The map is rebuilt because it is made from a shape and a width; byte positions in the
        // elements follow the width.
        map_ = ElementMap(shape_, width);
    }

    std::optional<LoadResult> take_record(std::uint32_t word_address, std::uint64_t value,
                                          std::uint64_t line_number) override
    {
        const unsigned size = word_size(width_);
        // The record's first byte is its word address times the word size: word 0x10 at a 4-byte
        // width starts at byte 0x40.
        const std::uint64_t address = std::uint64_t{word_address} * size;
        // Only a whole load stops at a word outside the memory; a part load passes it on, and put
        // then decides which of its bytes land.
        if (!part_ && (address < map_.first_byte() || address + size > map_.end_byte())) {
            return LoadResult{LoadEnding::OutsideMemory, line_number, 0, word_address, width_};
        }
        ++records_;
        std::array<unsigned char, 8> bytes{};
        // with_word_width turns the runtime width into a constant, so store_word is picked at
        // compile time for that word size.
        with_word_width(width_, [&](auto constant) {
            store_word<decltype(constant)::value>(bytes.data(), value);
        });
        append(address, bytes.data(), size);
        // 64-bit, so the word after FFFFFFFF is 0x100000000 and does not wrap to 0.
        next_address_ = word_address + std::uint64_t{1};
        return std::nullopt;
    }

    BatchRoom batch_room() override
    {
        // Before the first record, where the next one goes is not known.
        const unsigned size = word_size(width_);
        // A batch covers batch_words words at the current width, counted in bytes to compare with
        // the memory's end.
        const std::uint64_t batch_size = std::uint64_t{batch_words} * size;
        const std::uint64_t next_byte = next_address_ * size;
        std::uint64_t batches = 0;
        // For a whole load, only batches that end inside the memory are offered: end_byte 0x1000,
        // next byte 0x800 and 512-byte batches give (0x1000 - 0x800) / 512 = 4. A part load is
        // offered the most allowed. Both are capped at most_batches_read.
        if (records_ > 0) {
            batches =
                part_ ? most_batches_read
                      : (map_.end_byte() > next_byte ? (map_.end_byte() - next_byte) / batch_size
                                                     : 0);
        }
        // The scanner writes batch words into batch_bytes_, which take_batches then appends.
        return {static_cast<std::uint32_t>(next_address_),
                static_cast<std::size_t>(std::min<std::uint64_t>(most_batches_read, batches)),
                batch_bytes_.data()};
    }

    // Batched words go right after the last record, so they count as records and can join the same
    // run.
    void take_batches(std::size_t batches) override
    {
        const std::size_t count = batches * batch_words;
        append(next_address_ * word_size(width_), batch_bytes_.data(), count * word_size(width_));
        next_address_ += count;
        records_ += count;
    }

    bool failed() const override { return false; }

    std::uint64_t records() const { return records_; }
    std::uint64_t landed() const { return landed_; }
    WordWidth width() const { return width_; }

    // Hands over what is gathered.
    void flush()
    {
        // put returns how many of the run's bytes fell in the memory; landed_ sums those counts so
        // that a part load which reached nothing can be told apart.
        if (!run_.empty()) {
            landed_ += map_.put(run_address_, run_.data(), run_.size(), elements_);
            run_.clear();
        }
    }

private:
    void append(std::uint64_t address, const unsigned char* bytes, std::size_t count)
    {
        // A run breaks when the new bytes would pass its capacity, or when they do not start where
        // it ends: words at bytes 0x40 and 0x44 at width 4 join, while one at 0x80 starts a new
        // run.
        if (run_.size() + count > run_.capacity() || address != run_address_ + run_.size()) {
            flush();
        }
        if (run_.empty()) {
            // A new run takes the address of its first bytes; later bytes are known to follow it.
            run_address_ = address;
        }
        run_.insert(run_.end(), bytes, bytes + count);
    }

    const MemoryShape& shape_;
    MemoryElements& elements_;
    bool part_;
    WordWidth width_ = WordWidth::Bits16;
    ElementMap map_;
    std::uint64_t next_address_ = 0;  // the word address after the last record's
    std::uint64_t records_ = 0;
    std::uint64_t landed_ = 0;  // bytes that fell in the memory
    std::vector<unsigned char> run_;
    std::uint64_t run_address_ = 0;
    // Eight bytes is the widest word here, so the area holds most_batches_read batches at any
    // width.
    std::array<unsigned char, most_batches_read * batch_words * 8> batch_bytes_{};
};

// The message of a load that stopped at `result`.
std::string load_failure(const char* path, const LoadResult& result, const MemoryShape& shape,
                         int read_error)
{
    const std::uint64_t line = result.line_number;
    switch (result.ending) {
    case LoadEnding::Completed:
        break;
    // Both use the errno that load saved right after the scan.
    case LoadEnding::ReadFailed:
    case LoadEnding::WriteFailed:
        return formatted("%s: cannot read the load file: %s", path, std::strerror(read_error));
    case LoadEnding::NotARecord:
        return formatted("%s:%" PRIu64 ": not a record", path, line);
    case LoadEnding::WrongValueDigits:
        // width_of_value_digits gives 0 when no width has that many value digits, and otherwise
        // the width whose digit count it is.
        if (const unsigned fits = width_of_value_digits(result.value_digits); fits != 0) {
            return formatted("%s:%" PRIu64 ": value of %u digits fits width %u, not the file's %u",
                             path, line, result.value_digits, fits, width_in_bits(result.width));
        }
        return formatted("%s:%" PRIu64 ": value of %u digits fits no width", path, line,
                         result.value_digits);
    case LoadEnding::AddressTooLarge:
        // The highest word address the file's width allows.
        return formatted("%s:%" PRIu64 ": address above %X", path, line,
                         hex(word_address_mask(result.width)));
    case LoadEnding::HeaderAmongRecords:
        return formatted("%s:%" PRIu64 ": header line among the records", path, line);
    case LoadEnding::Utf16Text:
        return formatted("%s: UTF-16 text: save the load file as ASCII or UTF-8", path);
    case LoadEnding::OutsideMemory:
        return formatted("%s:%" PRIu64 ": address %X outside the memory: %s", path, line,
                         hex(result.word_address), range_of(shape, result.width).c_str());
    // A memory takes its records in any order, from its base on.
    case LoadEnding::OutOfOrder:
    case LoadEnding::StartPastFirstRecord:
        break;
    }
    // Reached by Completed, OutOfOrder and StartPastFirstRecord; load calls this only for an
    // ending other than Completed.
    return formatted("%s: the load file was not read", path);
}

// The byte order elements take Intel HEX and S-record bytes in.
bool text_firmware_big_endian = false;

// The memory's range in the firmware's byte addresses, for a message.
std::string byte_range_of(const MemoryShape& shape)
{
    const ElementMap map(shape, false);
    std::string range = formatted("byte addresses %X to %X, %" PRIu64 " elements of %u bits",
                                  hex(static_cast<std::uint32_t>(map.first_byte())),
                                  hex(static_cast<std::uint32_t>(map.end_byte() - 1)), shape.depth,
                                  shape.element_bytes * 8);
    // The lane is named only for a memory split into several lanes.
    if (shape.lanes > 1) {
        range += formatted(", lane %u of %u", shape.lane, shape.lanes);
    }
    return range;
}

// Loads firmware: each region's bytes that fall in the memory, read from
// the file (ELF) or from what was decoded of it (text formats).
Report load_firmware(std::FILE* input, FirmwareFormat format, const char* path,
                     const MemoryShape& shape, MemoryElements& elements, bool part)
{
    // A failed read, explained by errno, or a refusal message ends the load before any element is
    // changed.
    const Firmware firmware = read_firmware(input, format, path);
    if (firmware.read_failed) {
        return {formatted("%s: cannot read the file: %s", path, std::strerror(errno)),
                std::nullopt};
    }
    if (firmware.refusal) {
        return {firmware.refusal, std::nullopt};
    }
    // ELF carries its own byte order; the text formats take the one set by
    // set_text_firmware_byte_order, which is little unless changed.
    const ElementMap map(shape, format == FirmwareFormat::Elf ? firmware.big_endian
                                                              : text_firmware_big_endian);
    if (!part) {
        for (const Region& region : firmware.regions) {
            // For a whole load, the first byte outside the memory is the region's start if that
            // lies below first_byte, and otherwise the later of its start and end_byte. A region
            // at 0x1080 of 0x100 bytes, with end_byte 0x1100, reports 0x1100. Every region is
            // checked before any is put, so a refusal leaves the elements as they were.
            const std::uint64_t outside = region.address < map.first_byte()
                                              ? region.address
                                              : std::max(region.address, map.end_byte());
            if (outside < region.address + region.size) {
                return {formatted("%s: byte %X outside the memory: %s", path,
                                  hex(static_cast<std::uint32_t>(outside)),
                                  byte_range_of(shape).c_str()),
                        std::nullopt};
            }
        }
    }
    const std::unique_ptr<RegionSource> source = firmware_bytes(input, format, firmware);
    std::vector<unsigned char> block(bytes_at_once);
    std::uint64_t landed = 0;
    for (const Region& region : firmware.regions) {
        // Only the part of the region the memory spans is read.
        const std::uint64_t from = std::max(region.address, map.first_byte());
        // Clipped to the memory: a region at 0x0F00 of 0x300 bytes, in a memory spanning 0x1000 to
        // 0x1100, is read from 0x1000 to 0x1100.
        const std::uint64_t to = std::min(region.address + region.size, map.end_byte());
        if (from >= to) {
            continue;
        }
        // start is given the clipped part's offset within the region; 0x1000 in a region at 0x0F00
        // is 0x100 in.
        if (!source->start(region, from - region.address)) {
            // A failure that leaves errno at 0 is reported as the file having changed while it was
            // read.
            return {formatted("%s: cannot read the file: %s", path,
                              errno != 0 ? std::strerror(errno) : "it changed while read"),
                    std::nullopt};
        }
        for (std::uint64_t at = from; at < to;) {
            // Read and put in blocks of at most bytes_at_once (32 KiB), however large the region
            // is.
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - at));
            if (!source->read(block.data(), count)) {
                return {formatted("%s: cannot read the file: %s", path,
                                  errno != 0 ? std::strerror(errno) : "it changed while read"),
                        std::nullopt};
            }
            landed += map.put(at, block.data(), count, elements);
            at += count;
        }
    }
    // A part load whose regions all miss the memory is refused, not passed in silence.
    if (part && landed == 0) {
        return {formatted("%s: no byte of the file falls in the memory: %s", path,
                          byte_range_of(shape).c_str()),
                std::nullopt};
    }
    return {};
}

// The firmware format of the file, told by its first bytes, if it is
// firmware; the file is read again from its start. A file that cannot go
// back (a pipe) is read as a load file.
std::optional<FirmwareFormat> sniff_firmware(std::FILE* input)
{
    // A seek to the current place fails on a stream that cannot seek, such as a pipe, which is
    // then left unread and scanned as a load file.
    if (fseeko(input, 0, SEEK_CUR) != 0) {
        return std::nullopt;
    }
    std::array<unsigned char, firmware_sniff_size> first{};
    // A file shorter than the sniff gives fewer bytes; firmware_format_of is told how many there
    // are.
    const std::size_t got = std::fread(first.data(), 1, first.size(), input);
    const std::optional<FirmwareFormat> format = firmware_format_of(first.data(), got);
    // Clears any end-of-file or error flag that the short read left before the stream is read
    // again.
    std::clearerr(input);
    // Back to byte 0, where load opened it, so that firmware and load files alike are read whole.
    if (fseeko(input, 0, SEEK_SET) != 0) {
        return std::nullopt;
    }
    return format;
}

}  // namespace

// Anything but exactly "little" or "big" leaves the order as it was and returns a message.
std::optional<std::string> set_text_firmware_byte_order(std::string_view order)
{
    if (order == "little" || order == "big") {
        text_firmware_big_endian = order == "big";
        return std::nullopt;
    }
    return formatted("the byte order must be \"little\" or \"big\", not \"%.*s\"",
                     static_cast<int>(order.size()), order.data());
}

// The first problem found is returned, checked in the order depth, lanes, lane: lanes 2 with lane
// 2 gives "lane 2 is not one of lanes 0 to 1".
std::optional<std::string> check_memory(const MemoryShape& shape)
{
    if (shape.depth == 0) {
        return "the memory has no words";
    }
    if (shape.lanes == 0) {
        return "lanes is 0: a memory is at least one lane";
    }
    if (shape.lane >= shape.lanes) {
        return formatted("lane %u is not one of lanes 0 to %u", shape.lane, shape.lanes - 1);
    }
    return std::nullopt;
}

// Unknown bits are checked first, then the sign, then the width. A negative value within 32 bits
// is printed signed: low bits FFFFFFFE print as -2.
std::optional<std::string> check_address(const char* name, const GivenAddress& address)
{
    if (address.unknown) {
        return formatted("%s has x or z bits", name);
    }
    if (address.negative) {
        if (address.wider) {  // below -2^31, or the low 32 bits would say it
            return formatted("%s is negative", name);
        }
        return formatted("%s is negative: %d", name, static_cast<std::int32_t>(address.value));
    }
    if (address.wider) {
        return formatted("%s is wider than 32 bits: word addresses end at FFFFFFFF", name);
    }
    return std::nullopt;
}

FileName file_name_from(std::string_view given, bool unknown)
{
    if (unknown) {
        return {{}, "the file name has x or z bits"};
    }
    // NULs at either end are trimmed: "\0\0abc\0" becomes "abc". A name of only NULs is empty.
    const std::size_t first = given.find_first_not_of('\0');
    if (first == std::string_view::npos) {
        return {{}, "the file name is empty"};
    }
    given = given.substr(first, given.find_last_not_of('\0') - first + 1);
    // After trimming, a NUL can only sit between other characters.
    if (given.find('\0') != std::string_view::npos) {
        // Printed up to that NUL, which ends the text.
        return {{}, formatted("the file name has a NUL inside, after \"%s\"", given.data())};
    }
    return {std::string(given), std::nullopt};
}

// The file name's error comes before any address's; addresses are checked in the given order, and
// the first wrong one is returned.
std::optional<std::string> check_call(const FileName& file_name,
                                      const std::vector<NamedAddress>& addresses)
{
    if (file_name.error) {
        return file_name.error;
    }
    for (const NamedAddress& named : addresses) {
        if (auto wrong = check_address(named.name, named.address)) {
            return wrong;
        }
    }
    return std::nullopt;
}

namespace {

Report load(const char* path, const MemoryShape& shape, MemoryElements& elements, bool part)
{
    // The memory is checked before the file is opened, so a bad shape is reported with no file
    // error.
    if (auto wrong = check_memory(shape)) {
        return {wrong, std::nullopt};
    }
    std::FILE* load_file = std::fopen(path, "rb");
    if (load_file == nullptr) {
        return {formatted("%s: cannot open the load file: %s", path, std::strerror(errno)),
                std::nullopt};
    }
    // A firmware file is loaded and closed here; the load-file path below is never tried for it.
    if (const std::optional<FirmwareFormat> format = sniff_firmware(load_file)) {
        Report report = load_firmware(load_file, *format, path, shape, elements, part);
        std::fclose(load_file);
        return report;
    }
    MemoryDestination destination(shape, elements, part);
    const LoadResult result =
        scan_load_file(load_file, std::nullopt, destination, &chosen_batch_kernel(), nullptr);
    const int read_error = errno;  // before the simulator is called again
    // Flushed before any check, so the last run's bytes reach the elements even when the scan
    // stopped on an error.
    destination.flush();
    std::fclose(load_file);
    if (result.ending != LoadEnding::Completed) {
        return {load_failure(path, result, shape, read_error), std::nullopt};
    }
    if (destination.records() == 0) {
        // An empty file, or the wrong one: loading nothing must not pass unseen.
        return {std::nullopt, formatted("%s: no record in the load file: nothing loaded", path)};
    }
    // landed counts bytes put in the memory; a part load whose records all missed it fails, naming
    // the range at the file's width.
    if (part && destination.landed() == 0) {
        return {formatted("%s: no byte of the load file falls in the memory: %s", path,
                          range_of(shape, destination.width()).c_str()),
                std::nullopt};
    }
    return {};
}

}  // namespace

// A whole load: any record or region outside the memory stops it.
Report load_memory(const char* path, const MemoryShape& shape, MemoryElements& elements)
{
    return load(path, shape, elements, false);
}

// A part load: records and regions may reach past the memory, but at least one byte must land in
// it.
Report load_memory_part(const char* path, const MemoryShape& shape, MemoryElements& elements)
{
    return load(path, shape, elements, true);
}

Report dump_memory(const char* path, const MemoryShape& shape, WordWidth file_width,
                   std::uint32_t first, std::uint32_t last, MemoryElements& elements)
{
    // Every check comes before the file is touched: shape, a single lane, first not past last,
    // last within the width's addresses, and the byte span inside the memory.
    if (auto wrong = check_memory(shape)) {
        return {wrong, std::nullopt};
    }
    if (shape.lanes != 1) {
        return {formatted("%s: a lane is not dumped alone: dump the memory it is a part of", path),
                std::nullopt};
    }
    if (first > last) {
        return {formatted("%s: dump of %X to %X: first past last", path, hex(first), hex(last)),
                std::nullopt};
    }
    if (last > word_address_mask(file_width)) {
        return {formatted("%s: dump of %X to %X past %X, the last word address at width %u", path,
                          hex(first), hex(last), hex(word_address_mask(file_width)),
                          width_in_bits(file_width)),
                std::nullopt};
    }
    const ElementMap map(shape, file_width);
    const unsigned size = word_size(file_width);
    // One past last, in 64 bits: a last of FFFFFFFF gives 0x100000000, not 0.
    const std::uint64_t end = std::uint64_t{last} + 1;
    // Both bounds in bytes: first 0x10 and last 0x1F at width 2 span bytes 0x20 up to 0x40, and
    // that span must lie within first_byte and end_byte.
    if (std::uint64_t{first} * size < map.first_byte() || end * size > map.end_byte()) {
        return {formatted("%s: dump of %X to %X outside the memory: %s", path, hex(first),
                          hex(last), range_of(shape, file_width).c_str()),
                std::nullopt};
    }
    // Held from before the file is opened until after close_dump. A write to a pipe with no
    // reader, or past the size limit, then comes back as EPIPE or EFBIG instead of a signal.
    const HeldWriteSignals held;
    DumpFile dump;
    // open_dump leaves nothing behind when it fails, so there is nothing to undo here.
    if (auto failure = open_dump(path, dump)) {
        return {formatted("%s: %s", path, failure->c_str()), std::nullopt};
    }
    // The output buffer hands over whole pages; a second buffer in the FILE
    // would only split them.
    std::setvbuf(dump.file, nullptr, _IONBF, 0);
    std::uint64_t partly_unknown = 0;
    std::uint32_t first_partly_unknown = 0;
    int write_error = 0;
    {
        OutputBuffer output(dump.file);
        // The header goes only into a dump that starts at word 0.
        if (first == 0) {
            write_header(output);
        }
        const unsigned element_size = shape.element_bytes;
        std::vector<unsigned char> values;
        std::vector<unsigned char> unknown;
        // Stops early once the output has failed; the error is read at the flush below.
        for (std::uint64_t address = first; address < end && !output.failed();) {
            const std::size_t count = std::min<std::uint64_t>(words_at_once, end - address);
            // The elements these words' bytes are in, fetched at once.
            const std::uint64_t from = map.element_of(address * size);
            const std::uint64_t to = map.element_of((address + count) * size - 1) + 1;
            values.resize((to - from) * element_size);
            unknown.resize(values.size());
            elements.fetch(from, static_cast<std::size_t>(to - from), values.data(),
                           unknown.data());
            for (std::size_t k = 0; k < count; ++k) {
                std::array<unsigned char, 8> word{};
                std::array<unsigned char, 8> word_unknown{};
                for (unsigned byte = 0; byte < size; ++byte) {
                    const std::uint64_t at = (address + k) * size + byte;
                    // A byte's place in the fetched block is its element's offset from `from`,
                    // times the element size, plus its byte within that element's value.
                    const std::size_t in_fetched =
                        (map.element_of(at) - from) * element_size + map.value_byte_of(at);
                    word[byte] = values[in_fetched];
                    word_unknown[byte] = unknown[in_fetched];
                }
                // 0xFF in every byte of the unknown mask means every bit is unknown, and no record
                // is written for that word.
                if (std::all_of(word_unknown.begin(), word_unknown.begin() + size,
                                [](unsigned char bits) { return bits == 0xFF; })) {
                    continue;  // never written
                }
                const auto word_address = static_cast<std::uint32_t>(address + k);
                const bool some_unknown =
                    std::any_of(word_unknown.begin(), word_unknown.begin() + size,
                                [](unsigned char bits) { return bits != 0; });
                // Counts partly unknown words and keeps the first one's address for the message.
                if (some_unknown && partly_unknown++ == 0) {
                    first_partly_unknown = word_address;
                }
                for (unsigned byte = 0; byte < size; ++byte) {
                    // Unknown bits are written as 0.
                    word[byte] = static_cast<unsigned char>(word[byte] & ~word_unknown[byte]);
                }
                const std::uint64_t value = with_word_width(file_width, [&](auto constant) {
                    return read_word<decltype(constant)::value>(word.data());
                });
                write_record(output, file_width, word_address, value);
            }
            address += count;
        }
        // The final flush also reports an earlier failure; EIO is used when the buffer kept no
        // errno.
        if (!output.flush()) {
            write_error = output.error_number() != 0 ? output.error_number() : EIO;
        }
    }
    // close_dump gets the first write error: with none, the new file takes its name; otherwise it
    // is removed.
    if (auto failure = close_dump(dump, write_error)) {
        return {formatted("%s: %s", path, failure->c_str()), std::nullopt};
    }
    // A dump with partly unknown words still succeeds; it only returns a message in the second
    // member, such as "3 words with some bits unknown, ..., the first at address 1A".
    if (partly_unknown > 0) {
        return {std::nullopt,
                formatted("%s: %" PRIu64
                          " %s with some bits unknown, written with 0 for them; the first at "
                          "address %X",
                          path, partly_unknown, partly_unknown == 1 ? "word" : "words",
                          hex(first_partly_unknown))};
    }
    return {};
}

}  // namespace bin2load
