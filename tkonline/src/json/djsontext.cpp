#include "tkonline/json/djsontext.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "tkonline/core/dassert.h"
#include "tkonline/text/dtextpieces.h"

namespace tk::utilities {

using core::DResult;

// ---- word-at-a-time scanning ----

namespace {

// Strings are scanned eight bytes at a time for the few bytes that end a
// plain run. Each mask below has the high bit of every matching byte set.
// Its lowest set bit is always the first match (a borrow only runs from a
// match towards the higher bytes); bytes after that may be flagged falsely.
constexpr uint64_t kWordOnes = 0x0101010101010101ull;
constexpr uint64_t kWordHighBits = 0x8080808080808080ull;

uint64_t LoadWord(const char* at)
{
    uint64_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}

uint64_t BytesEqualTo(uint64_t bytes, unsigned char c)
{
    const uint64_t x = bytes ^ (kWordOnes * c);
    return (x - kWordOnes) & ~x & kWordHighBits;
}

uint64_t BytesBelowSpace(uint64_t bytes)
{
    return (bytes - kWordOnes * 0x20) & ~bytes & kWordHighBits;
}

}  // namespace

// ---- writer ----

namespace {

constexpr const char* kTextHeader = "tkonline/include/json/djsontext.h";

DString Failed()
{
    return DString();
}

// A string with storage and room for `capacity` characters, empty.
DString Room(uint64_t capacity)
{
    DString out("", 0);
    if (out.IsValid() && capacity > 1 && capacity < UINT32_MAX) {
        out.Reserve(static_cast<uint32_t>(capacity));
    }
    return out;
}

// Every writer below appends to one growing text: nothing is built apart and
// copied in, and a failure anywhere fails the whole text.

bool AppendNumber(DString& out, const DJSONValue& value)
{
    const double x = value.AsDouble();
    if (!std::isfinite(x)) {
        // No JSON number spells a non-finite value; "null" keeps the
        // surrounding document readable.
        return out.Append("null", 4).IsSuccess();
    }
    if (x < 0 && out.Append('-').IsFailure()) {
        return false;
    }
    return AppendFixedPoint(out, std::fabs(x), value.Decimals(), true).IsSuccess();
}

bool AppendInteger(DString& out, uint64_t magnitude, bool negative)
{
    char digits[24];
    uint32_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) {
        digits[--n] = '-';
    }
    return out.Append(digits + n, static_cast<uint32_t>(sizeof digits - n)).IsSuccess();
}

// The escape of one byte, or 0 for a byte written as it is.
uint32_t EscapeOf(unsigned char c, char (&piece)[6])
{
    static const char kHex[] = "0123456789ABCDEF";
    piece[0] = '\\';
    switch (c) {
        case 0x08:
            piece[1] = 'b';
            return 2;
        case 0x09:
            piece[1] = 't';
            return 2;
        case 0x0A:
            piece[1] = 'n';
            return 2;
        case 0x0C:
            piece[1] = 'f';
            return 2;
        case 0x0D:
            piece[1] = 'r';
            return 2;
        case '"':
        case '/':
        case '\\':
            piece[1] = static_cast<char>(c);
            return 2;
        default:
            if (c < 0x20) {
                piece[1] = 'u';
                piece[2] = '0';
                piece[3] = '0';
                piece[4] = kHex[c >> 4];
                piece[5] = kHex[c & 0xF];
                return 6;
            }
            return 0;
    }
}

bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '/' || c == '\\';
}

