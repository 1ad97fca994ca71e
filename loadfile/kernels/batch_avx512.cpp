// The batch kernel for x86-64 with AVX-512 VBMI, chosen at run time. The
// value digits of sixteen words are made three instructions per 64 digits
// (gather the bytes, split them into nibbles, look the nibbles up); then each
// 64 bytes of text is one two-register byte permute of those digits, one
// masked permute that fills in the address digits, spaces and terminators,
// and one store. Reading back runs the other way: the digits are gathered
// from the text by the same kind of permute, then made bytes. Where each byte
// comes from depends only on the width and the number of address digits, so
// it is worked out once, at compile time.
#include "loadfile/kernels/batch.hpp"

#ifdef BIN2LOAD_KERNEL_AVX512

// GCC 12 takes the undefined first operand inside its own byte-permute
// intrinsics for an uninitialised variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "loadfile/kernels/batch_loop.hpp"
#include "loadfile/line_terminator.hpp"
#include "loadfile/record_format.hpp"

// BIN2LOAD_TARGET_AVX512: compiled for the instructions the kernel needs,
// whatever the rest of the program is compiled for.
#define BIN2LOAD_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace bin2load {

namespace {

constexpr std::size_t vector_size = 64;
constexpr unsigned most_address_digits = 8;
constexpr std::size_t most_chunks = (batch_room + vector_size - 1) / vector_size;

// The bytes that the text's fixed parts are taken from: the eight digits of
// the batch's first address, most significant first, then the sixteen
// possible last address digits, a space and the terminator.
constexpr std::size_t last_digits_at = 8;
constexpr std::size_t space_at = 24;
constexpr std::size_t terminator_at = 25;

// Where the bytes of one 64-byte chunk of text come from.
struct Chunk {
    alignas(vector_size) std::array<std::uint8_t, vector_size> from_digits;  // into two registers
    alignas(vector_size) std::array<std::uint8_t, vector_size> from_fixed;   // into the fixed bytes
    std::uint64_t fixed_mask;    // the bytes taken from the fixed ones
    std::size_t first_register;  // the first of the two digit registers
};

struct Layout {
    std::size_t line_length;
    std::size_t chunk_count;
    std::array<Chunk, most_chunks> chunks;
};

// Value digits are held 64 to a register: sixteen lines of 4, 8 or 16 digits
// fill one, two or four.
constexpr std::size_t lines_per_register(WordWidth width)
{
    return vector_size / value_digits(width);
}

constexpr Layout layout_of(WordWidth width, unsigned address_digits)
{
    const std::size_t digits = value_digits(width);
    const std::size_t line_length = address_digits + 3 + digits + 1;
    const std::size_t text_length = batch_words * line_length;
    Layout layout{};
    layout.line_length = line_length;
    layout.chunk_count = (text_length + vector_size - 1) / vector_size;
    const std::size_t per_register = lines_per_register(width);
    const std::size_t registers = batch_words / per_register;
    for (std::size_t c = 0; c < layout.chunk_count; ++c) {
        Chunk& chunk = layout.chunks[c];
        const std::size_t first_line = c * vector_size / line_length;
        // Each chunk spans at most two neighbouring registers.
        std::size_t first_register = first_line / per_register;
        if (first_register + 2 > registers) {
            first_register = registers >= 2 ? registers - 2 : 0;
        }
        chunk.first_register = first_register;
        for (std::size_t i = 0; i < vector_size; ++i) {
            const std::size_t at = c * vector_size + i;
            const std::size_t line = at / line_length;
            const std::size_t p = at % line_length;
            std::size_t fixed = terminator_at;  // also past the end of the text
            if (at < text_length && p + 1 < address_digits) {
                fixed = most_address_digits - address_digits + p;
            } else if (at < text_length && p + 1 == address_digits) {
                fixed = last_digits_at + line;
            } else if (at < text_length && p < address_digits + 3) {
                fixed = space_at;
            } else if (at < text_length && p < address_digits + 3 + digits) {
                const std::size_t digit = p - address_digits - 3;
                const std::size_t in_pair = (line / per_register - first_register) * vector_size +
                                            (line % per_register) * digits + digit;
                chunk.from_digits[i] = static_cast<std::uint8_t>(in_pair);
                continue;
            }
            chunk.from_fixed[i] = static_cast<std::uint8_t>(fixed);
            chunk.fixed_mask |= std::uint64_t{1} << i;
        }
    }
    return layout;
}

// A layout for every width and every count of address digits, indexed by
// width_index and the count less one.
template <typename Of>
constexpr auto every_layout(Of (*layout_of)(WordWidth, unsigned))
{
    std::array<std::array<Of, most_address_digits>, std::size(all_word_widths)> all{};
    for (WordWidth width : all_word_widths) {
        for (unsigned digits = 1; digits <= most_address_digits; ++digits) {
            all[width_index(width)][digits - 1] = layout_of(width, digits);
        }
    }
    return all;
}

constexpr auto layouts = every_layout(layout_of);

// For digit register t: which byte of the loaded image each 64-bit lane
// takes its four bytes from, most significant digit first. 16- and 32-bit
// words are little-endian, 64-bit ones in file order. Registers 0 and 1 read
// the image's first 64 bytes, 2 and 3 the next 64.
struct DigitSource {
    alignas(vector_size) std::array<std::array<std::uint8_t, vector_size>, 4> bytes;
};

constexpr DigitSource digit_source_of(WordWidth width)
{
    const std::size_t digits = value_digits(width);
    const std::size_t size = word_size(width);
    DigitSource source{};
    for (std::size_t t = 0; t < 4; ++t) {
        for (std::size_t lane = 0; lane < vector_size / 8; ++lane) {
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t digit = t * vector_size + lane * 8 + 2 * i;
                const std::size_t line = digit / digits % batch_words;
                const std::size_t byte_in_value = digit % digits / 2;  // 0: most significant
                const std::size_t byte_in_word =
                    width == WordWidth::Bits64 ? byte_in_value : size - 1 - byte_in_value;
                const std::size_t in_image = line * size + byte_in_word;
                source.bytes[t][lane * 8 + i] = static_cast<std::uint8_t>(in_image % vector_size);
            }
        }
    }
    return source;
}

