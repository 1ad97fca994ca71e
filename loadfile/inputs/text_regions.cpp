#include "loadfile/inputs/text_regions.hpp"

#include <algorithm>

#include "loadfile/inputs/intel_hex_record.hpp"
#include "loadfile/inputs/srec_record.hpp"

namespace bin2load {

namespace {

// Room for the longest record and blanks or a CR after it: a line of more is
// of the wrong length whatever it holds, even blanks before a record.
constexpr std::size_t line_room = longest_record_line + 16;

RecordReader reader_of(TextFormat format)
{
    return format == TextFormat::IntelHex ? read_intel_hex_record : read_srec_record;
}

// A line without the blanks and the CR that may end it.
std::string_view trimmed(std::string_view line)
{
    std::size_t length = line.size();
    while (length > 0 &&
           (line[length - 1] == ' ' || line[length - 1] == '\t' || line[length - 1] == '\r')) {
        --length;
    }
    return line.substr(0, length);
}

// A region and the line of its first record, for a message.
struct Run {
    Region region;
    std::uint64_t line;
};

// Bytes that go on from the last run's last byte lengthen it; others begin a
// run of their own.
void add_bytes(std::vector<Run>& runs, const Region& bytes, std::uint64_t line)
{
    if (bytes.size == 0) {
        return;
    }
    if (!runs.empty()) {
        Region& last = runs.back().region;
        if (last.address + last.size == bytes.address) {
            last.size += bytes.size;
            return;
        }
    }
    runs.push_back({bytes, line});
}

}  // namespace

TextRegions read_text_regions(std::FILE* input, TextFormat format)
{
    TextLines lines(input, line_room);
    const RecordReader read_record = reader_of(format);
    RecordContext context;
    std::array<unsigned char, record_bytes_room> bytes{};
    std::vector<Run> runs;
    bool ended = false;
    std::uint64_t line_number = 0;
    std::string_view line;
    std::uint64_t offset = 0;
    LineRead got{};
    while ((got = lines.next(line, offset)) == LineRead::Line) {
        ++line_number;
        // Longer than any record, even if what was read of it is blank.
        if (line.size() >= line_room) {
            return {TextEnding::BadLine, {}, LineProblem::WrongLength, line_number};
        }
        line = trimmed(line);
        if (line.empty()) {
            continue;
        }
        if (ended) {
            return {TextEnding::BadLine, {}, LineProblem::AfterEnd, line_number};
        }
        const TextRecord record = read_record(line, context, bytes.data());
        if (record.problem != LineProblem::None) {
            return {TextEnding::BadLine, {}, record.problem, line_number};
        }
        ended = record.kind == RecordKind::End;
        if (record.kind == RecordKind::Data) {
            const std::uint64_t digits_at = offset + record.data_at;
            add_bytes(runs, {record.address, digits_at, record.before_wrap}, line_number);
            add_bytes(runs,
                      {record.wrap_address, digits_at + 2 * record.before_wrap,
                       record.size - record.before_wrap},
                      line_number);
        }
    }
    if (got == LineRead::Failed) {
        return {TextEnding::ReadFailed, {}};
    }
    if (!ended) {
        return {TextEnding::NoEndRecord, {}};
    }
    TextRegions read{TextEnding::Read, {}};
    read.regions.reserve(runs.size());
    for (const Run& run : runs) {
        read.regions.push_back(run.region);
    }
    Overlap overlap{};
    if (!put_in_address_order(read.regions, overlap)) {
        // Runs are in file order: the later of those that begin there.
        std::uint64_t line_of_overlap = 0;
        for (const Run& run : runs) {
            if (run.region.address == overlap.address) {
                line_of_overlap = run.line;
            }
        }
        return {TextEnding::Overlap, {}, LineProblem::None, line_of_overlap, overlap.address};
    }
    return read;
}

TextRegionSource::TextRegionSource(std::FILE* input, TextFormat format)
    : lines_(input, line_room),
      find_data_(format == TextFormat::IntelHex ? find_intel_hex_data : find_srec_data)
{
}

bool TextRegionSource::start(const Region& region, std::uint64_t skip)
{
    // The region begins inside a record, at its data's hex digits: up to the
    // checksum, they are the first bytes.
    std::string_view line;
    std::uint64_t offset = 0;
    if (!lines_.seek(region.offset) || lines_.next(line, offset) != LineRead::Line) {
        return false;
    }
    constexpr std::size_t checksum_digits = 2;
    line = trimmed(line);
    if (line.size() < checksum_digits ||
        decode_hex(line.substr(0, line.size() - checksum_digits), record_.data()).problem !=
            LineProblem::None) {
        return false;  // not what was read before: the file changed
    }
    pending_from_ = 0;
    pending_to_ = (line.size() - checksum_digits) / 2;
    for (std::array<unsigned char, record_bytes_room> passed; skip > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(skip, passed.size()));
        if (!read(passed.data(), count)) {
            return false;
        }
        skip -= count;
    }
    return true;
}

bool TextRegionSource::read(unsigned char* bytes, std::size_t count)
{
    while (count > 0) {
        if (pending_from_ == pending_to_ && !next_data()) {
            return false;
        }
        const std::size_t taken = std::min(count, pending_to_ - pending_from_);
        std::copy(record_.begin() + static_cast<std::ptrdiff_t>(pending_from_),
                  record_.begin() + static_cast<std::ptrdiff_t>(pending_from_ + taken), bytes);
        pending_from_ += taken;
        bytes += taken;
        count -= taken;
    }
    return true;
}

// The bytes of the next data record that has any. A region's records follow
// one another with only records of other kinds or blank lines between.
bool TextRegionSource::next_data()
{
    std::string_view line;
    std::uint64_t offset = 0;
    while (lines_.next(line, offset) == LineRead::Line) {
        const DataDigits data = find_data_(trimmed(line));
        if (data.size > 0) {
            if (decode_hex(line.substr(data.at, 2 * data.size), record_.data()).problem !=
                LineProblem::None) {
                return false;  // not what was read before: the file changed
            }
            pending_from_ = 0;
            pending_to_ = data.size;
            return true;
        }
    }
    return false;
}

}  // namespace bin2load
