// Byte order and alignment: values of fixed width at any address, and
// rounding up to a step.
//
// The engine's files are little-endian; the co-op datagram framing is
// big-endian. These read and write byte by byte, so the address needs no
// alignment and the host's byte order does not matter (compilers turn each
// into one load or store). Any thread.
#pragma once

#include <bit>
#include <cstdint>

inline uint16_t get_le16(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline uint32_t get_le32(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

inline uint64_t get_le64(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return uint64_t{get_le32(b)} | (uint64_t{get_le32(b + 4)} << 32);
}

inline float get_le_f32(const void* at)
{
    return std::bit_cast<float>(get_le32(at));
}

inline void put_le16(void* at, uint16_t value)
{
    auto* b = static_cast<uint8_t*>(at);
    b[0] = static_cast<uint8_t>(value);
    b[1] = static_cast<uint8_t>(value >> 8);
}

inline void put_le32(void* at, uint32_t value)
{
    auto* b = static_cast<uint8_t*>(at);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline void put_le64(void* at, uint64_t value)
{
    auto* b = static_cast<uint8_t*>(at);
    put_le32(b, static_cast<uint32_t>(value));
    put_le32(b + 4, static_cast<uint32_t>(value >> 32));
}

inline void put_le_f32(void* at, float value)
{
    put_le32(at, std::bit_cast<uint32_t>(value));
}

inline uint16_t get_be16(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

inline void put_be16(void* at, uint16_t value)
{
    auto* b = static_cast<uint8_t*>(at);
    b[0] = static_cast<uint8_t>(value >> 8);
    b[1] = static_cast<uint8_t>(value);
}

inline uint32_t get_be32(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return (uint32_t{get_be16(b)} << 16) | get_be16(b + 2);
}

inline void put_be32(void* at, uint32_t value)
{
    auto* b = static_cast<uint8_t*>(at);
    put_be16(b, static_cast<uint16_t>(value >> 16));
    put_be16(b + 2, static_cast<uint16_t>(value));
}

// ---- rounding ----

// What `value` lacks to the next multiple of `step`, for any step; 0 for
// steps 0 and 1.
constexpr uint64_t padding_to(uint64_t value, uint64_t step)
{
    if (step <= 1) {
        return 0;
    }
    // Powers of two (nearly every alignment) skip the division: pools call
    // this on every allocation.
    const uint64_t rest = (step & (step - 1)) == 0 ? (value & (step - 1)) : value % step;
    return rest == 0 ? 0 : step - rest;
}

// `value` raised to the next multiple of `step`, for any step; steps 0 and 1
// leave it as it is. Adds only what is missing, so a value that already is
// a multiple never overflows.
constexpr uint64_t round_up(uint64_t value, uint64_t step)
{
    return value + padding_to(value, step);
}

// `value` raised to the next multiple of `alignment`, a power of two.
constexpr uint64_t align_up(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// How many steps of `step` bytes hold `value` bytes (the last one partly).
constexpr uint64_t steps_to_hold(uint64_t value, uint64_t step)
{
    return value / step + (value % step != 0 ? 1 : 0);
}
