/*
 * Picks a firmware reader from a file's first bytes and turns what that reader reports into a
 * single Firmware value. The value holds either a failed read, a refusal message naming the file,
 * or the regions to place. firmware_format_of sniffs ELF, Intel HEX or S-records, and
 * read_firmware passes that format to the ELF or text reader, both of which fill the same
 * Firmware. A successful read that places no byte is still refused. firmware_bytes must then be
 * given the same format: ELF regions are read back from the open file by offset, text regions from
 * the decoded bytes kept in firmware.held.
 */
#include "loadfile/inputs/firmware.hpp"

#include <cinttypes>
#include <cstring>
#include <string_view>

#include "loadfile/formatted.hpp"
#include "loadfile/inputs/elf_reader.hpp"
#include "loadfile/inputs/text_regions.hpp"

namespace bin2load {

namespace {

constexpr std::string_view elf_magic = "\x7F"
                                       "ELF";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// What is wrong with a line, as its message begins.
const char* line_problem(LineProblem problem, TextFormat format)
{
    // The switch has no default, so every named problem must return its own message.
    switch (problem) {
    case LineProblem::None:  // a bad line has a problem
    case LineProblem::NotARecord:
        // The one message that depends on the format, so a stray line names the record kind the
        // file was taken to hold.
        return format == TextFormat::IntelHex ? "Not an Intel HEX record" : "Not an S-record";
    case LineProblem::NotHexDigit:
        return "Not a hex digit";
    case LineProblem::WrongLength:
        return "Record of the wrong length";
    case LineProblem::BadChecksum:
        return "Bad checksum";
    case LineProblem::UnknownType:
        return "Unknown record type";
    case LineProblem::AddressTooLarge:
        return "Address at or above 4 GiB";
    case LineProblem::WrongCount:
        return "Wrong record count";
    case LineProblem::AfterEnd:
        return "Record after the end record";
    }
    // Reached only for a value outside the named problems, since every listed case returns above.
    return "Bad line";
}

// The byte order is copied whatever the ending, but regions are moved in only on a full read, so
// any refusal leaves firmware.regions empty; held is never filled for ELF.
void read_elf(std::FILE* input, const char* path, Firmware& firmware)
{
    ElfRegions read = read_elf_regions(input);
    firmware.big_endian = read.big_endian;
    switch (read.ending) {
    case ElfEnding::Read:
        firmware.regions = std::move(read.regions);
        return;
    case ElfEnding::ReadFailed:
        firmware.read_failed = true;
        return;
    case ElfEnding::NotElf:
        firmware.refusal = formatted("Not an ELF file: %s", path);
        return;
    case ElfEnding::Truncated:
        firmware.refusal = formatted("ELF file cut short in its headers: %s", path);
        return;
    case ElfEnding::NothingLoaded:
        firmware.refusal = formatted("No loadable segment in ELF file: %s: link it first", path);
        return;
    case ElfEnding::SegmentPastEnd:
        firmware.refusal = formatted("Segment past the end of the file: %s", path);
        return;
    case ElfEnding::SectionPastEnd:
        firmware.refusal = formatted("Section past the end of the file: %s", path);
        return;
    case ElfEnding::AddressTooLarge:
        firmware.refusal = formatted("Segment at or above 4 GiB: %s", path);
        return;
    case ElfEnding::Overlap:
        // %X takes an unsigned, so the 64-bit overlap address is narrowed to print it.
        firmware.refusal = formatted("Segments overlap at address %X: %s",
                                     static_cast<unsigned>(read.address), path);
        return;
    }
}

// On success both the regions and the decoded bytes they refer to are kept, since firmware_bytes
// later serves a text format's bytes from firmware.held.
void read_text(std::FILE* input, const char* path, TextFormat format, Firmware& firmware)
{
    TextRegions read = read_text_regions(input, format);
    switch (read.ending) {
    case TextEnding::Read:
        firmware.regions = std::move(read.regions);
        firmware.held = std::move(read.bytes);
        return;
    case TextEnding::ReadFailed:
        firmware.read_failed = true;
        return;
    case TextEnding::BadLine:
        // The line number is printed with PRIu64, so it must stay a 64-bit unsigned value.
        firmware.refusal = formatted("%s at line %" PRIu64 " of %s",
                                     line_problem(read.problem, format), read.line, path);
        return;
    case TextEnding::NoEndRecord:
        firmware.refusal = formatted("No end record: %s", path);
        return;
    case TextEnding::Overlap:
        firmware.refusal = formatted("Records overlap at address %X at line %" PRIu64 " of %s",
                                     static_cast<unsigned>(read.address), read.line, path);
        return;
    }
}

}  // namespace

std::optional<FirmwareFormat> firmware_format_of(const unsigned char* bytes, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    // The ELF magic is tested before any byte order mark is stripped, so a mark followed by the
    // magic is not taken as ELF.
    if (text.substr(0, elf_magic.size()) == elf_magic) {
        return FirmwareFormat::Elf;
    }
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark) {
        text.remove_prefix(byte_order_mark.size());
    }
    // Only space, tab, CR and LF are skipped: for "\xEF\xBB\xBF\r\n:10..." the mark is removed,
    // first is 2 and the ':' there gives IntelHex.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        // Empty input, or sniffed bytes that are all blanks, is no firmware.
        return std::nullopt;
    }
    if (text[first] == ':') {
        return FirmwareFormat::IntelHex;
    }
    // The digit must fall within the bytes given, so an 'S' as the very last sniffed byte is no
    // firmware.
    if ((text[first] == 'S' || text[first] == 's') && first + 1 < text.size() &&
        text[first + 1] >= '0' && text[first + 1] <= '9') {
        return FirmwareFormat::SRecords;
    }
    return std::nullopt;
}

Firmware read_firmware(std::FILE* input, FirmwareFormat format, const char* path)
{
    Firmware firmware;
    if (format == FirmwareFormat::Elf) {
        read_elf(input, path, firmware);
    } else {
        read_text(input, path,
                  format == FirmwareFormat::IntelHex ? TextFormat::IntelHex : TextFormat::SRecords,
                  firmware);
    }
    // An empty result would pass for firmware converted or loaded.
    if (!firmware.read_failed && !firmware.refusal) {
        // Sizes are added in 64 bits; an empty region list and regions whose sizes all add up to 0
        // are refused alike.
        std::uint64_t bytes = 0;
        for (const Region& region : firmware.regions) {
            bytes += region.size;
        }
        if (bytes == 0) {
            firmware.refusal = formatted("Nothing to convert in %s: no byte to place", path);
        }
    }
    return firmware;
}

std::unique_ptr<RegionSource> firmware_bytes(std::FILE* input, FirmwareFormat format,
                                             const Firmware& firmware)
{
    // Must get the format given to read_firmware; for ELF, input must still be the file that was
    // read, since its bytes are fetched by seeking to each region's offset.
    if (format == FirmwareFormat::Elf) {
        return std::make_unique<BinaryRegionSource>(input);
    }
    return std::make_unique<HeldRegionSource>(firmware.held);
}

}  // namespace bin2load
