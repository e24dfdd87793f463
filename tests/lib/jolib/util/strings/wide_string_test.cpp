#include "lib/jolib/util/strings/wide_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The buffer as it stands, sentinels included, for exact comparisons.
template <size_t n>
std::u16string image(const char16_t (&buffer)[n])
{
    return std::u16string(buffer, n);
}

template <size_t n>
void fill(char16_t (&buffer)[n])
{
    for (auto& c : buffer) {
        c = u'#';
    }
}

TEST(safe_swprintf, prints_the_engine_wide_conversions)
{
    char16_t buffer[64];
    const char* narrow = "narrow";
    const char16_t* wide = u"wide";

    struct text_row {
        int result;
        std::u16string expected;
    };
    auto print = [&](auto... args) {
        fill(buffer);
        const int n = safe_swprintf(buffer, 64, args...);
        return text_row{n, std::u16string(buffer)};
    };
    const struct {
        text_row got;
        const char16_t* expected;
    } cases[] = {
        {print(u"%d %i %+d %04u %x %X %o", 7, -12, 5, 42u, 255u, 255u, 15u), u"7 -12 +5 0042 ff FF 17"},
        {print(u"%s|%ls|%hs|%S", wide, wide, narrow, narrow), u"wide|wide|narrow|narrow"},
        {print(u"[%6s][%-6s][%.2s]", wide, wide, wide), u"[  wide][wide  ][wi]"},
        {print(u"%c%lc%hc%C", u'\x263A', u'b', 'c', 'd'),
         u"\x263A"
         u"bcd"},
        {print(u"%.2f %5.1f %e", 3.14159, 2.25, 1000.0), u"3.14   2.2 1.000000e+03"},
        {print(u"%lld %I64d %llu %zu", -5000000000ll, 7ll, 18446744073709551615ull, size_t{3}),
         u"-5000000000 7 18446744073709551615 3"},
        {print(u"%*d|%-*d|%.*f", 4, 1, 3, 2, 1, 0.55), u"   1|2  |0.6"},
        {print(u"100%%"), u"100%"},
        {print(u"%s %hs", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr)), u"(null) (null)"},
        {print(u"%hs", "\xE9t\xE9"), u"\x00E9t\x00E9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.expected, c.expected);
        EXPECT_EQ(c.got.result, static_cast<int>(std::u16string(c.expected).size()));
    }
}

TEST(safe_swprintf, cut_text_keeps_the_first_count_minus_one_characters)
{
    char16_t buffer[8];
    fill(buffer);
    EXPECT_EQ(safe_swprintf(buffer, 6, u"%d-%s", 12345, u"abc"), -1);
    EXPECT_EQ(image(buffer), std::u16string(u"12345\0##", 8));

    fill(buffer);
    EXPECT_EQ(safe_swprintf(buffer, 6, u"%s", u"abcdef"), -1) << "six characters and the terminator need 7";
    EXPECT_EQ(image(buffer), std::u16string(u"abcde\0##", 8));

    fill(buffer);
    EXPECT_EQ(safe_swprintf(buffer, 6, u"abcde"), 5);
    EXPECT_EQ(image(buffer), std::u16string(u"abcde\0##", 8));

    fill(buffer);
    EXPECT_EQ(safe_swprintf(buffer, 8, u"ab"), 2);
    EXPECT_EQ(image(buffer), std::u16string(u"ab\0####\0", 8)) << "the last character is always cleared";

    fill(buffer);
    EXPECT_EQ(safe_swprintf(buffer, 0, u"ab"), -1);
    EXPECT_EQ(image(buffer), std::u16string(u"########", 8)) << "count 0 writes nothing";
}

TEST(safe_swprintf, refuses_formats_it_must_not_print)
{
    char16_t buffer[16];
    int written = 0;
    EXPECT_EQ(safe_swprintf(buffer, 16, u"ab%n", &written), -1);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(safe_swprintf(buffer, 16, u"%q"), -1);
    EXPECT_EQ(safe_swprintf(buffer, 16, u"50%"), -1);
    EXPECT_EQ(safe_swprintf(buffer, 16, u"%*s", 2000000000, u"x"), -1) << "no two-billion-character padding";
}

