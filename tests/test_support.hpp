#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "loadfile/output_buffer.hpp"
#include "loadfile/word_width.hpp"
#include "reference/reference_converter.hpp"

namespace test_support {

using bin2load::OutputBuffer;
using bin2load::WordWidth;

// The widths by their names in the tables.
inline constexpr WordWidth w16 = WordWidth::Bits16;
inline constexpr WordWidth w32 = WordWidth::Bits32;
inline constexpr WordWidth w64 = WordWidth::Bits64;

// What the load files in the tests start with: the reference's, not the
// program's.
inline const std::string header(reference::header);

// The image of the worked examples.
inline const std::string five_bytes = "\x01\x02\x03\x04\x05";

// The worked examples: the load file of `five_bytes` at each width and start
// address, given as the converter takes them and as they are typed.
struct WorkedExample {
    WordWidth width;
    std::uint32_t start_address;
    const char* width_typed;
    const char* start_address_typed;  // empty: none given
    std::string load_file;
};

inline const WorkedExample worked_examples[] = {
    {w16, 0, "16", "", header + "0   0201\n1   0403\n2   0005\n"},
    {w32, 0, "32", "", header + "0   04030201\n1   00000005\n"},
    {w64, 0, "64", "", header + "0   0102030405000000\n"},
    {w32, 0x100, "32", "0x100", "40   04030201\n41   00000005\n"},
    {w16, 0x3, "16", "3", "1   0201\n2   0403\n3   0005\n"},
};

// A path from UTF-8 bytes, whatever the platform takes narrow names in.
inline std::filesystem::path utf8_path(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_all(std::FILE* file)
{
    std::string bytes;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

inline std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator());
    }
    return bytes;
}

// A new empty file for reading and writing, gone once closed. Not
// std::tmpfile: under wine its names collide between test processes that
// run at once, and it returns null.
inline std::FILE* scratch_file()
{
    static std::mt19937_64 generator(std::random_device{}());
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("bin2load-scratch-" + std::to_string(generator()));
#ifdef _WIN32
    std::FILE* file = std::fopen(path.string().c_str(), "w+bD");  // D: removed at the close
#else
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    if (file != nullptr) {
        std::filesystem::remove(path);
    }
#endif
    if (file == nullptr) {
        throw std::runtime_error("cannot make the scratch file " + path.string());
    }
    return file;
}

// A scratch file holding `bytes`, ready to be read from its start.
inline std::FILE* scratch_file_holding(const std::string& bytes)
{
    std::FILE* file = scratch_file();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
}

// The load file of `image` as the plain reference converter writes it.
inline std::string reference_load_file(const std::string& image, WordWidth width,
                                       std::uint32_t start_address)
{
    std::FILE* input = scratch_file_holding(image);
    std::FILE* output = scratch_file();
    reference::convert_with_fprintf(input, output, bin2load::width_in_bits(width), start_address);
    std::string text = read_all(output);
    std::fclose(output);
    std::fclose(input);
    return text;
}

// What the writing callable puts into an OutputBuffer, flushed.
template <typename Write>
std::string written_text(Write write)
{
    std::FILE* file = scratch_file();
    std::string text;
    {
        OutputBuffer output(file);
        write(output);
        output.flush();
    }
    text = read_all(file);
    std::fclose(file);
    return text;
}

// Windows has no /dev/full, no device files by those names, and cannot open
// a folder as a file: the cases that need them are skipped there by name.
#ifdef _WIN32
inline constexpr bool on_windows = true;
inline constexpr char null_device[] = "NUL";
#else
inline constexpr bool on_windows = false;
inline constexpr char null_device[] = "/dev/null";
#endif

// A fresh, empty folder for one test, removed again with the object.
class TempDir {
public:
    TempDir()
    {
        std::mt19937 generator(std::random_device{}());
        do {
            path_ = std::filesystem::temp_directory_path() /
                    ("bin2load-" + std::to_string(generator()));
        } while (!std::filesystem::create_directory(path_));
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() { std::filesystem::remove_all(path_); }

    // The path of `name` in the folder, spelled as the program is given it.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace test_support