constexpr std::array<DigitSource, std::size(all_word_widths)> digit_sources = {
    digit_source_of(WordWidth::Bits16), digit_source_of(WordWidth::Bits32),
    digit_source_of(WordWidth::Bits64)};

// The fixed bytes but for the address digits, filled in per batch.
alignas(vector_size) constexpr std::array<char, vector_size> fixed_bytes = {
    0,   0,   0,   0,   0,   0,   0,   0,   '0', '1', '2', '3', '4',
    '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F', ' ', line_terminator[0]};

BIN2LOAD_TARGET_AVX512 __m512i load(const void* bytes)
{
    return _mm512_loadu_si512(bytes);
}

// The 64 digits of the 32 bytes that `source` picks from `image`.
BIN2LOAD_TARGET_AVX512 __m512i hex_digits_of(__m512i image,
                                             const std::array<std::uint8_t, 64>& source)
{
    // Per 64-bit lane: bits 4 and 0 of byte 0, 12 and 8 of byte 1, and so on.
    const __m512i nibble_shifts = _mm512_set1_epi64(0x181C1014080C0004);
    const __m512i hex = _mm512_broadcast_i32x4(_mm_setr_epi8(
        '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'));
    const __m512i bytes = _mm512_permutexvar_epi8(load(source.data()), image);
    const __m512i nibbles = _mm512_multishift_epi64_epi8(nibble_shifts, bytes);
    return _mm512_permutexvar_epi8(nibbles, hex);  // reads the low six bits: four copies of hex
}

struct Avx512Step {
    template <WordWidth width>
    BIN2LOAD_TARGET_AVX512 static char* format_batch(char* out, const unsigned char* words,
                                                     std::uint32_t first_address);
    template <WordWidth width>
    BIN2LOAD_TARGET_AVX512 static void decode_batch(unsigned char* words, const char* text,
                                                    unsigned address_digits);
};