// The first byte from `pos` that needs an escape (a zero byte among them),
// or `length`.
uint32_t EscapeRunEnd(const char* text, uint32_t pos, uint32_t length)
{
    while (length - pos >= 8) {
        const uint64_t bytes = LoadWord(text + pos);
        const uint64_t flagged =
            BytesBelowSpace(bytes) | BytesEqualTo(bytes, '"') | BytesEqualTo(bytes, '/') | BytesEqualTo(bytes, '\\');
        if (flagged != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return pos + static_cast<uint32_t>(std::countr_zero(flagged)) / 8;
            }
            break;
        }
        pos += 8;
    }
    while (pos < length && !NeedsEscape(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    return pos;
}

// Appends the escaped text up to `length` bytes or its first zero byte,
// whichever comes first (the escaped form of a text ends at a zero byte).
// Runs of bytes that need no escape are appended whole.
bool AppendEscaped(DString& out, const char* text, uint32_t length)
{
    uint32_t run = 0;
    for (uint32_t i = EscapeRunEnd(text, 0, length); i < length; i = EscapeRunEnd(text, i + 1, length)) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (i > run && out.Append(text + run, i - run).IsFailure()) {
            return false;
        }
        if (c == 0) {
            return true;
        }
        char piece[6];
        if (out.Append(piece, EscapeOf(c, piece)).IsFailure()) {
            return false;
        }
        run = i + 1;
    }
    return length == run || out.Append(text + run, length - run).IsSuccess();
}

// 16-bit text as UTF-8, escaped like 8-bit text: only units below 0x80 can
// need an escape, and a zero unit ends the text as a zero byte would.
bool AppendWide(DString& out, const char16_t* units, uint32_t count, bool escape)
{
    if (!escape) {
        return AppendUtf8Units(out, units, count).IsSuccess();
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (units[i] == 0) {
            return true;
        }
        if (units[i] < 0x80) {
            const char c = static_cast<char>(units[i]);
            if (!AppendEscaped(out, &c, 1)) {
                return false;
            }
        } else if (AppendUtf8Units(out, units + i, 1).IsFailure()) {
            return false;
        }
    }
    return true;
}

// Keys are written as they are; the library's callers only use keys that
// need no escaping, and a debug build checks that they keep to it.
void CheckKey(const DString& key)
{
#ifndef NDEBUG
    bool plain = true;
    for (uint32_t i = 0; i < key.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key.Data()[i]);
        if (c == '"' || c == '\\' || c < 0x20) {
            plain = false;
            break;
        }
    }
    TK_ASSERT_TEXT(plain, "Key needs no escaping", "tk::utilities::ToText", kTextHeader,
                   "Object key holds a quote, a backslash or a control byte");
#else
    (void)key;
#endif
}

bool AppendValue(DString& out, const DJSONValue& value, bool escape, bool quote);

bool AppendObject(DString& out, const DJSONValue& value)
{
    const DJSONObject* const members = value.GetObject();
    if (members == nullptr || !members->HasStorage() || out.Append('{').IsFailure()) {
        return false;
    }
    bool first = true;
    for (const DJSONMember& member : *members) {
        if (!member.Key.IsValid()) {
            return false;
        }
        CheckKey(member.Key);
        if ((!first && out.Append(',').IsFailure()) || out.Append('"').IsFailure() ||
            out.Append(member.Key).IsFailure() || out.Append("\":", 2).IsFailure() ||
            !AppendValue(out, member.Value, true, true)) {
            return false;
        }
        first = false;
    }
    return out.Append('}').IsSuccess();
}

bool AppendArray(DString& out, const DJSONValue& value)
{
    const DJSONArray* const elements = value.GetArray();
    if (elements == nullptr || !elements->IsValid() || out.Append('[').IsFailure()) {
        return false;
    }
    for (uint32_t i = 0; i < elements->Size(); ++i) {
        if ((i > 0 && out.Append(',').IsFailure()) || !AppendValue(out, elements->Data()[i], true, true)) {
            return false;
        }
    }
    return out.Append(']').IsSuccess();
}

// A character kind: its text, escaped and quoted as asked.
bool AppendText(DString& out, const DJSONValue& value, bool escape, bool quote)
{
    quote = quote && escape;
    if (quote && out.Append('"').IsFailure()) {
        return false;
    }
    bool written = false;
    switch (value.Kind()) {
        case Char: {
            const char c = value.GetChar();
            written = escape ? AppendEscaped(out, &c, 1) : out.Append(c).IsSuccess();
            break;
        }
        case String: {
            const DString* const s = value.GetString();
            if (s == nullptr || !s->IsValid()) {
                return false;
            }
            written = escape ? AppendEscaped(out, s->Data(), s->Length()) : out.Append(*s).IsSuccess();
            break;
        }
        case WideChar: {
            const char16_t unit = value.GetWideChar();
            written = AppendWide(out, &unit, 1, escape);
            break;
        }
        default: {
            const DWideString* const s = value.GetWideString();
            if (s == nullptr || !s->IsValid()) {
                return false;
            }
            written = AppendWide(out, s->Data(), s->Length(), escape);
            break;
        }
    }
    return written && (!quote || out.Append('"').IsSuccess());
}

