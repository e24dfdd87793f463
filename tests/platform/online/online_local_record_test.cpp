#include <gtest/gtest.h>

#include <string>

#include "platform/online/online_sdk_local.h"

namespace {

TEST(online_local_record, writer_matches_the_text_image_and_reads_back)
{
    online_local_record record;
    ASSERT_TRUE(online_local_record_set(&record, "account_id", "0123456789abcdef0123456789abcdef"));
    ASSERT_TRUE(online_local_record_set(&record, "product_user_id", ""));
    ASSERT_TRUE(online_local_record_set(&record, "display_name", "Player One"));
    EXPECT_FALSE(online_local_record_set(&record, "display_name", "again"));
    char text[ONLINE_LOCAL_RECORD_MAX];
    const uint32_t size = online_local_record_write(record, text, sizeof(text));
    // Written by hand from the record form.
    EXPECT_EQ(std::string(text, size),
              "account_id=0123456789abcdef0123456789abcdef\n"
              "product_user_id=\n"
              "display_name=Player One\n");
    online_local_record back;
    ASSERT_TRUE(online_local_record_read(text, size, &back));
    EXPECT_EQ(back.count, 3u);
    EXPECT_STREQ(online_local_record_get(back, "display_name"), "Player One");
    EXPECT_STREQ(online_local_record_get(back, "product_user_id"), "");
    EXPECT_EQ(online_local_record_get(back, "missing"), nullptr);
    EXPECT_EQ(online_local_record_write(record, text, size - 1), 0u);
}

TEST(online_local_record, malformed_records_read_as_absent)
{
    const std::string long_value(ONLINE_LOCAL_VALUE_MAX + 1, 'v');
    std::string too_many;
    for (uint32_t i = 0; i <= ONLINE_LOCAL_FIELDS_MAX; ++i) {
        too_many += "k" + std::to_string(i) + "=v\n";
    }
    std::string oversize;
    while (oversize.size() <= ONLINE_LOCAL_RECORD_MAX) {
        oversize += "k=" + std::string(100, 'x') + "\n";
    }
    struct row {
        const char* name;
        std::string text;
    };
    const row rows[] = {
        {"truncated line", "a=1\nb=2"},
        {"no equals sign", "a=1\nb\n"},
        {"empty key", "=1\n"},
        {"upper-case key", "Key=1\n"},
        {"control character in a value", std::string("a=x\x01y\n")},
        {"zero byte in a value", std::string("a=x\0y\n", 6)},
        {"value past 128 bytes", "a=" + long_value + "\n"},
        {"repeated key", "a=1\na=2\n"},
        {"more than 64 fields", too_many},
        {"above 4 KiB", oversize},
    };
    for (const row& r : rows) {
        online_local_record out;
        EXPECT_FALSE(online_local_record_read(r.text.data(), r.text.size(), &out)) << r.name;
    }
    online_local_record empty;
    EXPECT_TRUE(online_local_record_read("", 0, &empty));
    EXPECT_EQ(empty.count, 0u);
}

TEST(online_local_record, only_plain_names_become_file_names)
{
    const std::string longest(ONLINE_LOCAL_NAME_MAX, 'a');
    const std::string too_long(ONLINE_LOCAL_NAME_MAX + 1, 'a');
    struct row {
        std::string name;
        bool valid;
    };
    const row rows[] = {
        {"a", true},       {"Player_1-x", true}, {longest, true}, {"", false},
        {too_long, false}, {"a/b", false},       {"..", false},   {".", false},
        {"a b", false},    {"a\nb", false},      {"\x7f", false}, {"caf\xc3\xa9", false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(online_local_name_valid(r.name.c_str()), r.valid) << r.name;
    }
    EXPECT_FALSE(online_local_name_valid(nullptr));
}

}  // namespace
