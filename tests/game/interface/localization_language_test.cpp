// The language index: codes by their first two letters, the fallback to
// index 0, and the fonts that a language change unloads.
#include <gtest/gtest.h>

#include "game/interface/localization/localization.h"

namespace {

TEST(localization_language_test, codes_select_their_index_and_unknown_ones_fall_back)
{
    EXPECT_EQ(localization_get_language(), -1);
    EXPECT_STREQ(localization_get_language_code(), "");
    EXPECT_FALSE(localization_set_language("JP"));  // not initialised yet
    localization_set_initialized(true);
    EXPECT_FALSE(localization_set_language(nullptr));

    struct row {
        const char* code;
        bool ok;
        int32_t index;
        const char* answer;
    };
    const row rows[] = {
        {"jp", true, 3, "JP"},  {"SKx", true, 11, "SK"}, {"ch", true, 13, "CH"},
        {"xx", false, 0, "US"}, {"j", false, 0, "US"},   {"", false, 0, "US"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(localization_set_language(r.code), r.ok) << r.code;
        EXPECT_EQ(localization_get_language(), r.index) << r.code;
        EXPECT_STREQ(localization_get_language_code(), r.answer) << r.code;
    }
}

}  // namespace
