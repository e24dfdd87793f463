#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "tkonline/text/dformat.h"
#include "tkonline_fixture.h"

using namespace tk::utilities;

namespace {
std::string Text(const DString& s)
{
    return s.IsValid() ? std::string(s.Data(), s.Length()) : std::string("<invalid>");
}
}  // namespace

TEST_F(tk_arena, FormatStringCases)
{
    int count = -1;
    signed char small_count = -1;
    long long wide_count = -1;
    const struct {
        std::function<DString()> Make;
        const char* Expected;
    } rows[] = {
        {[] { return FormatString("%s-%s", "Windows", "Generic"); }, "Windows-Generic"},
        {[] { return FormatString("%llu", 18446744073709551615ull); }, "18446744073709551615"},
        {[] { return FormatString("%lld|%jd|%zu", LLONG_MIN, INT64_C(-2), size_t{3}); }, "-9223372036854775808|-2|3"},
        {[] { return FormatString("100%%"); }, "100%"},
        {[] { return FormatString("%q and %hs", "x"); }, "%q and %hs"},
        {[] { return FormatString("%Ld %lf %hhc", 1, 2.0, 'c'); }, "%Ld %lf %hhc"},
        {[] { return FormatString("%5s|", "ab"); }, "   ab|"},
        {[] { return FormatString("%-5s|", "ab"); }, "ab   |"},
        {[] { return FormatString("%1s|", "abc"); }, "abc|"},
        {[] { return FormatString("%*s|%-*d|", 4, "ab", 3, 7); }, "  ab|7  |"},
        {[] { return FormatString("%05d", 42); }, "00042"},
        {[] { return FormatString("%05d|%-05d|%#06x", -42, -42, 255); }, "-0042|-42  |0x00ff"},
        {[] { return FormatString("%d %i", -5, 17); }, "-5 17"},
        {[] { return FormatString("%x %#X %#o %o", 255, 255, 8, 8); }, "ff 0XFF 010 10"},
        {[] { return FormatString("[%.0d]", 0); }, "[]"},
        {[] { return FormatString("[%d|%+d|%#x]", 0, 0, 0); }, "[0|0|0]"},
        {[] { return FormatString("%+d % d %+d", 3, 3, -3); }, "+3  3 -3"},
        {[] { return FormatString("%.4d|%.3x", 42, 10); }, "0042|00a"},
        {[] { return FormatString("%hd|%hhd|%hu|%hhu", 70000, 300, 70000, 300); }, "4464|44|4464|44"},
        // "l" is 32 bits wide.
        {[] { return FormatString("%ld|%lu", 4294967297L, 4294967297UL); }, "1|1"},
        {[] { return FormatString("%c%c%c", 'a', 'b', 'c'); }, "abc"},
        {[] { return FormatString("%5c|", 'a'); }, "a|"},
        {[] { return FormatString("%lc%lc", u'\u00e9', u'A'); },
         "\xc3\xa9"
         "A"},
        {[] { return FormatString("%ls|%.2ls|%3ls|", u"h\u00e9\u20ac", u"abc", u"z"); },
         "h\xc3\xa9\xe2\x82\xac|ab|  z|"},
        {[] { return FormatString("[%s]", static_cast<const char*>(nullptr)); }, "[]"},
        {[] { return FormatString("%.1s", "abc"); }, "abc"},
        {[] { return FormatString("%f|%.2f|%.0f|%#.0f", 1.5, 0.29, 2.75, 2.75); }, "1.500000|0.28|2|2.7"},
        {[] { return FormatString("%+.1f|%-6.1f|%06.1f", 2.0, -1.25, -1.25); }, "+2.0|-1.2  |-001.2"},
        {[] { return FormatString("%e|%.2E", 1536.0, 0.00125); }, "1.536000e+3|1.25E-3"},
        {[] { return FormatString("%g|%g|%G", 123.5, 15360.0, 0.00001); }, "123.500000|1.536000e+4|1.000000E-5"},
        {[] { return FormatString("%a|%A|%.1a", 1.0, 0.5, 3.0); }, "0x1p+0|0X1P-1|0x1.8p+1"},
        {[] { return FormatString("%f|%F", HUGE_VAL, -HUGE_VAL); }, "inf|-INF"},
        {[] { return FormatString("%Lf", 1.25L); }, "1.250000"},
        {[] { return FormatString("%p", reinterpret_cast<void*>(0xbeef)); }, "0xbeef"},
        {[] { return FormatString("%5.%d", 1); }, "%5.%d"},
        {[] { return FormatString("%3*d|", 5); }, "%3*d|"},
        {[] { return FormatString("%.2.3d|", 5); }, "%.2.3d|"},
        {[] { return FormatString(""); }, ""},
        {[] { return FormatString(nullptr); }, "<invalid>"},
        {[&] { return FormatString("abcd%nxy%hhn%lln!", &count, &small_count, &wide_count); }, "abcdxy!"},
    };
    int row = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(Text(r.Make()), r.Expected) << "row " << row;
        ++row;
    }
    EXPECT_EQ(count, 4);
    EXPECT_EQ(small_count, 6);
    EXPECT_EQ(wide_count, 6);
}

