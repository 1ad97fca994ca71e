#include "loadfile/inputs/text_regions.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "loadfile/inputs/intel_hex_record.hpp"
#include "loadfile/inputs/srec_record.hpp"
#include "loadfile/inputs/text_lines.hpp"

namespace bin2load {

namespace {

// Room for the longest record and any blanks after it; a line of more is of
// the wrong length whatever it holds.
constexpr std::size_t line_room = std::size_t{64} * 1024;

// What a UTF-8 editor may put before the first line.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// The end-of-file byte of DOS tools: the text ends there, wherever it is,
// and the end record must have come before.
constexpr char end_of_file_byte = '\x1A';

RecordReader reader_of(TextFormat format)
{
    return format == TextFormat::IntelHex ? read_intel_hex_record : read_srec_record;
}

// A line without the blanks that may end it.
std::string_view trimmed(std::string_view line)
{
    std::size_t length = line.size();
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t')) {
        --length;
    }
    return line.substr(0, length);
}

// Bytes that go on from the last run's last byte lengthen it; others begin a
// run of their own. A run's offset is where its bytes begin in `bytes`,
// which holds every record's data in file order.
void add_run(std::vector<Region>& runs, std::uint64_t address, std::uint64_t size, std::uint64_t at)
{
    if (size == 0) {
        return;
    }
    if (!runs.empty()) {
        Region& last = runs.back();
        if (last.address + last.size == address && last.offset + last.size == at) {
            last.size += size;
            return;
        }
    }
    runs.push_back({address, at, size});
}

// The data records of the file, one after another, as the reading loop
// gives them: each line's number, and the pieces of its data on either side
// of a wrap of the address space.
struct Piece {
    std::uint64_t address;
    std::size_t from;  // among the record's decoded bytes
    std::size_t size;
};

// Reads every line of `input`, handing each data record's pieces to
// `take(line_number, pieces, data)`; stops at the first wrong line.
template <typename Take>
TextRegions read_records(std::FILE* input, TextFormat format, Take&& take)
{
    TextLines lines(input, line_room);
    const RecordReader read_record = reader_of(format);
    RecordContext context;
    std::array<unsigned char, record_bytes_room> data{};
    bool ended = false;
    std::uint64_t line_number = 0;
    std::string_view line;
    std::uint64_t offset = 0;
    LineRead got{};
    while ((got = lines.next(line, offset)) == LineRead::Line) {
        ++line_number;
        if (line.size() >= line_room) {
            return {TextEnding::BadLine, {}, {}, LineProblem::WrongLength, line_number};
        }
        if (line_number == 1 && line.substr(0, byte_order_mark.size()) == byte_order_mark) {
            line.remove_prefix(byte_order_mark.size());
        }
        const std::size_t end_of_text = line.find(end_of_file_byte);
        line = trimmed(line.substr(0, end_of_text));
        if (line.empty()) {
            if (end_of_text != std::string_view::npos) {
                break;
            }
            continue;
        }
        if (ended) {
            return {TextEnding::BadLine, {}, {}, LineProblem::AfterEnd, line_number};
        }
        const TextRecord record = read_record(line, context, data.data());
        if (record.problem != LineProblem::None) {
            return {TextEnding::BadLine, {}, {}, record.problem, line_number};
        }
        ended = record.kind == RecordKind::End;
        if (record.kind == RecordKind::Data) {
            const Piece pieces[] = {{record.address, record.data_from, record.before_wrap},
                                    {record.wrap_address, record.data_from + record.before_wrap,
                                     record.size - record.before_wrap}};
            take(line_number, pieces, data.data());
        }
        if (end_of_text != std::string_view::npos) {
            break;
        }
    }
    if (got == LineRead::Failed) {
        return {TextEnding::ReadFailed, {}};
    }
    if (!ended) {
        return {TextEnding::NoEndRecord, {}};
    }
    return {TextEnding::Read, {}};
}

// The line of the record that gives `address` a second time: the file is
// read again, as only a refusal needs it.
std::uint64_t line_of_second_giver(std::FILE* input, TextFormat format, std::uint64_t address)
{
    std::uint64_t givers = 0;
    std::uint64_t line = 0;
    if (fseeko(input, 0, SEEK_SET) != 0) {
        return 0;
    }
    read_records(input, format,
                 [&](std::uint64_t line_number, const Piece(&pieces)[2], const unsigned char*) {
                     for (const Piece& piece : pieces) {
                         if (address >= piece.address && address < piece.address + piece.size &&
                             ++givers == 2) {
                             line = line_number;
                         }
                     }
                 });
    return line;
}

}  // namespace

TextRegions read_text_regions(std::FILE* input, TextFormat format)
{
    std::vector<unsigned char> bytes;
    std::vector<Region> runs;
    TextRegions read = read_records(
        input, format, [&](std::uint64_t, const Piece(&pieces)[2], const unsigned char* data) {
            for (const Piece& piece : pieces) {
                add_run(runs, piece.address, piece.size, bytes.size());
                bytes.insert(bytes.end(), data + piece.from, data + piece.from + piece.size);
            }
        });
    if (read.ending != TextEnding::Read) {
        return read;
    }
    const auto by_address = [](const Region& a, const Region& b) { return a.address < b.address; };
    const bool in_order = std::is_sorted(runs.begin(), runs.end(), by_address);
    if (!in_order) {
        std::stable_sort(runs.begin(), runs.end(), by_address);
    }
    for (std::size_t k = 1; k < runs.size(); ++k) {
        if (runs[k].address < runs[k - 1].address + runs[k - 1].size) {
            // The lowest address given twice: the runs before it end below it.
            const std::uint64_t address = runs[k].address;
            return {TextEnding::Overlap,
                    {},
                    {},
                    LineProblem::None,
                    line_of_second_giver(input, format, address),
                    address};
        }
    }
    // Runs in file order are in address order already; others are copied
    // into it.
    if (!in_order) {
        std::vector<unsigned char> ordered;
        ordered.reserve(bytes.size());
        for (Region& run : runs) {
            const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(run.offset);
            run.offset = ordered.size();
            ordered.insert(ordered.end(), from, from + static_cast<std::ptrdiff_t>(run.size));
        }
        bytes.swap(ordered);
    }
    // Runs that go on from one another in address order are one region.
    read.bytes = std::move(bytes);
    for (const Region& run : runs) {
        const std::uint64_t at = run.offset;
        Region* last = read.regions.empty() ? nullptr : &read.regions.back();
        if (last != nullptr && last->address + last->size == run.address &&
            last->offset + last->size == at) {
            last->size += run.size;
        } else {
            read.regions.push_back({run.address, at, run.size});
        }
    }
    return read;
}

bool HeldRegionSource::start(const Region& region, std::uint64_t skip)
{
    next_ = region.offset + skip;
    return next_ <= bytes_.size();
}

bool HeldRegionSource::read(unsigned char* bytes, std::size_t count)
{
    if (count > bytes_.size() - next_) {
        return false;
    }
    std::memcpy(bytes, bytes_.data() + next_, count);
    next_ += count;
    return true;
}

}  // namespace bin2load