bool AppendValue(DString& out, const DJSONValue& value, bool escape, bool quote)
{
    switch (value.Kind()) {
        case Object:
            return AppendObject(out, value);
        case Array:
            return AppendArray(out, value);
        case Char:
        case WideChar:
        case String:
        case WideString:
            return AppendText(out, value, escape, quote);
        case Int64: {
            const int64_t v = value.GetInt64();
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            return AppendInteger(out, magnitude, v < 0);
        }
        case UInt64:
            return AppendInteger(out, value.GetUInt64(), false);
        case Bool:
            return value.GetBool() ? out.Append("true", 4).IsSuccess() : out.Append("false", 5).IsSuccess();
        case Null:
            return out.Append("null", 4).IsSuccess();
        case Invalid:
            return false;
        default:
            break;
    }
    if (value.IsFloating()) {
        return AppendNumber(out, value);
    }
    return out.Append("null", 4).IsSuccess();  // kind 0 or above 33: no operation makes one
}

DString JsonTextOf(const DJSONValue& value, bool escape, bool quote)
{
    DString out = Room(64);
    if (!out.IsValid() || !AppendValue(out, value, escape, quote)) {
        return Failed();
    }
    return out;
}

}  // namespace

DString ToText(const DJSONValue& value)
{
    return JsonTextOf(value, false, false);
}

DString ToJSON(const DJSONValue& value, bool quote)
{
    return JsonTextOf(value, true, quote);
}

DString EscapeText(const char* text, uint32_t max_length)
{
    if (text == nullptr) {
        return Failed();
    }
    uint32_t length = DString::Measure(text);
    if (max_length < length) {
        length = max_length;
    }
    DString out = Room(static_cast<uint64_t>(length) * 2 + 1);
    if (!out.IsValid() || !AppendEscaped(out, text, length)) {
        return Failed();
    }
    return out;
}

// ---- reader ----

namespace {

bool IsSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

class Reader {
public:
    explicit Reader(const DString& text) : m_text(text.Data()), m_length(text.IsValid() ? text.Length() : 0) {}

    bool HasText() const { return m_text != nullptr; }
    uint32_t Length() const { return m_length; }
    char At(uint32_t pos) const { return m_text[pos]; }
    uint32_t SkipSpace(uint32_t pos) const
    {
        while (pos < m_length && IsSpace(m_text[pos])) {
            ++pos;
        }
        return pos;
    }

    DResult Value(uint32_t start, uint32_t& end, DJSONValue& out, uint32_t depth) const;
    DResult Object(uint32_t start, uint32_t& end, DJSONValue& out, uint32_t depth) const;
    DResult Array(uint32_t start, uint32_t& end, DJSONValue& out, uint32_t depth) const;
    DResult Member(uint32_t start, uint32_t& end, DJSONMember& out, uint32_t depth) const;
    DResult String(uint32_t start, uint32_t& end, DString& out) const;
    DResult Number(uint32_t start, uint32_t& end, DJSONValue& out) const;
    DResult Literal(uint32_t start, uint32_t& end, DJSONValue& out, bool null) const;

private:
    // The end of the run from `pos` of bytes that a string holds as they are.
    uint32_t PlainRunEnd(uint32_t pos) const;

