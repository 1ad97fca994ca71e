#pragma once

// Firmware as toolchains leave it (ELF, Intel HEX, S-records), read whole
// and checked before anything is written, with the one message of a file
// that cannot be taken: what bin2load --from and the simulators' loaders
// share.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loadfile/inputs/region.hpp"

namespace bin2load {

enum class FirmwareFormat { Elf, IntelHex, SRecords };

// The firmware format a file's first bytes say, if any: an ELF file begins
// with its magic bytes; after a UTF-8 byte order mark, blanks and blank
// lines, an Intel HEX record begins with ':' and an S-record with 'S' (or
// 's') and a digit. Anything else is no firmware (a load file, say).
std::optional<FirmwareFormat> firmware_format_of(const unsigned char* bytes, std::size_t size);

// How many of a file's first bytes firmware_format_of needs at most.
inline constexpr std::size_t firmware_sniff_size = 4096;

struct Firmware {
    bool read_failed = false;            // a read of the file failed: errno tells why
    std::optional<std::string> refusal;  // why the file cannot be taken, naming it
    std::vector<Region> regions;         // in address order, none empty
    std::vector<unsigned char> held;     // a text format's bytes, decoded (see regions)
    bool big_endian = false;             // an ELF file's byte order; text formats have none
};

// Reads the firmware in `input`, named `path` in a refusal: its regions,
// every line or header checked, or why it cannot be taken, as "Bad checksum
// at line 2 of fw.hex" or "Nothing to convert in fw.elf: no byte to place".
Firmware read_firmware(std::FILE* input, FirmwareFormat format, const char* path);

// Where the regions' bytes are read from: the file, or what was decoded of it.
std::unique_ptr<RegionSource> firmware_bytes(std::FILE* input, FirmwareFormat format,
                                             const Firmware& firmware);

}  // namespace bin2load