TEST(safe_swprintf, narrow_format_and_1024_forms)
{
    char16_t buffer[16];
    EXPECT_EQ(safe_swprintf_narrow_format(buffer, 16, "%hs=%d", "hp", 90), 5);
    EXPECT_EQ(std::u16string(buffer), u"hp=90");

    char16_t big[1024];
    const std::u16string long_text(1500, u'w');
    EXPECT_EQ(safe_swprintf_1024(big, u"%s", long_text.c_str()), -1);
    EXPECT_EQ(std::u16string(big), long_text.substr(0, 1023));
    EXPECT_EQ(safe_swprintf_1024(big, u"%s!", u"done"), 5);
    EXPECT_EQ(std::u16string(big), u"done!");
}

TEST(wide_string, widen_and_narrow_are_bounded)
{
    char16_t wide[6];
    fill(wide);
    string_widen(wide, "ab\xFF", 6);
    EXPECT_EQ(image(wide), std::u16string(u"ab\x00FF\0#\0", 6));
    fill(wide);
    string_widen(wide, "abcdefgh", 6);
    EXPECT_EQ(image(wide), std::u16string(u"abcde\0", 6));
    fill(wide);
    string_widen(wide, "abc", 0);
    EXPECT_EQ(image(wide), std::u16string(u"######", 6)) << "count 0 writes nothing";

    char narrow[6];
    std::memset(narrow, '#', sizeof narrow);
    string_narrow(narrow, u"a\x0141\x00E9", 6);  // keeps the low byte of each
    EXPECT_EQ(std::string(narrow, 6), std::string("a\x41\xE9\0#\0", 6));
    std::memset(narrow, '#', sizeof narrow);
    string_narrow(narrow, u"abcdefgh", 6);
    EXPECT_EQ(std::string(narrow, 6), std::string("abcde\0", 6));
    std::memset(narrow, '#', sizeof narrow);
    string_narrow(narrow, u"abc", 0);
    EXPECT_EQ(std::string(narrow, 6), "######");
}

TEST(wide_string, format_thousands)
{
    struct {
        int32_t value;
        const char16_t* text;
    } const rows[] = {
        {-1234567, u"-1,234,567"},
        {999, u"999"},
        {1000, u"1,000"},
        {0, u"0"},
        {-5, u"-5"},
        {2147483647, u"2,147,483,647"},
        {-2147483647 - 1, u"-2,147,483,648"},
    };
    for (const auto& r : rows) {
        char16_t buffer[32];
        EXPECT_TRUE(format_thousands(buffer, 32, r.value));
        EXPECT_EQ(std::u16string(buffer), r.text);
    }
    char16_t buffer[12];
    fill(buffer);
    EXPECT_FALSE(format_thousands(buffer, 10, -1234567)) << "ten characters need a count of 11";
    EXPECT_EQ(image(buffer), std::u16string(12, u'#'));
    EXPECT_TRUE(format_thousands(buffer, 11, -1234567));
    EXPECT_EQ(image(buffer), std::u16string(u"-1,234,567\0#", 12));
}

TEST(wide_string, compare_and_upper_case)
{
    EXPECT_EQ(wide_compare_narrow(u"abc", "abc"), 0);
    EXPECT_EQ(wide_compare_narrow(u"abc", "abd"), -1);
    EXPECT_EQ(wide_compare_narrow(u"abc", "ab"), 1);
    EXPECT_EQ(wide_compare_narrow(u"\x00E9", "\xE9"), 0) << "narrow bytes widen as 0..255";
    EXPECT_EQ(wide_compare_narrow(u"\x0100", "\xFF"), 1) << "unsigned 16-bit order";
    EXPECT_EQ(wide_compare_narrow(nullptr, ""), 0);

    char16_t text[] = u"abz\x009A\x009C\x00E0\x00F6\x00F7\x00F8\x00FE\x00FF\x0101!";
    wide_upper(text);
    EXPECT_EQ(std::u16string(text), u"ABZ\x008A\x008C\x00C0\x00D6\x00F7\x00D8\x00DE\x009F\x0101!");
    EXPECT_EQ(char_upper(u'\x00FF'), u'\x009F');
    EXPECT_EQ(char_upper(u'\x0161'), u'\x0161') << "characters above 255 stay";
}

}  // namespace