    const char* m_text;
    uint32_t m_length;
};

DResult Reader::Value(uint32_t start, uint32_t& end, DJSONValue& out, uint32_t depth) const
{
    if (!HasText()) {
        return DResult(kJSONNoValue);
    }
    if (start >= m_length) {
        return DResult(core::kIndexOutOfRange);
    }
    const uint32_t pos = SkipSpace(start);
    if (pos >= m_length) {
        return DResult(kJSONNoValue);
    }
    const char c = m_text[pos];
    if (c == '"') {
        DString text;
        const DResult result = String(pos, end, text);
        if (result.IsSuccess()) {
            DJSONValue value(std::move(text));
            if (value.GetString() == nullptr) {
                return DResult(core::kOutOfMemory);
            }
            out = std::move(value);
        }
        return result;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        return Number(pos, end, out);
    }
    if (c == '[') {
        return Array(pos, end, out, depth + 1);
    }
    if (c == 'f' || c == 't') {
        return Literal(pos, end, out, false);
    }
    if (c == 'n') {
        return Literal(pos, end, out, true);
    }
    if (c == '{') {
        return Object(pos, end, out, depth + 1);
    }
    return DResult(kJSONNoValue);
}

DResult Reader::Array(uint32_t start, uint32_t& end, DJSONValue& out, uint32_t depth) const
{
    if (!HasText()) {
        return DResult(kJSONBadArray);
    }
    if (start >= m_length) {
        return DResult(core::kIndexOutOfRange);
    }
    if (depth > kJSONMaxDepth) {
        return DResult(kJSONBadArray);
    }
    DJSONArray elements(1);
    if (!elements.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    uint32_t pos = SkipSpace(start);
    if (pos >= m_length || m_text[pos] != '[') {
        return DResult(kJSONBadArray);
    }
    ++pos;
    bool after_element = false;
    bool after_comma = false;
    for (;;) {
        pos = SkipSpace(pos);
        if (pos >= m_length) {
            return DResult(kJSONBadArray);
        }
        const char c = m_text[pos];
        if (c == ']') {
            if (after_comma) {
                return DResult(kJSONBadArray);
            }
            break;
        }
        if (c == ',') {
            if (!after_element) {
                return DResult(kJSONBadArray);
            }
            after_element = false;
            after_comma = true;
            ++pos;
            continue;
        }
        if (after_element) {
            return DResult(kJSONBadArray);
        }
        DJSONValue element;
        uint32_t next = pos;
        const DResult result = Value(pos, next, element, depth);
        if (result.IsFailure()) {
            return result;
        }
        if (!element.IsValid()) {
            return DResult(core::kInvalidArgument);
        }
        if (elements.Size() == elements.Capacity()) {
            const DResult grown = elements.Reserve(elements.Capacity() * 2);
            if (grown.IsFailure()) {
                return grown;
            }
        }
        if (elements.Emplace(std::move(element)).IsFailure()) {
            return DResult(core::kAppendFailed);
        }
        pos = next;
        after_element = true;
        after_comma = false;
    }
    DJSONValue value(std::move(elements));
    if (value.GetArray() == nullptr) {
        return DResult(core::kOutOfMemory);
    }
    end = pos + 1;
    out = std::move(value);
    return DResult(0);
}

DResult Reader::Object(uint32_t start, uint32_t& end, DJSONValue& out, uint32_t depth) const
{
    if (!HasText()) {
        return DResult(kJSONBadObject);
    }
    if (start >= m_length) {
        return DResult(core::kIndexOutOfRange);
    }
    if (depth > kJSONMaxDepth) {
        return DResult(kJSONBadObject);
    }
    DJSONObject members(1);
    if (!members.HasStorage()) {
        return DResult(core::kOutOfMemory);
    }
    uint32_t pos = SkipSpace(start);
    if (pos >= m_length || m_text[pos] != '{') {
        return DResult(kJSONBadObject);
    }
    ++pos;
    bool after_member = false;
    bool after_comma = false;
    for (;;) {
        pos = SkipSpace(pos);
        if (pos >= m_length) {
            return DResult(kJSONBadObject);
        }
        const char c = m_text[pos];
        if (c == '}') {
            if (after_comma) {
                return DResult(kJSONBadObject);
            }
            break;
        }
        if (c == ',') {
            if (!after_member) {
                return DResult(kJSONBadObject);
            }
            after_member = false;
            after_comma = true;
            ++pos;
            continue;
        }
        if (after_member) {
            return DResult(kJSONBadObject);
        }
        DJSONMember member;
        uint32_t next = pos;
        const DResult result = Member(pos, next, member, depth);
        if (result.IsFailure()) {
            return result;
        }
        if (!member.Key.IsValid() || !member.Value.IsValid()) {
            return DResult(core::kInvalidArgument);
        }
        // A repeated key is bad input, not a broken precondition: answer it
        // here so that the set's duplicate assertion is kept for callers.
        if (members.Find(member.Key).Result == DJSONQuery::SUCCEED_FOUND) {
            return DResult(core::kKeyExists);
        }
        const DResult inserted = members.SetImpl(std::move(member));
        if (inserted.IsFailure()) {
            return inserted == core::kKeyExists ? inserted : DResult(core::kFailed);
        }
        pos = next;
        after_member = true;
        after_comma = false;
    }
    DJSONValue value(std::move(members));
    if (value.GetObject() == nullptr) {
        return DResult(core::kOutOfMemory);
    }
    end = pos + 1;
    out = std::move(value);
    return DResult(0);
}

DResult Reader::Member(uint32_t start, uint32_t& end, DJSONMember& out, uint32_t depth) const
{
    DString key;
    uint32_t pos = start;
    DResult result = String(start, pos, key);
    if (result.IsFailure()) {
        return result == kJSONBadString ? DResult(kJSONBadKey) : result;
    }
    pos = SkipSpace(pos);
    if (pos >= m_length || m_text[pos] != ':') {
        return DResult(kJSONNoColon);
    }
    DJSONValue value;
    uint32_t next = pos + 1;
    result = Value(pos + 1, next, value, depth);
    if (result.IsFailure()) {
        return result;
    }
    out.Key = std::move(key);
    out.Value = std::move(value);
    end = next;
    return DResult(0);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Neither the closing quote, an escape nor a control byte.
bool IsPlainStringByte(char c)
{
    return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
}

uint32_t Reader::PlainRunEnd(uint32_t pos) const
{
    while (m_length - pos >= 8) {
        const uint64_t bytes = LoadWord(m_text + pos);
        if ((BytesBelowSpace(bytes) | BytesEqualTo(bytes, '"') | BytesEqualTo(bytes, '\\')) != 0) {
            break;
        }
        pos += 8;
    }
    while (pos < m_length && IsPlainStringByte(m_text[pos])) {
        ++pos;
    }
    return pos;
}

DResult Reader::String(uint32_t start, uint32_t& end, DString& out) const
{
    if (!HasText()) {
        return DResult(kJSONBadString);
    }
    if (start >= m_length) {
        return DResult(core::kIndexOutOfRange);
    }
    DString text("", 0);
    if (!text.IsValid() || text.Reserve(2).IsFailure()) {
        return DResult(core::kOutOfMemory);
    }
    if (m_text[start] != '"') {
        return DResult(kJSONBadString);
    }
    uint32_t pos = start + 1;
    while (pos < m_length) {
        // Bytes that stand for themselves are copied a run at a time.
        const uint32_t run_end = PlainRunEnd(pos);
        if (run_end > pos) {
            const DResult copied = text.Append(m_text + pos, run_end - pos);
            if (copied.IsFailure()) {
                return copied;
            }
            pos = run_end;
            if (pos >= m_length) {
                break;
            }
        }
        const char c = m_text[pos];
        DResult appended(0);
        if (c == '"') {
            if (!text.IsValid()) {
                return DResult(core::kFailed);
            }
            end = pos + 1;
            out = std::move(text);
            return DResult(0);
        }
        if (c == '\\') {
            if (pos + 1 >= m_length) {
                return DResult(kJSONBadString);
            }
            const char e = m_text[pos + 1];
            char byte = 0;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    byte = e;
                    break;
                case 'b':
                    byte = '\b';
                    break;
                case 'f':
                    byte = '\f';
                    break;
                case 'n':
                    byte = '\n';
                    break;
                case 'r':
                    byte = '\r';
                    break;
                case 't':
                    byte = '\t';
                    break;
                case 'u': {
                    // Only \u00XX below 0xFE becomes one byte; any other \u
                    // stays in the text as written.
                    const bool four = pos + 5 < m_length;
                    const int high = four ? HexDigit(m_text[pos + 4]) : -1;
                    const int low = four ? HexDigit(m_text[pos + 5]) : -1;
                    if (four && m_text[pos + 2] == '0' && m_text[pos + 3] == '0' && high >= 0 && low >= 0 &&
                        high * 16 + low < 0xFE) {
                        appended = text.Append(static_cast<char>(high * 16 + low));
                        pos += 6;
                    } else {
                        appended = text.Append("\\u", 2);
                        pos += 2;
                    }
                    if (appended.IsFailure()) {
                        return appended;
                    }
                    continue;
                }
                default:
                    return DResult(kJSONBadString);
            }
            appended = text.Append(byte);
            pos += 2;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return DResult(kJSONBadString);
        } else {
            appended = text.Append(c);
            ++pos;
        }
        if (appended.IsFailure()) {
            return appended;
        }
    }
    return DResult(kJSONBadString);
}

bool EndsNumber(char c)
{
    return IsSpace(c) || c == ',' || c == ']' || c == '}';
}

DResult Reader::Number(uint32_t start, uint32_t& end, DJSONValue& out) const
{
    if (!HasText()) {
        return DResult(kJSONBadNumber);
    }
    if (start >= m_length) {
        return DResult(core::kIndexOutOfRange);
    }
    bool negative = false;
    bool point = false;
    bool exponent = false;
    bool exponent_negative = false;
    uint32_t mantissa_digits = 0;
    uint32_t fraction_digits = 0;
    uint32_t exponent_digits = 0;
    char previous = 0;
    // Integer reading, saturating.
    uint64_t integer = 0;
    bool integer_overflow = false;
    // Double reading: up to 19 significant digits and where the point goes.
    uint64_t significant = 0;
    uint32_t significant_count = 0;
    int64_t point_shift = 0;  // decimal exponent of the last significant digit kept
    int64_t written_exponent = 0;

    uint32_t pos = start;
    for (; pos < m_length; ++pos) {
        const char c = m_text[pos];
        // Digits first: they are most of a number, and none ends one.
        if (c >= '0' && c <= '9') {
            const uint32_t digit = static_cast<uint32_t>(c - '0');
            if (exponent) {
                ++exponent_digits;
                if (written_exponent < 100000) {
                    written_exponent = written_exponent * 10 + digit;
                }
            } else {
                ++mantissa_digits;
                if (point) {
                    ++fraction_digits;
                }
                if (!point) {
                    if (integer > (UINT64_MAX - digit) / 10) {
                        integer_overflow = true;
                    } else {
                        integer = integer * 10 + digit;
                    }
                }
                if (significant_count > 0 || digit != 0) {
                    if (significant_count < 19) {
                        significant = significant * 10 + digit;
                        ++significant_count;
                        if (point) {
                            --point_shift;
                        }
                    } else if (!point) {
                        ++point_shift;  // a dropped digit before the point still counts
                    }
                } else if (point) {
                    --point_shift;  // a leading zero after the point moves it
                }
            }
        } else if (EndsNumber(c)) {
            break;
        } else if (c == '-') {
            if (pos == start) {
                negative = true;
            } else if (previous == 'e' || previous == 'E') {
                exponent_negative = true;
            } else {
                return DResult(kJSONBadNumber);
            }
        } else if (c == '+') {
            if (previous != 'e' && previous != 'E') {
                return DResult(kJSONBadNumber);
            }
        } else if (c == '.') {
            if (point || exponent || mantissa_digits == 0 || previous < '0' || previous > '9') {
                return DResult(kJSONBadNumber);
            }
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent || previous < '0' || previous > '9') {
                return DResult(kJSONBadNumber);
            }
            exponent = true;
        } else {
            return DResult(kJSONBadNumber);
        }
        previous = c;
    }
    if (mantissa_digits == 0 || (point && fraction_digits == 0) || (exponent && exponent_digits == 0)) {
        return DResult(kJSONBadNumber);
    }

    if (!point && !exponent_negative) {
        uint64_t magnitude = integer_overflow ? UINT64_MAX : integer;
        bool saturated = false;
        for (int64_t i = 0; i < written_exponent && magnitude != 0; ++i) {
            if (magnitude > 1844674407370955161ull) {
                saturated = true;
                break;
            }
            magnitude *= 10;
        }
        if (!negative) {
            out = DJSONValue(saturated ? UINT64_MAX : magnitude);
        } else if (saturated || magnitude > (1ull << 63)) {
            out = DJSONValue(INT64_MIN);
        } else {
            out = DJSONValue(static_cast<int64_t>(0 - magnitude));
        }
        end = pos;
        return DResult(0);
    }

    // d1.d2d3... times ten to the power that places the point.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    double value = 0.0;
    int64_t scale = 0;
    if (significant_count > 0) {
        value = static_cast<double>(significant) / kPowers[significant_count - 1];
        scale = point_shift + static_cast<int64_t>(significant_count) - 1;
    }
    scale += exponent_negative ? -written_exponent : written_exponent;
    if (scale > 0) {
        for (int64_t i = 0; i < scale && value != 0.0; ++i) {
            if (value > 1.7976931348623158e307) {
                value = 1.7976931348623157e308;
                break;
            }
            value *= 10.0;
        }
    } else {
        for (int64_t i = 0; i < -scale && value != 0.0; ++i) {
            value *= 0.1;
        }
    }
    if (negative) {
        value = -value;
    }
    out = DJSONValue(value, static_cast<int32_t>(fraction_digits > 15 ? 15 : fraction_digits));
    end = pos;
    return DResult(0);
}

DResult Reader::Literal(uint32_t start, uint32_t& end, DJSONValue& out, bool null) const
{
    const DResult bad(null ? kJSONBadNull : kJSONBadBool);
    if (!HasText()) {
        return bad;
    }
    if (start >= m_length) {
        return DResult(core::kIndexOutOfRange);
    }
    const uint32_t left = m_length - start;
    const char* const at = m_text + start;
    if (null) {
        if (left >= 4 && std::memcmp(at, "null", 4) == 0) {
            out = DJSONValue(nullptr);
            end = start + 4;
            return DResult(0);
        }
        return bad;
    }
    if (left >= 5 && std::memcmp(at, "false", 5) == 0) {
        out = DJSONValue(false);
        end = start + 5;
        return DResult(0);
    }
    if (left >= 4 && std::memcmp(at, "true", 4) == 0) {
        out = DJSONValue(true);
        end = start + 4;
        return DResult(0);
    }
    return bad;
}

}  // namespace

