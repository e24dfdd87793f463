#include "tkonline/text/dformat.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "tkonline/text/dtextpieces.h"

namespace tk::utilities {

using core::DResult;

namespace {

enum class Length : uint8_t { None, hh, h, l, ll, j, z, L };

enum class ArgKind : uint8_t {
    Invalid,
    Int,
    SignedChar,
    Short,
    Long32,
    Int64,
    UInt,
    UChar,
    UShort,
    ULong32,
    UInt64,
    CountInt,
    CountChar,
    CountShort,
    CountInt64,
    Char8,
    Char16,
    Text8,
    Text16,
    Pointer,
    Double,
    LongDouble,
};

enum class State : uint8_t { Plain, Flags, Width, Precision, Length };

struct Spec {
    uint32_t Start = 0;
    bool Minus = false;
    bool Plus = false;
    bool Space = false;
    bool Hash = false;
    bool Zero = false;
    uint32_t Width = 0;
    bool WidthDigits = false;
    bool WidthFromArgument = false;
    uint32_t Precision = 0;
    bool PrecisionGiven = false;
    bool PrecisionDot = false;
    bool PrecisionFromArgument = false;
    Length Len = Length::None;
};

Length CombineLength(Length current, char c)
{
    switch (c) {
        case 'h':
            return current == Length::None ? Length::h : current == Length::h ? Length::hh : Length::None;
        case 'l':
            return current == Length::None ? Length::l : current == Length::l ? Length::ll : Length::None;
        case 'L':
            return current == Length::None ? Length::L : Length::None;
        case 'j':
            return current == Length::None ? Length::j : Length::None;
        default:  // 'z'
            return current == Length::None ? Length::z : Length::None;
    }
}

ArgKind KindOf(char conversion, Length len)
{
    const bool wide = len == Length::ll || len == Length::j || len == Length::z;
    switch (conversion) {
        case 'd':
        case 'i':
            if (len == Length::L)
                return ArgKind::Invalid;
            return wide                ? ArgKind::Int64
                   : len == Length::hh ? ArgKind::SignedChar
                   : len == Length::h  ? ArgKind::Short
                   : len == Length::l  ? ArgKind::Long32
                                       : ArgKind::Int;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (len == Length::L)
                return ArgKind::Invalid;
            return wide                ? ArgKind::UInt64
                   : len == Length::hh ? ArgKind::UChar
                   : len == Length::h  ? ArgKind::UShort
                   : len == Length::l  ? ArgKind::ULong32
                                       : ArgKind::UInt;
        case 'n':
            if (len == Length::L)
                return ArgKind::Invalid;
            return wide                ? ArgKind::CountInt64
                   : len == Length::hh ? ArgKind::CountChar
                   : len == Length::h  ? ArgKind::CountShort
                                       : ArgKind::CountInt;
        case 'c':
            return len == Length::None ? ArgKind::Char8 : len == Length::l ? ArgKind::Char16 : ArgKind::Invalid;
        case 's':
            return len == Length::None ? ArgKind::Text8 : len == Length::l ? ArgKind::Text16 : ArgKind::Invalid;
        case 'p':
            return len == Length::None ? ArgKind::Pointer : ArgKind::Invalid;
        case 'a':
        case 'A':
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
            return len == Length::None ? ArgKind::Double : len == Length::L ? ArgKind::LongDouble : ArgKind::Invalid;
        default:
            return ArgKind::Invalid;
    }
}

// One converted value: the sign or prefix is kept apart from the body so
// that zero fill goes between them ("-0042", "0x00ff").
struct Piece {
    char Head[4] = {};
    uint32_t HeadLength = 0;
    DString Body{"", 0};
    bool Numeric = false;
    bool Ok = true;