template <WordWidth width>
BIN2LOAD_TARGET_AVX512 char* Avx512Step::format_batch(char* out, const unsigned char* words,
                                                      std::uint32_t first_address)
{
    const DigitSource& source = digit_sources[width_index(width)];
    __m512i digits[4];
    // Sixteen 16-bit words are only 32 bytes: the rest may lie past the block.
    const __m512i first_half =
        width == WordWidth::Bits16 ? _mm512_maskz_loadu_epi8(0xFFFFFFFF, words) : load(words);
    digits[0] = hex_digits_of(first_half, source.bytes[0]);
    digits[1] = width == WordWidth::Bits16 ? digits[0] : hex_digits_of(first_half, source.bytes[1]);
    if constexpr (width == WordWidth::Bits64) {
        const __m512i second_half = load(words + vector_size);
        digits[2] = hex_digits_of(second_half, source.bytes[2]);
        digits[3] = hex_digits_of(second_half, source.bytes[3]);
    }

    const unsigned address_digits = significant_hex_digits(first_address);
    const Layout& layout = layouts[width_index(width)][address_digits - 1];
    const __m512i fixed = _mm512_mask_set1_epi64(load(fixed_bytes.data()), 1,
                                                 static_cast<long long>(hex_digits(first_address)));
    for (std::size_t c = 0; c < layout.chunk_count; ++c) {
        const Chunk& chunk = layout.chunks[c];
        // Sixteen 16-bit values fill one register: a one-register permute
        // costs a third of a two-register one.
        __m512i text = width == WordWidth::Bits16
                           ? _mm512_permutexvar_epi8(load(chunk.from_digits.data()), digits[0])
                           : _mm512_permutex2var_epi8(digits[chunk.first_register],
                                                      load(chunk.from_digits.data()),
                                                      digits[chunk.first_register + 1]);
        text = _mm512_mask_permutexvar_epi8(text, chunk.fixed_mask, load(chunk.from_fixed.data()),
                                            fixed);
        _mm512_storeu_si512(out + c * vector_size, text);
    }
    return out + batch_words * layout.line_length;
}

// The shared loop, flattened into a function compiled for the kernel's
// instructions: only there can the step be inlined rather than called once a
// batch, which costs a tenth of the speed.
[[gnu::flatten]] BIN2LOAD_TARGET_AVX512 char* format_batches_avx512(char* out, WordWidth width,
                                                                    const unsigned char* words,
                                                                    std::uint32_t first_address,
                                                                    std::size_t batches)
{
    return format_batches<Avx512Step>(out, width, words, first_address, batches);
}

// Reading back: the value digits of a batch are gathered from its text with
// at most two two-register permutes per 64 digits, in the order that puts
// each word's bytes where the image has them; one permute makes them
// nibbles and one multiply-add pairs the nibbles into bytes.

// Where the 64 digits of one register come from: at most two pairs of
// neighbouring 64-byte chunks of the batch's text.
struct DigitGather {
    struct FromPair {
        alignas(vector_size) std::array<std::uint8_t, vector_size> from_text;  // into the pair
        std::uint64_t mask;       // the digits this pair gives
        std::size_t first_chunk;  // the first of the pair's two chunks
    };
    std::array<FromPair, 2> pairs;
    std::size_t pair_count;
};

struct ReadLayout {
    std::size_t chunk_count;
    std::uint64_t last_chunk_mask;  // the last chunk's bytes that are the batch's
    std::array<DigitGather, 4> registers;
};

constexpr ReadLayout read_layout_of(WordWidth width, unsigned address_digits)
{
    const std::size_t size = word_size(width);
    const std::size_t line_length = address_digits + 3 + value_digits(width) + 1;
    const std::size_t text_length = batch_words * line_length;
    ReadLayout layout{};
    layout.chunk_count = (text_length + vector_size - 1) / vector_size;
    const std::size_t in_last_chunk = text_length - (layout.chunk_count - 1) * vector_size;
    layout.last_chunk_mask =
        in_last_chunk == vector_size ? ~std::uint64_t{0} : (std::uint64_t{1} << in_last_chunk) - 1;
    // Digit 2j of a register is the high nibble of the image's byte j, 2j + 1
    // its low nibble: 16- and 32-bit words little-endian, 64-bit ones in
    // file order.
    auto text_at = [&](std::size_t r, std::size_t digit) {
        const std::size_t in_image = r * vector_size / 2 + digit / 2;
        const std::size_t line = in_image / size;
        const std::size_t byte_in_word = in_image % size;
        const std::size_t byte_in_value =
            width == WordWidth::Bits64 ? byte_in_word : size - 1 - byte_in_word;
        return line * line_length + address_digits + 3 + 2 * byte_in_value + digit % 2;
    };
    for (std::size_t r = 0; r < value_digits(width) / 4; ++r) {
        DigitGather& gather = layout.registers[r];
        std::size_t first_chunk = most_chunks;
        for (std::size_t digit = 0; digit < vector_size; ++digit) {
            first_chunk = std::min(first_chunk, text_at(r, digit) / vector_size);
        }
        for (std::size_t digit = 0; digit < vector_size; ++digit) {
            const std::size_t at = text_at(r, digit);
            const std::size_t pair = (at / vector_size - first_chunk) / 2;
            if (pair >= gather.pairs.size()) {
                throw "a register's digits span more than four chunks";
            }
            gather.pair_count = std::max(gather.pair_count, pair + 1);
            gather.pairs[pair].first_chunk = first_chunk + 2 * pair;
            gather.pairs[pair].from_text[digit] =
                static_cast<std::uint8_t>(at - (first_chunk + 2 * pair) * vector_size);
            gather.pairs[pair].mask |= std::uint64_t{1} << digit;
        }
    }
    return layout;
}

