#pragma once

// What every simulator loader shares: reading a load file into a memory of
// the simulator's and writing such a memory as a load file, with load2bin's
// reader and bin2load's writer. An adapter only translates: it hands over
// the memory's shape and a way to store and fetch its words in bulk, and
// shows the messages returned here through its simulator's interface.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loadfile/word_width.hpp"

namespace bin2load {

// A simulator's memory: `depth` words of `width` bits, the lowest of which
// has the load-file word address `base`.
struct MemoryShape {
    WordWidth width;
    std::uint32_t base;
    std::uint64_t depth;
};

// The adapter's way to the memory's words, `index` 0 being the lowest.
class MemoryWords {
public:
    virtual ~MemoryWords() = default;
    // Sets the `count` words from `index` on to `values`.
    virtual void store(std::uint64_t index, const std::uint64_t* values, std::size_t count) = 0;
    // Gives the `count` words from `index` on: their values, and in
    // `unknown_bits` a 1 for every bit that is unknown (x or z, never
    // written); the value's bit there may be anything.
    virtual void fetch(std::uint64_t index, std::size_t count, std::uint64_t* values,
                       std::uint64_t* unknown_bits) = 0;
};

// What is wrong with a memory of `shape`, if anything: one of no words, or
// one that passes the width's last word address, can never be loaded whole.
std::optional<std::string> check_memory(const MemoryShape& shape);

// A word address (a base, first or last) as a simulator gave it.
struct GivenAddress {
    std::uint32_t value;  // its low 32 bits
    bool unknown;         // an x or z among its bits
    bool wider;           // a 1 above its low 32 bits
};

// What is wrong with the word address given as `name`, if anything: a
// number with unknown bits, or past FFFFFFFF, is never taken for another.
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

// Loads the records of the load file at `path` into the memory, in bulk.
// The file is read as load2bin reads it; every record must lie in the
// memory; a later record of the same address wins. The error is the one
// message of a failure (the file and line, and what is wrong); a file with
// no record is a warning, as it loads nothing.
Report load_memory(const char* path, const MemoryShape& shape, MemoryWords& words);

// Writes the words at word addresses `first` to `last` as bin2load writes
// them: the header when `first` is 0, then one record a word. A word whose
// every bit is unknown (never written) is left out, which load2bin reads
// back as zeros; a word with only some bits unknown is written with 0 for
// them, and the report's warning counts such words. The range is checked
// before anything is opened; a regular file is replaced only by a whole
// dump (see sim/dump_file.hpp), and a write that would raise SIGPIPE or
// SIGXFSZ fails instead.
Report dump_memory(const char* path, const MemoryShape& shape, std::uint32_t first,
                   std::uint32_t last, MemoryWords& words);

}  // namespace bin2load