    void SetHead(const char* text)
    {
        HeadLength = static_cast<uint32_t>(std::strlen(text));
        std::memcpy(Head, text, HeadLength);
    }
    void Add(const char* text, uint32_t n)
    {
        if (Ok && Body.Append(text, n).IsFailure()) {
            Ok = false;
        }
    }
    void Add(char c) { Add(&c, 1); }
};

void IntegerPiece(Piece& piece, const Spec& spec, char conversion, uint64_t magnitude, bool negative, bool is_signed)
{
    piece.Numeric = true;
    if (magnitude == 0) {
        // Zero carries no sign or prefix; a given precision of 0 writes nothing.
        if (spec.PrecisionGiven && spec.Precision == 0) {
            return;
        }
    } else if (is_signed) {
        piece.SetHead(negative ? "-" : spec.Plus ? "+" : spec.Space ? " " : "");
    } else if (spec.Hash && conversion == 'o') {
        piece.SetHead("0");
    } else if (spec.Hash && (conversion == 'x' || conversion == 'X')) {
        piece.SetHead(conversion == 'x' ? "0x" : "0X");
    }
    const uint32_t base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const char* const digits = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[24];
    uint32_t n = 0;
    do {
        buffer[n++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    for (uint32_t i = n; spec.PrecisionGiven && i < spec.Precision && piece.Ok; ++i) {
        piece.Add('0');
    }
    while (n > 0) {
        piece.Add(buffer[--n]);
    }
}

// Appends an exponent: its letter, its sign (always written) and its decimal
// digits, as few as the value needs.
void AddExponent(Piece& piece, char letter, int exponent)
{
    piece.Add(letter);
    piece.Add(exponent < 0 ? '-' : '+');
    char buffer[8];
    uint32_t n = 0;
    uint32_t e = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
    do {
        buffer[n++] = static_cast<char>('0' + e % 10);
        e /= 10;
    } while (e != 0);
    while (n > 0) {
        piece.Add(buffer[--n]);
    }
}

void FloatPiece(Piece& piece, const Spec& spec, char conversion, double value)
{
    piece.Numeric = true;
    const bool upper = conversion == 'A' || conversion == 'E' || conversion == 'F' || conversion == 'G';
    if (std::signbit(value) && !std::isnan(value)) {
        piece.SetHead("-");
    } else if (spec.Plus) {
        piece.SetHead("+");
    }
    const double x = std::fabs(value);
    if (!std::isfinite(x)) {
        piece.Numeric = false;
        piece.Add(std::isnan(x) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
        return;
    }
    uint32_t places = spec.PrecisionGiven ? spec.Precision : 6;
    if (spec.PrecisionGiven && spec.Precision == 0 && spec.Hash) {
        places = 1;
    }

    if (conversion == 'a' || conversion == 'A') {
        piece.SetHead(std::signbit(value) ? (upper ? "-0X" : "-0x")
                      : spec.Plus         ? (upper ? "+0X" : "+0x")
                                          : (upper ? "0X" : "0x"));
        int exponent = 0;
        uint64_t fraction = 0;
        bool zero = x == 0.0;
        if (!zero) {
            const double m = std::frexp(x, &exponent);  // [0.5, 1)
            --exponent;
            fraction = static_cast<uint64_t>(std::ldexp(m * 2.0 - 1.0, 52));
        }
        const char* const hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[13];
        uint32_t count = 13;
        for (int i = 0; i < 13; ++i) {
            digits[i] = hex[(fraction >> (48 - 4 * i)) & 0xF];
        }
        if (spec.PrecisionGiven) {
            count = spec.Precision < 13 ? spec.Precision : 13;
        } else {
            while (count > 0 && digits[count - 1] == '0') {
                --count;
            }
        }
        piece.Add(zero ? '0' : '1');
        if (count > 0) {
            piece.Add('.');
            piece.Add(digits, count);
        }
        AddExponent(piece, upper ? 'P' : 'p', exponent);
        return;
    }

    // The decimal exponent: digits before the point minus one from 1 up,
    // places to the first non-zero digit below 1; taken as 0 for zero.
    int exponent = 0;
    if (x != 0.0) {
        exponent = static_cast<int>(std::floor(std::log10(x)));
        const double scaled = x / std::pow(10.0, exponent);
        if (scaled >= 10.0) {
            ++exponent;
        } else if (scaled < 1.0) {
            --exponent;
        }
    }
    bool scientific = conversion == 'e' || conversion == 'E';
    if (conversion == 'g' || conversion == 'G') {
        const int count = exponent >= 0 ? exponent : -exponent;
        scientific = count >= 4;
    }
    if (!scientific) {
        if (AppendFixedPoint(piece.Body, x, places, false).IsFailure()) {
            piece.Ok = false;
        }
        return;
    }
    double mantissa = x == 0.0 ? 0.0 : x / std::pow(10.0, exponent);
    if (mantissa >= 10.0) {
        mantissa /= 10.0;
        ++exponent;
    }
    if (AppendFixedPoint(piece.Body, mantissa, places, false).IsFailure()) {
        piece.Ok = false;
        return;
    }
    AddExponent(piece, upper ? 'E' : 'e', exponent);
}

}  // namespace

DString FormatString(const char* format, ...)
{
    if (format == nullptr) {
        return DString();
    }
    const uint32_t format_length = DString::Measure(format);
    DString out("", 0);
    if (!out.IsValid() || out.Reserve(format_length + 1).IsFailure()) {
        return DString();
    }

    va_list args;
    va_start(args, format);
    State state = State::Plain;
    Spec spec;
    bool failed = false;
    for (uint32_t i = 0; i < format_length && !failed; ++i) {
        const char c = format[i];
        if (out.Append(c).IsFailure()) {
            failed = true;
            break;
        }
        bool again = true;
        while (again) {
            again = false;
            switch (state) {
                case State::Plain:
                    if (c == '%') {
                        spec = Spec();
                        spec.Start = out.Length() - 1;
                        state = State::Flags;
                    }
                    break;
                case State::Flags:
                    if (c == ' ') {
                        spec.Space = true;
                    } else if (c == '#') {
                        spec.Hash = true;
                    } else if (c == '+') {
                        spec.Plus = true;
                    } else if (c == '-') {
                        spec.Minus = true;
                    } else if (c == '0') {
                        spec.Zero = true;
                    } else if (c == '%') {
                        out.SetLengthWithinRoom(out.Length() - 1);
                        state = State::Plain;
                    } else {
                        state = State::Width;
                        again = true;
                    }
                    break;
                case State::Width:
                    if (c == '*') {
                        if (spec.WidthDigits) {
                            state = State::Plain;  // abandoned: the bytes stay
                        } else {
                            spec.WidthFromArgument = true;
                        }
                    } else if (c >= '0' && c <= '9') {
                        spec.Width = spec.Width * 10 + static_cast<uint32_t>(c - '0');
                        spec.WidthDigits = true;
                    } else {
                        state = State::Precision;
                        again = true;
                    }
                    break;
                case State::Precision:
                    if (c == '.') {
                        if (spec.PrecisionGiven) {
                            state = State::Plain;
                        } else {
                            spec.PrecisionDot = true;
                        }
                    } else if (c == '*') {
                        if (spec.PrecisionGiven && !spec.PrecisionFromArgument) {
                            state = State::Plain;
                        } else {
                            spec.PrecisionFromArgument = true;
                            spec.PrecisionGiven = true;
                        }
                    } else if (c >= '0' && c <= '9') {
                        spec.Precision = spec.Precision * 10 + static_cast<uint32_t>(c - '0');
                        spec.PrecisionGiven = true;
                    } else {
                        state = State::Length;
                        again = true;
                    }
                    break;
                case State::Length: {
                    if (c == 'h' || c == 'l' || c == 'L' || c == 'j' || c == 'z') {
                        spec.Len = CombineLength(spec.Len, c);
                        break;
                    }
                    state = State::Plain;
                    const ArgKind kind = KindOf(c, spec.Len);
                    if (kind == ArgKind::Invalid) {
                        break;  // abandoned: the directive stays as written
                    }
                    if (spec.WidthFromArgument) {
                        const int width = va_arg(args, int);
                        if (width < 0) {
                            spec.Minus = true;
                            spec.Width = static_cast<uint32_t>(-static_cast<int64_t>(width));
                        } else {
                            spec.Width = static_cast<uint32_t>(width);
                        }
                    }
                    if (spec.PrecisionFromArgument) {
                        const int precision = va_arg(args, int);
                        spec.PrecisionGiven = precision >= 0;
                        spec.Precision = precision >= 0 ? static_cast<uint32_t>(precision) : 0;
                    }

                    Piece piece;
                    if (!piece.Body.IsValid()) {
                        piece.Ok = false;
                    }
                    bool literal_char = false;
                    char single = 0;
                    switch (kind) {
                        case ArgKind::Int:
                        case ArgKind::SignedChar:
                        case ArgKind::Short:
                        case ArgKind::Long32:
                        case ArgKind::Int64: {
                            int64_t v;
                            if (kind == ArgKind::Int64) {
                                v = va_arg(args, long long);
                            } else if (kind == ArgKind::Long32) {
                                v = static_cast<int32_t>(va_arg(args, long));
                            } else {
                                const int raw = va_arg(args, int);
                                v = kind == ArgKind::SignedChar ? static_cast<signed char>(raw)
                                    : kind == ArgKind::Short    ? static_cast<short>(raw)
                                                                : raw;
                            }
                            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                            IntegerPiece(piece, spec, c, magnitude, v < 0, c == 'd' || c == 'i');
                            break;
                        }
                        case ArgKind::UInt:
                        case ArgKind::UChar:
                        case ArgKind::UShort:
                        case ArgKind::ULong32:
                        case ArgKind::UInt64: {
                            uint64_t v;
                            if (kind == ArgKind::UInt64) {
                                v = va_arg(args, unsigned long long);
                            } else if (kind == ArgKind::ULong32) {
                                v = static_cast<uint32_t>(va_arg(args, unsigned long));
                            } else {
                                const unsigned raw = va_arg(args, unsigned);
                                v = kind == ArgKind::UChar    ? static_cast<unsigned char>(raw)
                                    : kind == ArgKind::UShort ? static_cast<unsigned short>(raw)
                                                              : raw;
                            }
                            IntegerPiece(piece, spec, c, v, false, false);
                            break;
                        }
                        case ArgKind::CountInt:
                        case ArgKind::CountChar:
                        case ArgKind::CountShort:
                        case ArgKind::CountInt64: {
                            void* const target = va_arg(args, void*);
                            const uint32_t count = spec.Start;
                            if (target != nullptr) {
                                if (kind == ArgKind::CountInt64) {
                                    *static_cast<long long*>(target) = count;
                                } else if (kind == ArgKind::CountShort) {
                                    *static_cast<short*>(target) = static_cast<short>(count);
                                } else if (kind == ArgKind::CountChar) {
                                    *static_cast<signed char*>(target) = static_cast<signed char>(count);
                                } else {
                                    *static_cast<int*>(target) = static_cast<int>(count);
                                }
                            }
                            out.SetLengthWithinRoom(spec.Start);
                            continue;
                        }
                        case ArgKind::Char8:
                            literal_char = true;
                            single = static_cast<char>(va_arg(args, int));
                            break;
                        case ArgKind::Char16: {
                            const char16_t unit = static_cast<char16_t>(va_arg(args, int));
                            if (AppendUtf8Units(piece.Body, &unit, 1).IsFailure()) {
                                piece.Ok = false;
                            }
                            break;
                        }
                        case ArgKind::Text8: {
                            const char* const text = va_arg(args, const char*);
                            if (text != nullptr) {
                                piece.Add(text, DString::Measure(text));
                            }
                            break;
                        }
                        case ArgKind::Text16: {
                            const char16_t* const text = va_arg(args, const char16_t*);
                            if (text != nullptr) {
                                uint32_t units = DWideString::Measure(text);
                                if (spec.PrecisionGiven && spec.Precision < units) {
                                    units = spec.Precision;
                                }
                                if (AppendUtf8Units(piece.Body, text, units).IsFailure()) {
                                    piece.Ok = false;
                                }
                            }
                            break;
                        }
                        case ArgKind::Pointer: {
                            Spec hex = spec;
                            hex.Hash = false;
                            piece.SetHead("0x");
                            const uintptr_t p = reinterpret_cast<uintptr_t>(va_arg(args, void*));
                            Piece digits;
                            IntegerPiece(digits, hex, 'x', p, false, false);
                            if (p == 0) {
                                digits.Add('0');
                            }
                            piece.Add(digits.Body.Data(), digits.Body.Length());
                            piece.Numeric = true;
                            break;
                        }
                        case ArgKind::Double:
                            FloatPiece(piece, spec, c, va_arg(args, double));
                            break;
                        case ArgKind::LongDouble:
                            FloatPiece(piece, spec, c, static_cast<double>(va_arg(args, long double)));
                            break;
                        case ArgKind::Invalid:
                            break;
                    }

                    out.SetLengthWithinRoom(spec.Start);
                    if (literal_char) {
                        // A character replaces its directive, without fill.
                        if (out.Append(single).IsFailure()) {
                            failed = true;
                        }
                        break;
                    }
                    if (!piece.Ok) {
                        break;  // a text that cannot be made contributes nothing
                    }
                    const uint32_t text_length = piece.HeadLength + piece.Body.Length();
                    const uint32_t gap = spec.Width > text_length ? spec.Width - text_length : 0;
                    // Zero fill goes after a number's sign or prefix; a left-
                    // justified field is filled with spaces after the text.
                    const bool zero_fill = spec.Zero && !spec.Minus;
                    DResult r(0);
                    auto fill = [&](char f) {
                        for (uint32_t k = 0; k < gap && r.IsSuccess(); ++k) {
                            r = out.Append(f);
                        }
                    };
                    if (!spec.Minus && !(zero_fill && piece.Numeric)) {
                        fill(zero_fill ? '0' : ' ');
                    }
                    if (r.IsSuccess() && piece.HeadLength > 0) {
                        r = out.Append(piece.Head, piece.HeadLength);
                    }
                    if (r.IsSuccess() && zero_fill && piece.Numeric) {
                        fill('0');
                    }
                    if (r.IsSuccess() && piece.Body.Length() > 0) {
                        r = out.Append(piece.Body);
                    }
                    if (r.IsSuccess() && spec.Minus) {
                        fill(' ');
                    }
                    if (r.IsFailure()) {
                        failed = true;
                    }
                    break;
                }
            }
        }
    }
    va_end(args);
    if (failed) {
        return DString();
    }
    return out;
}

int32_t CompareText(const DString& string, const char* text, uint32_t start, uint32_t end)
{
    if (!string.IsValid() || text == nullptr) {
        return INT32_MIN;
    }
    const uint32_t stop = end < string.Length() ? end : string.Length();
    const uint32_t run = start < stop ? stop - start : 0;
    const char* const own = string.Data() + (start < stop ? start : stop);
    for (uint32_t i = 0; i < run; ++i) {
        if (text[i] == '\0') {
            return 1;  // the text ran out first
        }
        const signed char a = static_cast<signed char>(own[i]);
        const signed char b = static_cast<signed char>(text[i]);
        if (a != b) {
            return a > b ? 1 : -1;
        }
    }
    return text[run] == '\0' ? 0 : -1;
}

bool EqualsText(const DString& string, const char* text)
{
    if (text == nullptr || !string.IsValid()) {
        return false;
    }
    return text == string.Data() || CompareText(string, text, 0, UINT32_MAX) == 0;
}

DResult AppendChar(DString& string, char byte)
{
    if (!string.IsValid()) {
        return DResult(core::kNoStorage);
    }
    const uint64_t need = static_cast<uint64_t>(string.Length()) + 2;
    if (need > string.Capacity()) {
        uint64_t room = string.Capacity() > 0 ? string.Capacity() : 1;
        while (room < need) {
            room *= 2;
        }
        if (room > UINT32_MAX) {
            return DResult(core::kOutOfMemory);
        }
        const DResult grown = string.Reserve(static_cast<uint32_t>(room));
        if (grown.IsFailure()) {
            return grown;
        }
    }
    string.Data()[string.Length()] = byte;
    string.SetLengthWithinRoom(string.Length() + 1);
    return DResult(0);
}

DResult ResizeText(DString& string, uint32_t n)
{
    if (n == UINT32_MAX) {
        return DResult(core::kInvalidArgument);
    }
    if (!string.IsValid() || n + 1 > string.Capacity()) {
        const DResult grown = string.Reserve(n + 1);
        if (grown.IsFailure()) {
            return grown;
        }
    }
    const uint32_t old_length = string.Length();
    for (uint32_t i = old_length; i < n; ++i) {
        string.Data()[i] = '\0';
    }
    string.SetLengthWithinRoom(n);
    return DResult(0);
}

DString MakeTextView(const char* text)
{
    DString view;
    if (text != nullptr) {
        view.AdoptView(const_cast<char*>(text), DString::Measure(text));
    }
    return view;
}

void ForgetTextView(DString& string)
{
    string.ForgetView();
}

}  // namespace tk::utilities