DResult ParseValue(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out)
{
    return Reader(text).Value(start, end, out, 0);
}

DResult ParseObject(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out)
{
    return Reader(text).Object(start, end, out, 1);
}

DResult ParseArray(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out)
{
    return Reader(text).Array(start, end, out, 1);
}

DResult ParseMember(const DString& text, uint32_t start, uint32_t& end, DJSONMember& out)
{
    return Reader(text).Member(start, end, out, 0);
}

DResult ParseString(const DString& text, uint32_t start, uint32_t& end, DString& out)
{
    return Reader(text).String(start, end, out);
}

DResult ParseNumber(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out)
{
    return Reader(text).Number(start, end, out);
}

DResult ParseBool(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out)
{
    return Reader(text).Literal(start, end, out, false);
}

DResult ParseNull(const DString& text, uint32_t start, uint32_t& end, DJSONValue& out)
{
    return Reader(text).Literal(start, end, out, true);
}

DJSONValue ParseJSON(const char* text, bool strict)
{
    if (text == nullptr) {
        return DJSONValue();
    }
    // Read the caller's text in place: a view, never copied or freed.
    DString view;
    const size_t length = std::strlen(text);
    view.AdoptView(const_cast<char*>(text), length < UINT32_MAX - 1 ? static_cast<uint32_t>(length) : UINT32_MAX - 1);
    const Reader reader(view);
    DJSONValue result;
    const uint32_t pos = reader.SkipSpace(0);
    uint32_t end = pos;
    DResult read(kJSONNoValue);
    if (pos < reader.Length() && reader.At(pos) == '{') {
        read = reader.Object(pos, end, result, 1);
    } else if (pos < reader.Length() && reader.At(pos) == '[') {
        read = reader.Array(pos, end, result, 1);
    }
    if (read.IsSuccess() && strict && reader.SkipSpace(end) != reader.Length()) {
        read = DResult(core::kInvalidArgument);
    }
    view.ForgetView();
    return read.IsSuccess() ? std::move(result) : DJSONValue();
}

}  // namespace tk::utilities