constexpr auto read_layouts = every_layout(read_layout_of);

// The value of each hex digit, looked up by its low six bits: '0' to '9' are
// 0x30 to 0x39 there, 'A' to 'F' 0x01 to 0x06.
alignas(vector_size) constexpr std::array<std::uint8_t, vector_size> nibble_values = [] {
    std::array<std::uint8_t, vector_size> values{};
    for (std::uint8_t k = 0; k < 10; ++k) {
        values[0x30 + k] = k;
    }
    for (std::uint8_t k = 0; k < 6; ++k) {
        values[0x01 + k] = static_cast<std::uint8_t>(10 + k);
    }
    return values;
}();

// Chunk `c` of a batch's text; past the text's last byte, zeros.
BIN2LOAD_TARGET_AVX512 __m512i text_chunk(const char* text, const ReadLayout& layout, std::size_t c)
{
    const std::size_t last = layout.chunk_count - 1;
    if (c < last) {
        return load(text + c * vector_size);
    }
    if (c == last) {
        return _mm512_maskz_loadu_epi8(layout.last_chunk_mask, text + c * vector_size);
    }
    return _mm512_setzero_si512();
}

// Where each digit comes from is known at compile time here, so that each
// chunk is loaded where it is used, with no array of them in memory.
template <WordWidth width, unsigned address_digits>
BIN2LOAD_TARGET_AVX512 void decode_with_layout(unsigned char* words, const char* text)
{
    constexpr const ReadLayout& layout = read_layouts[width_index(width)][address_digits - 1];
    const __m512i values = load(nibble_values.data());
    const __m512i high_then_low = _mm512_set1_epi16(0x0110);
    for (std::size_t r = 0; r < value_digits(width) / 4; ++r) {
        const DigitGather& gather = layout.registers[r];
        __m512i digits = _mm512_setzero_si512();
        for (std::size_t p = 0; p < gather.pair_count; ++p) {
            const auto& pair = gather.pairs[p];
            digits = _mm512_mask_mov_epi8(
                digits, pair.mask,
                _mm512_permutex2var_epi8(text_chunk(text, layout, pair.first_chunk),
                                         load(pair.from_text.data()),
                                         text_chunk(text, layout, pair.first_chunk + 1)));
        }
        const __m512i nibbles = _mm512_permutexvar_epi8(digits, values);
        const __m512i bytes = _mm512_maddubs_epi16(nibbles, high_then_low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + r * vector_size / 2),
                            _mm512_cvtepi16_epi8(bytes));
    }
}

// Decodes with the layout of the batch's address length, chosen here.
template <WordWidth width, unsigned... counts>
BIN2LOAD_TARGET_AVX512 void decode_batch_of(unsigned address_digits, unsigned char* words,
                                            const char* text,
                                            std::integer_sequence<unsigned, counts...>)
{
    ((address_digits == counts + 1 ? decode_with_layout<width, counts + 1>(words, text) : void()),
     ...);
}

template <WordWidth width>
BIN2LOAD_TARGET_AVX512 void Avx512Step::decode_batch(unsigned char* words, const char* text,
                                                     unsigned address_digits)
{
    decode_batch_of<width>(address_digits, words, text,
                           std::make_integer_sequence<unsigned, most_address_digits>{});
}

// As for format_batches_avx512.
[[gnu::flatten]] BIN2LOAD_TARGET_AVX512 void
decode_batches_avx512(unsigned char* words, WordWidth width, const char* text,
                      std::uint32_t first_address, std::size_t batches)
{
    decode_batches<Avx512Step>(words, width, text, first_address, batches);
}

bool runs_here()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

}  // namespace

extern const BatchKernel avx512_batch_kernel{"avx512vbmi", runs_here, format_batches_avx512,
                                             decode_batches_avx512};

}  // namespace bin2load

#endif
