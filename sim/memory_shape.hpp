#pragma once

// Where a load file's bytes land in a simulator's memory, the one place that
// knows memories' shapes.
//
// A load file describes bytes at byte addresses: the record of word address
// A at a width of W bits holds the W/8 bytes from byte address A*W/8, as
// load2bin places them. A memory's element of E bytes takes the E bytes from
// its own byte address, in the byte order of the file's width: the first
// byte least significant for 16- and 32-bit files, most significant for
// 64-bit files. So a memory as wide as its file takes each record as its
// word, and any other takes the same bytes cut its own way. A memory may be
// one of `lanes` interleaved parts of the address space: element i of lane k
// holds the E bytes from the base's byte address plus (i * lanes + k) * E.

#include <cstddef>
#include <cstdint>

#include "loadfile/word_width.hpp"

namespace bin2load {

// A simulator's memory: `depth` elements of `element_bytes` bytes, element 0
// of lane 0 at the load-file word address `base`.
struct MemoryShape {
    unsigned element_bytes;
    std::uint64_t depth;
    std::uint32_t base;
    unsigned lane = 0;
    unsigned lanes = 1;
};

// The adapter's way to the memory's elements, `index` 0 being the lowest.
// An element's bytes go least significant first, whatever the simulator's
// own order.
class MemoryElements {
public:
    virtual ~MemoryElements() = default;
    // Sets the `count` elements from `index` on, whole, to `values`.
    virtual void store(std::uint64_t index, std::size_t count, const unsigned char* values) = 0;
    // Sets the bytes of element `index` whose `given` is not 0 to those of
    // `values`; the others keep their value, known or not.
    virtual void store_bytes(std::uint64_t index, const unsigned char* values,
                             const unsigned char* given) = 0;
    // Gives the `count` elements from `index` on: their values, and in
    // `unknown` a 1 for every bit that is unknown (x or z, never written);
    // the value's bit there may be anything.
    virtual void fetch(std::uint64_t index, std::size_t count, unsigned char* values,
                       unsigned char* unknown) = 0;
};

// A memory's shape seen from a load file of a given width, or from
// firmware, whose addresses are byte addresses: then the shape's base is
// the byte address of element 0 of lane 0, and an element takes its bytes
// in the firmware's byte order.
class ElementMap {
public:
    ElementMap(const MemoryShape& shape, WordWidth file_width);
    ElementMap(const MemoryShape& shape, bool big_endian_firmware);

    // The byte address of the memory's first byte, element 0 of lane 0.
    std::uint64_t first_byte() const { return first_byte_; }
    // The byte address past the last byte of the memory's last element.
    std::uint64_t end_byte() const;

    // Puts the `count` bytes from byte address `address` on into the
    // elements they fall in, whole elements together; bytes outside the
    // memory, or in other lanes, are passed over. Returns how many landed.
    std::uint64_t put(std::uint64_t address, const unsigned char* bytes, std::size_t count,
                      MemoryElements& elements) const;

    // Where byte address `address` is in a memory of one lane: its element
    // and its byte in the element's value, least significant 0. The address
    // lies in the memory.
    std::uint64_t element_of(std::uint64_t address) const;
    unsigned value_byte_of(std::uint64_t address) const;

private:
    MemoryShape shape_;
    std::uint64_t first_byte_;
    bool first_byte_most_significant_;
};

}  // namespace bin2load
