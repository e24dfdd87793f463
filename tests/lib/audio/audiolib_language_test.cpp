#include "lib/audio/audiolib_language.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(audiolib_language, selects_the_folder_of_each_index_and_refuses_indices_outside_the_table)
{
    struct row {
        int32_t language;
        int32_t selected;
        const char* folder;
    };
    for (const row& r : {row{15, 15, "FR"}, row{0, 12, ""}, row{1, 1, "Arabic"}, row{33, 33, "ES"},
                         row{38, 38, "Vietnamese"}, row{14, 14, "French_Canada"}}) {
        ASSERT_TRUE(audiolib_language_select(r.language)) << r.language;
        EXPECT_EQ(audiolib_language_current(), r.selected);
        EXPECT_EQ(std::string(audiolib_language_folder()), r.folder) << r.language;
    }
    for (int32_t bad : {39, -1}) {
        EXPECT_FALSE(audiolib_language_select(bad)) << bad;
        EXPECT_EQ(audiolib_language_current(), 14);
    }
}

}  // namespace
