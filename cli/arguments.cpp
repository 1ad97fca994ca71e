/*
 * Turns command-line text into a word width, a start address or an input format, and recognises
 * the --from option in its two forms. Width and address share one prefix rule: skip_space_and_sign
 * consumes white space and an optional sign before any digit is read. The address's digits are
 * valued by hex_digit_value, so both cases of hex digit count.
 */
#include "cli/arguments.hpp"

#include <cstdint>
#include <string_view>

#include "loadfile/load_file_reader.hpp"

namespace bin2load {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips leading white space and an optional sign; true when the sign is minus.
bool skip_space_and_sign(const char*& text)
{
    while (is_space(*text)) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    return negative;
}

}  // namespace

std::optional<WordWidth> read_word_width(const char* text)
{
    const bool negative = skip_space_and_sign(text);
    if (*text < '0' || *text > '9') {
        return std::nullopt;
    }
    // Past 2^31 the number cannot be a width, so there is no need to read on.
    constexpr std::int64_t out_of_range = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > out_of_range) {
            return std::nullopt;
        }
    }
    // The sign is applied only now, so "-16" becomes -16 and is refused like any other value
    // outside 16, 32 and 64.
    switch (negative ? -magnitude : magnitude) {
    case 16:
        return WordWidth::Bits16;
    case 32:
        return WordWidth::Bits32;
    case 64:
        return WordWidth::Bits64;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> read_start_address(const char* text)
{
    const bool negative = skip_space_and_sign(text);
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
    }
    if (hex_digit_value(*text) < 0) {
        return std::nullopt;
    }
    std::uint32_t address = 0;
    // Each digit shifts the address four bits left and bits past 32 fall off, so "123456789"
    // yields 0x23456789.
    for (int digit = hex_digit_value(*text); digit >= 0; digit = hex_digit_value(*++text)) {
        address = (address << 4) | static_cast<std::uint32_t>(digit);
    }
    // Unsigned subtraction wraps, so "-1" yields 0xFFFFFFFF.
    return negative ? 0u - address : address;
}

std::optional<InputFormat> read_input_format(const char* text)
{
    const std::string_view name = text;
    if (name == "binary") {
        return InputFormat::Binary;
    }
    if (name == "elf") {
        return InputFormat::Elf;
    }
    if (name == "ihex") {
        return InputFormat::IntelHex;
    }
    if (name == "srec") {
        return InputFormat::SRecords;
    }
    return std::nullopt;
}

namespace {
constexpr std::string_view from_option = "--from";
}  // namespace

bool is_from_option(const char* argument)
{
    const std::string_view text = argument;
    // The character after the prefix must be '=' or absent, so "--fromage" is not this option.
    return text.substr(0, from_option.size()) == from_option &&
           (text.size() == from_option.size() || text[from_option.size()] == '=');
}

const char* format_joined_to(const char* from_option_text)
{
    const std::string_view text = from_option_text;
    // Meant for text that is_from_option accepted; "--from=" points just past '=' at an empty
    // name, which read_input_format refuses.
    return text.size() > from_option.size() ? from_option_text + from_option.size() + 1 : nullptr;
}

}  // namespace bin2load
