// Hex digits decoded sixteen at a time: each character classified as a
// digit or a letter (either case) by signed compares, which also refuse
// every byte from 0x80 on; its value taken; each pair made a byte in a
// 16-bit lane, summed there for the checksum, and packed.
#include "loadfile/inputs/hex_digits_sse2.hpp"

#ifdef BIN2LOAD_HEX_SSE2

#include <emmintrin.h>

#include <cstddef>

namespace bin2load {

namespace {

constexpr std::size_t chars_per_step = 16;

__m128i in_range(__m128i chars, char first, char last)
{
    return _mm_and_si128(_mm_cmpgt_epi8(chars, _mm_set1_epi8(static_cast<char>(first - 1))),
                         _mm_cmplt_epi8(chars, _mm_set1_epi8(static_cast<char>(last + 1))));
}

// The sixteen characters at `chars`, classified, made eight bytes, stored at
// `bytes` and their lanes returned for the checksum.
__m128i decode_step(const char* chars_at, unsigned char* bytes, __m128i& digits_seen)
{
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars_at));
    const __m128i folded = _mm_or_si128(chars, _mm_set1_epi8(0x20));  // letters in lower case
    const __m128i digit = in_range(chars, '0', '9');
    const __m128i letter = in_range(folded, 'a', 'f');
    digits_seen = _mm_and_si128(digits_seen, _mm_or_si128(digit, letter));
    const __m128i values =
        _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(chars, _mm_set1_epi8('0'))),
                     _mm_and_si128(letter, _mm_sub_epi8(folded, _mm_set1_epi8('a' - 10))));
    // The first digit of a pair in the low byte of its lane, the second in the high.
    const __m128i pairs =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00FF)), 4),
                     _mm_srli_epi16(values, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(pairs, pairs));
    return pairs;
}

}  // namespace

DecodedHex decode_hex_sse2(std::string_view text, unsigned char* bytes)
{
    // An odd number of characters, or too few for one step: the rare and
    // the short, left to the portable decoder.
    if (text.size() < chars_per_step || text.size() % 2 != 0) {
        return decode_hex_portable(text, bytes);
    }
    // As in the portable decoder, a character that is no digit is gathered
    // over the whole text and looked at once.
    __m128i digits_seen = _mm_set1_epi8(-1);
    __m128i lane_sums = _mm_setzero_si128();  // a line holds too few bytes to overflow a lane
    std::size_t done = 0;
    for (; done + chars_per_step <= text.size(); done += chars_per_step) {
        lane_sums = _mm_add_epi16(lane_sums,
                                  decode_step(text.data() + done, bytes + done / 2, digits_seen));
    }
    // The last characters, by a step that ends with the text: its first
    // lanes, decoded already, are written again alike but not summed again.
    if (done < text.size()) {
        const std::size_t from = text.size() - chars_per_step;
        const __m128i pairs = decode_step(text.data() + from, bytes + from / 2, digits_seen);
        const auto last_summed = static_cast<short>((done - from) / 2 - 1);
        const __m128i lane_index = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i new_lanes = _mm_cmpgt_epi16(lane_index, _mm_set1_epi16(last_summed));
        lane_sums = _mm_add_epi16(lane_sums, _mm_and_si128(pairs, new_lanes));
    }
    // Only the sum modulo 256 counts, so only each lane's low byte: added
    // up eight to a half by the sum of absolute differences from zero.
    const __m128i halves =
        _mm_sad_epu8(_mm_and_si128(lane_sums, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
    const auto total = static_cast<unsigned char>(_mm_cvtsi128_si32(halves) +
                                                  _mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    if (_mm_movemask_epi8(digits_seen) != 0xFFFF) {
        return {LineProblem::NotHexDigit, total};
    }
    return {LineProblem::None, total};
}

}  // namespace bin2load

#endif
