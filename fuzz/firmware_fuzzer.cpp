// Reads arbitrary bytes as firmware: as Intel HEX and as S-records, checked
// against the plain reader in reference/ (the same outcome, the same line,
// and every byte at the same address, read again from any point of a region
// as a conversion does); and as an ELF file, whose regions must lie in the
// file, below 4 GiB, in address order and apart, and be read whole.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz/in_memory.hpp"
#include "loadfile/inputs/elf_reader.hpp"
#include "loadfile/inputs/text_regions.hpp"
#include "reference/reference_firmware.hpp"

namespace {

using namespace bin2load;
using fuzzing::check;

// A memory stream of the bytes, or /dev/null for none, as the file read.
std::FILE* file_of(const std::string& bytes)
{
    std::FILE* file = bytes.empty() ? std::fopen("/dev/null", "rb")
                                    : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    check(file != nullptr);
    return file;
}

std::string name_of(const TextRegions& read)
{
    switch (read.ending) {
    case TextEnding::Read:
        return "read";
    case TextEnding::ReadFailed:
        return "read failed";
    case TextEnding::NoEndRecord:
        return "no end";
    case TextEnding::Overlap:
        return "overlap";
    case TextEnding::BadLine:
        break;
    }
    switch (read.problem) {
    case LineProblem::None:
        return "no problem";
    case LineProblem::NotARecord:
        return "not a record";
    case LineProblem::NotHexDigit:
        return "not hex";
    case LineProblem::WrongLength:
        return "wrong length";
    case LineProblem::BadChecksum:
        return "bad checksum";
    case LineProblem::UnknownType:
        return "unknown type";
    case LineProblem::AddressTooLarge:
        return "4 GiB";
    case LineProblem::WrongCount:
        return "wrong count";
    case LineProblem::AfterEnd:
        return "after end";
    }
    return "?";
}

// The bytes of `region` from `skip` on, read through `source`.
void read_region(RegionSource& source, const Region& region, std::uint64_t skip,
                 std::map<std::uint64_t, unsigned char>& bytes)
{
    check(source.start(region, skip));
    std::vector<unsigned char> read(region.size - skip);
    check(source.read(read.data(), read.size()));
    for (std::size_t k = 0; k < read.size(); ++k) {
        bytes[region.address + skip + k] = read[k];
    }
}

void check_text(const std::string& text, TextFormat format, std::uint64_t skip_seed)
{
    const reference::TextFirmware expected =
        reference::read_text_firmware(text, format == TextFormat::IntelHex);
    std::FILE* file = file_of(text);
    const TextRegions read = read_text_regions(file, format);
    check(name_of(read) == expected.ending);
    check(read.line == expected.line);
    if (read.ending == TextEnding::Overlap) {
        check(read.address == expected.address);
    }
    if (read.ending == TextEnding::Read) {
        // Whole, and again from a point inside each region, backwards.
        HeldRegionSource source(read.bytes);
        std::map<std::uint64_t, unsigned char> whole;
        std::map<std::uint64_t, unsigned char> tails;
        for (const Region& region : read.regions) {
            read_region(source, region, 0, whole);
        }
        for (auto region = read.regions.rbegin(); region != read.regions.rend(); ++region) {
            for (const std::uint64_t skip :
                 {skip_seed % region->size, region->size / 2, region->size - 1}) {
                read_region(source, *region, skip, tails);
                for (std::uint64_t k = skip; k < region->size; ++k) {
                    check(tails.at(region->address + k) == expected.bytes.at(region->address + k));
                }
            }
        }
        check(whole == expected.bytes);
    }
    std::fclose(file);
}

void check_elf(const std::string& bytes)
{
    std::FILE* file = file_of(bytes);
    const ElfRegions read = read_elf_regions(file);
    if (read.ending == ElfEnding::Read) {
        BinaryRegionSource source(file);
        std::uint64_t next_address = 0;
        for (const Region& region : read.regions) {
            check(region.size > 0 && region.address >= next_address);
            check(region.offset + region.size <= bytes.size());
            check(region.address + region.size <= std::uint64_t{1} << 32);
            next_address = region.address + region.size;
            std::map<std::uint64_t, unsigned char> read_bytes;
            read_region(source, region, 0, read_bytes);
            for (std::uint64_t k = 0; k < region.size; ++k) {
                check(read_bytes.at(region.address + k) ==
                      static_cast<unsigned char>(bytes[region.offset + k]));
            }
        }
    }
    std::fclose(file);
}

}  // namespace

// Input: a byte choosing the format and where regions are read again from,
// then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        check_text(file, TextFormat::IntelHex, data[0] / 3);
        break;
    case 1:
        check_text(file, TextFormat::SRecords, data[0] / 3);
        break;
    default:
        check_elf(file);
        break;
    }
    return 0;
}