// Fixed-point digits longer than the formatter's digit buffer: the C
// library's exact expansion is the reference where it needs no rounding (the
// double 0.1 has 55 fraction digits; 1e300 has none).
TEST_F(tk_arena, LongFixedPointMatchesTheExactExpansion)
{
    for (const auto& [format, value] : {std::pair{"%.330f", 0.1}, std::pair{"%.20f", 1e300}}) {
        char expected[700];
        std::snprintf(expected, sizeof expected, format, value);
        EXPECT_EQ(Text(FormatString(format, value)), expected) << format;
    }
}

TEST_F(tk_arena, TextUtilities)
{
    const DString abc("abc");
    const DString ab("ab");
    const DString none;
    const struct {
        int32_t Result;
        int32_t Expected;
    } compares[] = {
        {CompareText(abc, "abd", 0, UINT32_MAX), -1},
        {CompareText(ab, "abc", 0, UINT32_MAX), -1},
        {CompareText(abc, "ab", 0, UINT32_MAX), 1},
        {CompareText(abc, "abc", 0, UINT32_MAX), 0},
        {CompareText(abc, "bc", 1, UINT32_MAX), 0},
        {CompareText(abc, "ab", 0, 2), 0},
        {CompareText(DString("\x80"), "a", 0, UINT32_MAX), -1},  // bytes are signed
        {CompareText(none, "a", 0, UINT32_MAX), INT32_MIN},
        {CompareText(abc, nullptr, 0, UINT32_MAX), INT32_MIN},
    };
    int row = 0;
    for (const auto& c : compares) {
        EXPECT_EQ(c.Result, c.Expected) << "row " << row;
        ++row;
    }
    EXPECT_TRUE(EqualsText(abc, "abc"));
    EXPECT_TRUE(EqualsText(abc, abc.Data()));
    EXPECT_FALSE(EqualsText(abc, "abcd"));
    EXPECT_FALSE(EqualsText(none, "abc"));
    EXPECT_FALSE(EqualsText(abc, nullptr));

    DString grow("abc");
    EXPECT_EQ(ResizeText(grow, 5).Code, 0);
    EXPECT_EQ(grow.Length(), 5u);
    EXPECT_EQ(std::string(grow.Data(), 6), std::string("abc\0\0\0", 6));
    EXPECT_EQ(ResizeText(grow, 1).Code, 0);
    EXPECT_STREQ(grow.Data(), "a");
    EXPECT_EQ(ResizeText(grow, UINT32_MAX).Code, -999);
    DString sized;
    EXPECT_EQ(ResizeText(sized, 4).Code, 0);
    EXPECT_EQ(sized.Length(), 4u);

    DString chars("ab");
    EXPECT_EQ(chars.Capacity(), 3u);
    EXPECT_EQ(AppendChar(chars, 'c').Code, 0);
    EXPECT_EQ(chars.Capacity(), 6u);
    EXPECT_STREQ(chars.Data(), "abc");
    DString no_storage;
    EXPECT_EQ(AppendChar(no_storage, 'x').Code, -979);

    const char constant[] = "borrowed";
    DString view = MakeTextView(constant);
    EXPECT_EQ(view.Data(), constant);
    EXPECT_EQ(view.Length(), 8u);
    EXPECT_EQ(view.Capacity(), 9u);
    EXPECT_TRUE(EqualsText(view, "borrowed"));
    EXPECT_EQ(view.Reserve(20).Code, -978);  // not the manager's storage
    ForgetTextView(view);
    EXPECT_FALSE(view.IsValid());
    EXPECT_FALSE(MakeTextView(nullptr).IsValid());
}
