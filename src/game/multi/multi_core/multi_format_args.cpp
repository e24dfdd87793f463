#include <cstring>

#include "game/interface/localization/localization.h"
#include "game/multi/multi_core/multi_codecs.h"
#include "game/multi/multi_core/multi_packet.h"
#include "lib/jolib/util/strings/wide_string.h"

namespace {

// One conversion of a format: where it starts ('%'), where it ends (one
// past the conversion character) and its conversion character.
struct conversion {
    const char16_t* start;
    const char16_t* end;
    char16_t type;
};

// The next conversion at or after `at`, or false at the end of the text.
// Digits and '.' are skipped, then one optional 'l'.
bool next_conversion(const char16_t* at, conversion* out)
{
    for (; *at != 0; ++at) {
        if (*at != u'%') {
            continue;
        }
        const char16_t* c = at + 1;
        while ((*c >= u'0' && *c <= u'9') || *c == u'.') {
            ++c;
        }
        if (*c == u'l') {
            ++c;
        }
        if (*c == 0) {
            return false;
        }
        *out = {at, c + 1, *c};
        return true;
    }
    return false;
}

// The argument kind a conversion character consumes; -1 for none.
int32_t conversion_kind(char16_t type)
{
    switch (type) {
        case u'd':
        case u'i':
        case u'D':
        case u'I':
            return MULTI_FORMAT_INT;
        case u'f':
        case u'F':
            return MULTI_FORMAT_DOUBLE;
        case u's':
        case u'S':
            return MULTI_FORMAT_TEXT;
        default:
            return -1;
    }
}

// Longest literal text one argument can carry: a whole message of 16-bit
// characters.
constexpr uint32_t TEXT_ARG_CHARS = MULTI_PACKET_STORAGE / 2;

struct format_arg {
    int32_t kind = -1;  // -1: absent
    int32_t integer = 0;
    double real = 0.0;
    const char16_t* text = nullptr;  // kind 2: a localized string
    char16_t literal[TEXT_ARG_CHARS] = {};
};

// Appends `text` to the output at `*used`, keeping the terminator inside
// the capacity.
void append(char16_t* out, uint32_t capacity, uint32_t* used, const char16_t* text, uint32_t length)
{
    for (uint32_t i = 0; i < length && *used + 1 < capacity; ++i) {
        out[(*used)++] = text[i];
    }
    out[*used] = 0;
}

}  // namespace

void multi_write_format_args(const char16_t* format, va_list args, multi_packet* packet)
{
    bitstream* const s = &packet->stream;
    if (bitstream_free_bytes(s) < 1) {
        return;
    }
    const uint8_t zero = 0;
    uint8_t* const count = bitstream_write_bytes(s, &zero, 1);
    if (format == nullptr) {
        return;
    }
    va_list list;
    va_copy(list, args);
    conversion c;
    for (const char16_t* at = format; next_conversion(at, &c); at = c.end) {
        const int32_t wanted = conversion_kind(c.type);
        if (wanted < 0) {
            continue;
        }
        uint8_t kind = static_cast<uint8_t>(wanted);
        if (wanted == MULTI_FORMAT_INT) {
            const int32_t value = va_arg(list, int32_t);
            if (bitstream_free_bits(s) >= 3) {
                bitstream_write_bits(s, &kind, 3);
            }
            if (bitstream_free_bytes(s) >= 4) {
                bitstream_write_bytes(s, &value, 4);
            }
        } else if (wanted == MULTI_FORMAT_DOUBLE) {
            const double value = va_arg(list, double);
            if (bitstream_free_bits(s) >= 3) {
                bitstream_write_bits(s, &kind, 3);
            }
            if (bitstream_free_bytes(s) >= 8) {
                bitstream_write_bytes(s, &value, 8);
            }
        } else {
            const char16_t* const text = va_arg(list, const char16_t*);
            const uint32_t crc = text != nullptr ? localization_get_crc_of_string(text) : 0;
            kind = crc != 0 ? MULTI_FORMAT_LOCALIZED : MULTI_FORMAT_TEXT;
            if (bitstream_free_bits(s) >= 3) {
                bitstream_write_bits(s, &kind, 3);
            }
            if (kind == MULTI_FORMAT_LOCALIZED) {
                if (bitstream_free_bytes(s) >= 4) {
                    bitstream_write_bytes(s, &crc, 4);
                }
            } else {
                multi_write_wstring(packet, text);
            }
        }
        ++*count;
    }
    va_end(list);
}

