#include "lib/jolib/util/strings/string_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/jolib/util/memory/mempool.h"

namespace {

TEST(string_copy, bounded_copies_always_terminate_and_never_pass_the_buffer)
{
    // Exact-size buffers: AddressSanitizer reports any byte written past them.
    char four[4];
    safe_strncpy(four, "abcd", sizeof four);
    EXPECT_STREQ(four, "abc");
    safe_strncpy(four, "ab", sizeof four);
    EXPECT_STREQ(four, "ab");

    char eight[8];
    EXPECT_EQ(string_copy_count(eight, sizeof eight, "a long source text"), 7);
    EXPECT_STREQ(eight, "a long ");
    EXPECT_EQ(string_copy_count(eight, sizeof eight, "short"), 5);
    EXPECT_STREQ(eight, "short");
    EXPECT_EQ(string_copy_count(eight, 1, "x"), 0);
    EXPECT_STREQ(eight, "");

    string_copy_lower(eight, sizeof eight, "MiXeD CaSe");
    EXPECT_STREQ(eight, "mixed c");
    char text[] = "Zone_01.STR2_PC";
    string_to_lower(text);
    EXPECT_STREQ(text, "zone_01.str2_pc");
}

TEST(string_copy, strcat_fills_to_the_bound_and_repairs_an_unterminated_buffer)
{
    char buf[8] = "abc";
    safe_strcat(buf, "defghij", sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");
    safe_strcat(buf, "x", sizeof buf);
    EXPECT_STREQ(buf, "abcdefg");

    char full[4] = {'a', 'b', 'c', 'd'};
    safe_strcat(full, "e", sizeof full);
    EXPECT_STREQ(full, "abc");
}

TEST(string_copy, sprintf_reports_a_text_that_does_not_fit)
{
    char buf[10];
    EXPECT_EQ(safe_sprintf(buf, sizeof buf, "%s-%d", "abcdefgh", 123), -1);  // 12 characters
    EXPECT_STREQ(buf, "abcdefgh-");
    EXPECT_EQ(safe_sprintf(buf, sizeof buf, "%d", 123456789), 9);
    EXPECT_STREQ(buf, "123456789");
}

TEST(string_copy, dup_takes_its_copy_from_the_allocator)
{
    fixed_mempool<16> pool("dup test", 1);
    char* const copy = string_dup("name", &pool);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "name");
    EXPECT_TRUE(pool.owns(copy));
    EXPECT_EQ(pool.used_bytes(), 5u);

    EXPECT_EQ(string_dup("more than the eleven bytes left", &pool), nullptr);
    EXPECT_EQ(string_dup(nullptr, &pool), nullptr);
}

TEST(string_trim, copies_without_surrounding_blanks_within_the_bound)
{
    const struct {
        const char* src;
        const char* expected;
    } cases[] = {
        {"  \t name \r\n", "name"}, {"inner space kept", "inner sp"}, {" \t\r\n ", ""}, {"", ""}, {nullptr, ""},
        {"\fx\f", "\fx\f"},  // a form feed is not blank
    };
    for (const auto& c : cases) {
        char dst[9];
        string_trim_copy(dst, sizeof dst, c.src);
        EXPECT_STREQ(dst, c.expected) << (c.src ? c.src : "(null)");
    }

    EXPECT_TRUE(string_is_blank(nullptr));
    EXPECT_TRUE(string_is_blank(""));
    EXPECT_TRUE(string_is_blank(" \t\r\n"));
    EXPECT_FALSE(string_is_blank("\f"));
    EXPECT_FALSE(string_is_blank("  x "));
}

TEST(string_search, stristr_is_case_insensitive_and_never_steps_back)
{
    const struct {
        const char* text;
        const char* pattern;
        int offset;  // -1: not found
    } cases[] = {
        {"voc_RADIO_x", "radio", 4}, {"aab", "ab", -1},  // the walk does not retry the 'a' that broke the partial match
        {"xaab", "aab", 1},          {"abc", "ABC", 0}, {"ab", "abc", -1}, {"abc", "", -1},
    };
    for (const auto& c : cases) {
        const char* found = stristr(c.text, c.pattern);
        EXPECT_EQ(found ? int(found - c.text) : -1, c.offset) << c.text << " / " << c.pattern;
    }
    EXPECT_EQ(stristr(static_cast<const char*>(nullptr), "a"), nullptr);
}

TEST(string_search, wildcard_patterns)
{
    const struct {
        const char* text;
        const char* pattern;
        bool exact;
        bool nocase;
    } cases[] = {
        {"zone_01.str2_pc", "*.STR2_PC", false, true},
        {"zone_01.str2_pc", "*.str2_pc", true, true},
        {"abc", "a?c", true, true},
        {"ac", "a?c", false, false},
        {"abc", "*", true, true},
        {"", "**", true, true},
        {"", "?", false, false},
        {"abcbd", "a*bd", true, true},  // the first 'b' is a false start
        {"abcbx", "a*bd", false, false},
        {"abc", "ab", false, false},
        {"ab", "abc", false, false},
        {"Ab", "a*", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match(c.text, c.pattern), c.exact) << c.text << " / " << c.pattern;
        EXPECT_EQ(wildcard_match_nocase(c.text, c.pattern), c.nocase) << c.text << " / " << c.pattern;
    }
}

TEST(string_format, thousands_separators)
{
    const struct {
        int64_t value;
        const char* expected;
    } cases[] = {
        {0, "0"}, {999, "999"}, {-1000, "-1,000"}, {-1234567, "-1,234,567"}, {1000000, "1,000,000"}, {12345, "12,345"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(format_int_grouped(int32_t(c.value)), c.expected);
        char buf[32];
        EXPECT_STREQ(format_int64_grouped(buf, sizeof buf, c.value), c.expected);
    }
    char buf[32];
    EXPECT_STREQ(format_int64_grouped(buf, sizeof buf, INT64_MIN), "-9,223,372,036,854,775,808");
    EXPECT_STREQ(format_uint64_grouped(buf, sizeof buf, UINT64_MAX), "18,446,744,073,709,551,615");
    EXPECT_STREQ(format_uint64_grouped_rotating(1234), "1,234");

    // "1,000" needs 5 characters: a 5-byte buffer cannot hold it with its terminator.
    char five[5];
    EXPECT_EQ(format_uint64_grouped(five, sizeof five, 1000), nullptr);
    EXPECT_STREQ(five, "");
    char six[6];
    EXPECT_STREQ(format_uint64_grouped(six, sizeof six, 1000), "1,000");
}

TEST(string_format, sixteen_results_stay_alive_at_once)
{
    const char* results[16];
    for (int i = 0; i < 16; ++i) {
        results[i] = i % 2 ? format_int_grouped(1000 * i) : format_uint64_grouped_rotating(uint64_t(1000 * i));
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(std::string(results[i]), i == 0 ? "0" : std::to_string(i) + ",000");
    }
}

}  // namespace
