#include "sim/load_core.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "loadfile/kernels/read_batch.hpp"
#include "loadfile/load_file_writer.hpp"
#include "loadfile/output_buffer.hpp"
#include "loadfile/record_scanner.hpp"
#include "sim/dump_file.hpp"
#include "sim/held_write_signals.hpp"

namespace bin2load {

namespace {

// Words handed to the adapter at once, at most: few calls, little memory.
constexpr std::size_t words_at_once = 4096;

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Of any length: a message must keep its line and reason after a long path.
std::string formatted(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

unsigned hex(std::uint32_t number)
{
    return static_cast<unsigned>(number);
}

// The memory's range, for a message: its first and last word address.
std::string range_of(const MemoryShape& shape)
{
    return formatted("%X to %X, %" PRIu64 " words", hex(shape.base),
                     hex(static_cast<std::uint32_t>(shape.base + shape.depth - 1)), shape.depth);
}

bool in_memory(std::uint32_t word_address, const MemoryShape& shape)
{
    return word_address >= shape.base && word_address - shape.base < shape.depth;
}

// The memory, written as the records come: consecutive words gathered into
// one run, which goes to the adapter when a record breaks it or it is full.
template <WordWidth width>
class MemoryDestination final : public RecordDestination {
public:
    MemoryDestination(const MemoryShape& shape, MemoryWords& words) : shape_(shape), words_(words)
    {
        run_.reserve(words_at_once);
    }

    std::optional<LoadResult> take_record(std::uint32_t word_address, std::uint64_t value,
                                          std::uint64_t line_number) override
    {
        if (!in_memory(word_address, shape_)) {
            return LoadResult{LoadEnding::OutsideMemory, line_number, 0, word_address};
        }
        ++records_;
        append(word_address - shape_.base, &value, 1);
        next_index_ = word_address - shape_.base + std::uint64_t{1};
        return std::nullopt;
    }

    BatchRoom batch_room() override
    {
        // Before the first record, where the next one goes is not known.
        const std::uint64_t next_address = shape_.base + next_index_;
        const std::size_t batches =
            next_index_ == 0 ? 0
                             : std::min<std::uint64_t>(most_batches_read,
                                                       (shape_.depth - next_index_) / batch_words);
        return {static_cast<std::uint32_t>(next_address), batches, batch_bytes_.data()};
    }

    void take_batches(std::size_t batches) override
    {
        std::array<std::uint64_t, batch_words> values{};
        for (std::size_t batch = 0; batch < batches; ++batch) {
            for (std::size_t k = 0; k < batch_words; ++k) {
                values[k] = read_word<width>(batch_bytes_.data() +
                                             (batch * batch_words + k) * word_size(width));
            }
            append(next_index_, values.data(), batch_words);
            next_index_ += batch_words;
            records_ += batch_words;
        }
    }

    bool failed() const override { return false; }

    std::uint64_t records() const { return records_; }

    // Hands over what is gathered.
    void flush()
    {
        if (!run_.empty()) {
            words_.store(run_index_, run_.data(), run_.size());
            run_.clear();
        }
    }

private:
    void append(std::uint64_t index, const std::uint64_t* values, std::size_t count)
    {
        if (run_.size() + count > words_at_once || index != run_index_ + run_.size()) {
            flush();
        }
        if (run_.empty()) {
            run_index_ = index;
        }
        run_.insert(run_.end(), values, values + count);
    }

    const MemoryShape& shape_;
    MemoryWords& words_;
    std::uint64_t next_index_ = 0;  // of the word after the last record's; 0 before the first
    std::uint64_t records_ = 0;
    std::vector<std::uint64_t> run_;
    std::uint64_t run_index_ = 0;
    std::array<unsigned char, most_batches_read * batch_words * 8> batch_bytes_{};
};

// The message of a load that stopped at `result`.
std::string load_failure(const char* path, const LoadResult& result, const MemoryShape& shape,
                         int read_error)
{
    const std::uint64_t line = result.line_number;
    const unsigned width = width_in_bits(shape.width);
    switch (result.ending) {
    case LoadEnding::Completed:
        break;
    case LoadEnding::ReadFailed:
    case LoadEnding::WriteFailed:
        return formatted("%s: cannot read the load file: %s", path, std::strerror(read_error));
    case LoadEnding::NotARecord:
        return formatted("%s:%" PRIu64 ": not a record", path, line);
    case LoadEnding::WrongValueDigits:
        if (const unsigned fits = width_of_value_digits(result.value_digits); fits != 0) {
            return formatted("%s:%" PRIu64
                             ": value of %u digits fits width %u, not the memory's %u",
                             path, line, result.value_digits, fits, width);
        }
        return formatted("%s:%" PRIu64 ": value of %u digits fits no width", path, line,
                         result.value_digits);
    case LoadEnding::AddressTooLarge:
        return formatted("%s:%" PRIu64 ": address above %X", path, line,
                         hex(word_address_mask(shape.width)));
    case LoadEnding::HeaderAmongRecords:
        return formatted("%s:%" PRIu64 ": header line among the records", path, line);
    case LoadEnding::Utf16Text:
        return formatted("%s: UTF-16 text: save the load file as ASCII or UTF-8", path);
    case LoadEnding::OutsideMemory:
        return formatted("%s:%" PRIu64 ": address %X outside the memory: %s", path, line,
                         hex(result.word_address), range_of(shape).c_str());
    // A memory takes its records in any order, from its base on.
    case LoadEnding::OutOfOrder:
    case LoadEnding::StartPastFirstRecord:
        break;
    }
    return formatted("%s: the load file was not read", path);
}

}  // namespace

std::optional<std::string> check_memory(const MemoryShape& shape)
{
    if (shape.depth == 0) {
        return "the memory has no words";
    }
    if (shape.base + (shape.depth - 1) > word_address_mask(shape.width)) {
        return formatted("a memory of %" PRIu64
                         " words at word address %X passes the last word address of width %u, %X",
                         shape.depth, hex(shape.base), width_in_bits(shape.width),
                         hex(word_address_mask(shape.width)));
    }
    return std::nullopt;
}

std::optional<std::string> check_address(const char* name, const GivenAddress& address)
{
    if (address.unknown) {
        return formatted("%s has x or z bits", name);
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
    const std::size_t first = given.find_first_not_of('\0');
    if (first == std::string_view::npos) {
        return {{}, "the file name is empty"};
    }
    given = given.substr(first, given.find_last_not_of('\0') - first + 1);
    if (given.find('\0') != std::string_view::npos) {
        // Printed up to that NUL, which ends the text.
        return {{}, formatted("the file name has a NUL inside, after \"%s\"", given.data())};
    }
    return {std::string(given), std::nullopt};
}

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

Report load_memory(const char* path, const MemoryShape& shape, MemoryWords& words)
{
    if (auto wrong = check_memory(shape)) {
        return {wrong, std::nullopt};
    }
    std::FILE* load_file = std::fopen(path, "rb");
    if (load_file == nullptr) {
        return {formatted("%s: cannot open the load file: %s", path, std::strerror(errno)),
                std::nullopt};
    }
    int read_error = 0;
    std::uint64_t records = 0;
    const LoadResult result = with_word_width(shape.width, [&](auto constant) {
        MemoryDestination<decltype(constant)::value> destination(shape, words);
        const LoadResult scanned =
            scan_load_file(load_file, shape.width, destination, &chosen_batch_kernel(), nullptr);
        read_error = errno;  // before the simulator is called again
        destination.flush();
        records = destination.records();
        return scanned;
    });
    std::fclose(load_file);
    if (result.ending != LoadEnding::Completed) {
        return {load_failure(path, result, shape, read_error), std::nullopt};
    }
    if (records == 0) {
        // An empty file, or the wrong one: loading nothing must not pass unseen.
        return {std::nullopt, formatted("%s: no record in the load file: nothing loaded", path)};
    }
    return {};
}

Report dump_memory(const char* path, const MemoryShape& shape, std::uint32_t first,
                   std::uint32_t last, MemoryWords& words)
{
    if (auto wrong = check_memory(shape)) {
        return {wrong, std::nullopt};
    }
    if (first > last) {
        return {formatted("%s: dump of %X to %X: first past last", path, hex(first), hex(last)),
                std::nullopt};
    }
    if (!(in_memory(first, shape) && in_memory(last, shape))) {
        return {formatted("%s: dump of %X to %X outside the memory: %s", path, hex(first),
                          hex(last), range_of(shape).c_str()),
                std::nullopt};
    }
    const HeldWriteSignals held;
    DumpFile dump;
    if (auto failure = open_dump(path, dump)) {
        return {formatted("%s: %s", path, failure->c_str()), std::nullopt};
    }
    // The output buffer hands over whole pages; a second buffer in the FILE
    // would only split them.
    std::setvbuf(dump.file, nullptr, _IONBF, 0);
    const std::uint64_t all_bits = shape.width == WordWidth::Bits64
                                       ? ~std::uint64_t{0}
                                       : (std::uint64_t{1} << width_in_bits(shape.width)) - 1;
    std::uint64_t partly_unknown = 0;
    std::uint32_t first_partly_unknown = 0;
    int write_error = 0;
    {
        OutputBuffer output(dump.file);
        if (first == 0) {
            write_header(output);
        }
        std::vector<std::uint64_t> values(words_at_once);
        std::vector<std::uint64_t> unknown(words_at_once);
        const std::uint64_t end = std::uint64_t{last} + 1;
        for (std::uint64_t address = first; address < end && !output.failed();) {
            const std::size_t count = std::min<std::uint64_t>(words_at_once, end - address);
            words.fetch(address - shape.base, count, values.data(), unknown.data());
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint64_t unknown_bits = unknown[k] & all_bits;
                if (unknown_bits == all_bits) {
                    continue;  // never written
                }
                const auto word_address = static_cast<std::uint32_t>(address + k);
                if (unknown_bits != 0 && partly_unknown++ == 0) {
                    first_partly_unknown = word_address;
                }
                write_record(output, shape.width, word_address,
                             values[k] & all_bits & ~unknown_bits);
            }
            address += count;
        }
        if (!output.flush()) {
            write_error = output.error_number() != 0 ? output.error_number() : EIO;
        }
    }
    if (auto failure = close_dump(dump, write_error)) {
        return {formatted("%s: %s", path, failure->c_str()), std::nullopt};
    }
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