void multi_read_format_args(char16_t* out, uint32_t capacity, const char16_t* format, multi_packet* packet)
{
    if (out == nullptr || capacity == 0) {
        return;
    }
    out[0] = 0;
    bitstream* const s = &packet->stream;
    uint8_t count = 0;
    bitstream_read_bytes(s, &count, 1);

    // Every announced argument is read, so that the cursor ends behind them;
    // only the first five are kept. A kind this reader does not know has no
    // known size: reading stops there.
    format_arg args[MULTI_FORMAT_MAX_ARGS];
    format_arg scratch;
    for (uint32_t i = 0; i < count; ++i) {
        format_arg& arg = i < MULTI_FORMAT_MAX_ARGS ? args[i] : scratch;
        uint8_t kind = 0;
        if (bitstream_remaining_bits(s) >= 3) {
            bitstream_read_bits(s, &kind, 3);
        }
        arg.kind = kind;
        if (kind == MULTI_FORMAT_INT) {
            bitstream_read_bytes(s, &arg.integer, 4);
        } else if (kind == MULTI_FORMAT_DOUBLE) {
            bitstream_read_bytes(s, &arg.real, 8);
        } else if (kind == MULTI_FORMAT_LOCALIZED) {
            uint32_t crc = 0;
            bitstream_read_bytes(s, &crc, 4);
            arg.text = localization_lookup_crc_or_error(crc);
        } else if (kind == MULTI_FORMAT_TEXT) {
            multi_read_wstring(packet, arg.literal, TEXT_ARG_CHARS);
            arg.text = arg.literal;
        } else {
            arg.kind = -1;
            break;
        }
    }

    if (format == nullptr) {
        return;
    }
    uint32_t used = 0;
    uint32_t next_arg = 0;
    const char16_t* at = format;
    conversion c;
    while (next_conversion(at, &c)) {
        append(out, capacity, &used, at, static_cast<uint32_t>(c.start - at));
        at = c.end;
        const int32_t wanted = conversion_kind(c.type);
        if (wanted < 0) {
            // No argument: "%%" prints one '%', anything else is kept as
            // written rather than handed to the formatter without its value.
            if (c.type == u'%' && c.end == c.start + 2) {
                append(out, capacity, &used, u"%", 1);
            } else {
                append(out, capacity, &used, c.start, static_cast<uint32_t>(c.end - c.start));
            }
            continue;
        }
        const format_arg* const arg = next_arg < MULTI_FORMAT_MAX_ARGS ? &args[next_arg] : nullptr;
        ++next_arg;
        // The conversion rebuilt from its width and precision only (no 'l',
        // a fixed conversion character), so its argument type is certain.
        char16_t spec[40];
        uint32_t n = 0;
        for (const char16_t* p = c.start; p < c.end - 1 && n < 36; ++p) {
            if (*p != u'l') {
                spec[n++] = *p;
            }
        }
        char16_t piece[TEXT_ARG_CHARS + 64];
        piece[0] = 0;
        if (wanted == MULTI_FORMAT_INT) {
            spec[n++] = u'd';
            spec[n] = 0;
            const int32_t value = arg != nullptr && arg->kind == MULTI_FORMAT_INT ? arg->integer : 0;
            safe_swprintf(piece, sizeof(piece) / sizeof(piece[0]), spec, value);
        } else if (wanted == MULTI_FORMAT_DOUBLE) {
            spec[n++] = u'f';
            spec[n] = 0;
            const double value = arg != nullptr && arg->kind == MULTI_FORMAT_DOUBLE ? arg->real : 0.0;
            safe_swprintf(piece, sizeof(piece) / sizeof(piece[0]), spec, value);
        } else {
            spec[n++] = u's';
            spec[n] = 0;
            const bool is_text =
                arg != nullptr && (arg->kind == MULTI_FORMAT_LOCALIZED || arg->kind == MULTI_FORMAT_TEXT);
            safe_swprintf(piece, sizeof(piece) / sizeof(piece[0]), spec, is_text ? arg->text : u"");
        }
        uint32_t length = 0;
        while (piece[length] != 0) {
            ++length;
        }
        append(out, capacity, &used, piece, length);
    }
    uint32_t rest = 0;
    while (at[rest] != 0) {
        ++rest;
    }
    append(out, capacity, &used, at, rest);
}
