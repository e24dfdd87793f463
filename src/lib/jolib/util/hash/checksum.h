// 32-bit name checksums: the reflected CRC-32 step (polynomial 0xEDB88320)
// with no inversion before or after, so that the result of one checksum can
// be passed as the start of the next to continue it ("ab" then "c" gives the
// value of "abc"). Names are looked up by these values instead of by string
// compare. Pure functions: any thread, and usable in constant expressions, so
// keys of fixed names can be computed at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace checksum_detail {

struct crc_table {
    uint32_t entry[256];
};

constexpr crc_table make_crc_table()
{
    crc_table t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        t.entry[i] = c;
    }
    return t;
}

inline constexpr crc_table kCrcTable = make_crc_table();
static_assert(kCrcTable.entry[1] == 0x77073096u && kCrcTable.entry[255] == 0x2D02EF8Du);

constexpr uint32_t step(uint32_t crc, uint8_t byte)
{
    return (crc >> 8) ^ kCrcTable.entry[(crc ^ byte) & 0xFF];
}

// Case folding of the default ("C") locale: only 'A' to 'Z' change. Done by
// hand rather than through tolower so that a locale set by anyone else can
// never change a key.
constexpr uint8_t fold(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c;
}

// Stops at the terminator or after max_len characters (unsigned, so
// 0xFFFFFFFF never limits). The 16-bit forms feed the low byte of each unit
// and stop at the first unit whose low byte is zero.
template <typename Char>
constexpr uint32_t string_crc(const Char* name, uint32_t start, uint32_t max_len, bool ignore_case)
{
    if (!name) {
        return 0;
    }
    uint32_t crc = start;
    for (uint32_t i = 0; i < max_len; ++i) {
        const uint8_t byte = uint8_t(name[i] & 0xFF);
        if (byte == 0) {
            break;
        }
        crc = step(crc, ignore_case ? fold(byte) : byte);
    }
    return crc;
}

}  // namespace checksum_detail

constexpr uint32_t CHECKSUM_WHOLE_STRING = 0xFFFFFFFFu;

// The case-insensitive checksum of a name, the key type of the name tables.
// 0 stands for no name (also the checksum of "" and of null with start 0).
struct checksum_stri {
    uint32_t value = 0;

    constexpr checksum_stri() = default;
    constexpr checksum_stri(const char* name, uint32_t start = 0, uint32_t max_len = CHECKSUM_WHOLE_STRING)
        : value(checksum_detail::string_crc(name, start, max_len, true))
    {
    }
    friend constexpr bool operator==(checksum_stri a, checksum_stri b) = default;
};

// The case-sensitive checksum of a name.
struct checksum_str {
    uint32_t value = 0;

    constexpr checksum_str() = default;
    constexpr checksum_str(const char* name, uint32_t start = 0, uint32_t max_len = CHECKSUM_WHOLE_STRING)
        : value(checksum_detail::string_crc(name, start, max_len, false))
    {
    }
    friend constexpr bool operator==(checksum_str a, checksum_str b) = default;
};

// Sets the "no name" value.
constexpr void checksum_stri_init(checksum_stri* out)
{
    out->value = 0;
}

// 16-bit names (the engine's wide text): the low byte of each unit enters the
// checksum, folded to lower case in the first form.
constexpr void checksum_stri_wide(checksum_stri* out, const char16_t* name, uint32_t start = 0,
                                  uint32_t max_len = CHECKSUM_WHOLE_STRING)
{
    out->value = checksum_detail::string_crc(name, start, max_len, true);
}
constexpr void checksum_str_wide(checksum_str* out, const char16_t* name, uint32_t start = 0,
                                 uint32_t max_len = CHECKSUM_WHOLE_STRING)
{
    out->value = checksum_detail::string_crc(name, start, max_len, false);
}

// Whole-string checksums returned as values (null gives 0).
constexpr uint32_t checksum_stri_value(const char* name, uint32_t start = 0)
{
    return checksum_detail::string_crc(name, start, CHECKSUM_WHOLE_STRING, true);
}
constexpr uint32_t checksum_str_value(const char* name, uint32_t start = 0)
{
    return checksum_detail::string_crc(name, start, CHECKSUM_WHOLE_STRING, false);
}

// Checksum of len raw bytes (null data gives 0).
uint32_t checksum_data(const void* data, size_t len, uint32_t start = 0);

// Stores the checksum of len raw bytes in *out; len <= 0 or null data stores 0.
void checksum_buffer_to(uint32_t* out, const void* data, int32_t len, uint32_t start = 0);
