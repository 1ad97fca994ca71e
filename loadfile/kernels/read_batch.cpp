#include "loadfile/kernels/read_batch.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>

#include "loadfile/kernels/batch_loop.hpp"
#include "loadfile/record_format.hpp"

namespace bin2load {

namespace {

// `count` (4 or 8) bytes from `text` as a little-endian number, whatever the
// machine's byte order: one load.
template <unsigned count>
std::uint64_t load_little_endian(const char* text)
{
    using Number = std::conditional_t<count == 8, std::uint64_t, std::uint32_t>;
    Number number;
    std::memcpy(&number, text, sizeof number);
    if constexpr (std::endian::native == std::endian::big) {
        number = count == 8 ? __builtin_bswap64(number) : __builtin_bswap32(number);
    }
    return number;
}

// The bytes that eight hex digits, loaded as a little-endian number, spell
// in the order they are spelled, as a little-endian number: its lowest byte
// is the first two digits'. Right for 0-9 and A-F; anything else gives some
// bytes, which the check against the kernel's text refuses.
std::uint32_t hex_bytes(std::uint64_t digits)
{
    constexpr std::uint64_t low_nibbles = 0x0F0F0F0F0F0F0F0F;
    constexpr std::uint64_t ones = 0x0101010101010101;
    // Each byte its digit's value: letters have bit 6 set and need 9 more.
    std::uint64_t x = (digits & low_nibbles) + 9 * ((digits >> 6) & ones);
    // Pairs of digits into bytes, then the bytes side by side.
    x = ((x & 0x000F000F000F000F) << 4) | ((x >> 8) & 0x000F000F000F000F);
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(x | (x >> 16));
}

// Stores the four bytes of `number` at `out`, lowest first.
void store_little_endian(unsigned char* out, std::uint32_t number)
{
    if constexpr (std::endian::native == std::endian::big) {
        number = __builtin_bswap32(number);
    }
    std::memcpy(out, &number, sizeof number);
}

// The two words whose values are spelled at `value` and one line further,
// stored one after the other in the image's byte order: a 64-bit word's
// bytes as spelled, a 16- or 32-bit word's the other way round. Two 16-bit
// values share one register.
template <WordWidth width>
void decode_two_words(const char* value, std::size_t line_length, unsigned char* words)
{
    const char* next = value + line_length;
    if constexpr (width == WordWidth::Bits16) {
        const std::uint32_t both =
            hex_bytes(load_little_endian<4>(value) | load_little_endian<4>(next) << 32);
        store_little_endian(words, (both & 0x00FF00FF) << 8 | (both >> 8 & 0x00FF00FF));
    } else if constexpr (width == WordWidth::Bits32) {
        store_little_endian(words, __builtin_bswap32(hex_bytes(load_little_endian<8>(value))));
        store_little_endian(words + 4, __builtin_bswap32(hex_bytes(load_little_endian<8>(next))));
    } else {
        for (const char* digits : {value, next}) {
            store_little_endian(words, hex_bytes(load_little_endian<8>(digits)));
            store_little_endian(words + 4, hex_bytes(load_little_endian<8>(digits + 8)));
            words += 8;
        }
    }
}

// The length of each line of the batch from `first_address` at `width`:
// only the last digit differs within a batch, so its last address has as
// many digits as every other.
template <WordWidth width>
std::size_t batch_line_length(std::uint32_t first_address)
{
    return significant_hex_digits(first_address + batch_words - 1) + 3 + value_digits(width) + 1;
}

// Decodes each value where it must stand: the reference that a kernel's own
// decoder is tested against.
struct PortableStep {
    template <WordWidth width>
    static void decode_batch(unsigned char* words, const char* text, unsigned address_digits)
    {
        const std::size_t line_length = address_digits + 3 + value_digits(width) + 1;
        const char* value = text + address_digits + 3;
        for (std::size_t k = 0; k < batch_words; k += 2, value += 2 * line_length) {
            decode_two_words<width>(value, line_length, words + k * word_size(width));
        }
    }
};

template <WordWidth width>
BatchesRead read_all_batches(std::string_view text, std::uint32_t first_address,
                             std::size_t most_batches, unsigned char* words,
                             const BatchKernel& kernel)
{
    // The batches that fit in the text, their values decoded as they would stand.
    std::size_t batches = 0;
    std::size_t fitting_length = 0;
    for (std::uint32_t address = first_address; batches < most_batches;
         address = (address + batch_words) & word_address_mask(width)) {
        const std::size_t length = batch_words * batch_line_length<width>(address);
        if (text.size() - fitting_length < length) {
            break;
        }
        fitting_length += length;
        ++batches;
    }
    if (kernel.decode != nullptr) {
        kernel.decode(words, width, text.data(), first_address, batches);
    } else {
        decode_batches<PortableStep>(words, width, text.data(), first_address, batches);
    }
    // Written again by the kernel, and kept as far as the text is the same.
    static std::array<char, most_batches_read * batch_room + kernel_slack> expected;
    kernel.format(expected.data(), width, words, first_address, batches);
    BatchesRead read{0, 0};
    for (std::uint32_t address = first_address; read.batches < batches;
         address = (address + batch_words) & word_address_mask(width)) {
        const std::size_t length = batch_words * batch_line_length<width>(address);
        if (std::memcmp(expected.data() + read.length, text.data() + read.length, length) != 0) {
            break;
        }
        read.length += length;
        ++read.batches;
    }
    return read;
}

// One batch first: a file spelled otherwise (lower case, CR LF) is told
// after sixteen lines, before the work of decoding and writing many.
template <WordWidth width>
BatchesRead read_batches_of_width(std::string_view text, std::uint32_t first_address,
                                  std::size_t most_batches, unsigned char* words,
                                  const BatchKernel& kernel)
{
    const BatchesRead first = read_all_batches<width>(text, first_address, 1, words, kernel);
    if (first.batches == 0 || most_batches == 1) {
        return first;
    }
    const BatchesRead rest = read_all_batches<width>(
        text.substr(first.length), (first_address + batch_words) & word_address_mask(width),
        most_batches - 1, words + batch_words * word_size(width), kernel);
    return {first.batches + rest.batches, first.length + rest.length};
}

}  // namespace

BatchesRead read_batches(std::string_view text, WordWidth width, std::uint32_t first_address,
                         std::size_t most_batches, unsigned char* words, const BatchKernel& kernel)
{
    assert(first_address % batch_words == 0 && most_batches <= most_batches_read);
    return with_word_width(width, [&](auto constant) {
        return read_batches_of_width<decltype(constant)::value>(text, first_address, most_batches,
                                                                words, kernel);
    });
}

}  // namespace bin2load
