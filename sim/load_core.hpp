#pragma once

// What every simulator loader shares: reading a load file into a memory of
// the simulator's and writing such a memory as a load file, with load2bin's
// reader and bin2load's writer. An adapter only translates: it hands over
// the memory's shape (sim/memory_shape.hpp) and a way to store and fetch its
// elements in bulk, and shows the messages returned here through its
// simulator's interface.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loadfile/word_width.hpp"
#include "sim/memory_shape.hpp"

namespace bin2load {

// What is wrong with a memory of `shape`, if anything: one of no elements,
// or a lane that is not one of its lanes.
std::optional<std::string> check_memory(const MemoryShape& shape);

// A word address (a base, first or last) as a simulator gave it.
struct GivenAddress {
    std::uint32_t value;    // its low 32 bits
    bool unknown;           // an x or z among its bits
    bool wider;             // a 1 above its low 32 bits
    bool negative = false;  // a signed number below 0, `value` its low 32 bits
};

// What is wrong with the word address or count given as `name`, if
// anything: a number with unknown bits, negative, or past FFFFFFFF, is
// never taken for another.
std::optional<std::string> check_address(const char* name, const GivenAddress& address);

// A file name as a simulator gave it: the name, or why it names no file.
struct FileName {
    std::string path;
    std::optional<std::string> error;
};

// The file name in `given`, the NULs that pad a reg or a string on either
// side trimmed; empty, unknown (x or z bits) or with a NUL inside, it names
// no file.
FileName file_name_from(std::string_view given, bool unknown);

// A word address of a call, by the name its message gives it.
struct NamedAddress {
    const char* name;
    GivenAddress address;
};

// What is wrong with a call's file name or word addresses, the first of
// them in order, if anything: every adapter checks a call so before it
// opens a file.
std::optional<std::string> check_call(const FileName& file_name,
                                      const std::vector<NamedAddress>& addresses);

// What a load or a dump ends with.
struct Report {
    std::optional<std::string> error;    // why it failed; a dump's previous file is as it was
    std::optional<std::string> warning;  // what it did that the caller may not expect
};

// Firmware (an ELF, Intel HEX or S-record file, told by its first bytes:
// see loadfile/inputs/firmware.hpp) loads as well as a load file, read as
// bin2load --from reads it, with its messages. Its addresses are byte
// addresses: the shape's base is the byte address of element 0 of lane 0,
// and an element of E bytes takes the E bytes from its byte address in the
// firmware's byte order: an ELF file's own, and for Intel HEX and
// S-records the one set here, "little" (least significant first, the
// default) or "big". Returns why an order is refused.
std::optional<std::string> set_text_firmware_byte_order(std::string_view order);

// Loads the records of the load file at `path` into the memory, in bulk.
// The file is read as load2bin reads it, at the width its first record's
// digits tell; every byte of every record must lie in the memory, which is
// one lane; a later record of the same address wins. The error is the one
// message of a failure (the file and line, and what is wrong); a file with
// no record is a warning, as it loads nothing.
Report load_memory(const char* path, const MemoryShape& shape, MemoryElements& elements);

// The same into a memory that is one part of the address space the file
// fills (a ROM, a RAM, a bank, a lane): the bytes that fall in it are
// loaded, the others passed over. A part that no byte falls in is an error:
// a wrong base must not pass unseen.
Report load_memory_part(const char* path, const MemoryShape& shape, MemoryElements& elements);

// Writes the words of `file_width` at word addresses `first` to `last` as
// bin2load writes them: the header when `first` is 0, then one record a
// word, its bytes taken from the memory (one lane: a lane is not dumped
// alone). A word whose every bit is unknown (never written) is left out,
// which load2bin reads back as zeros; a word with only some bits unknown is
// written with 0 for them, and the report's warning counts such words. The
// range is checked before anything is opened; a regular file is replaced
// only by a whole dump (see sim/dump_file.hpp), and a write that would raise
// SIGPIPE or SIGXFSZ fails instead.
Report dump_memory(const char* path, const MemoryShape& shape, WordWidth file_width,
                   std::uint32_t first, std::uint32_t last, MemoryElements& elements);

}  // namespace bin2load
