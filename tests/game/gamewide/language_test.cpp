#include "game/gamewide/language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct selection_case {
    std::vector<const char*> texts;  // passed in order, from a fresh boot
    const char* locale;
    int32_t id;
    bool region_us;
    bool region_jp;
};

TEST(language, selection_follows_the_launcher_text_exactly)
{
    const selection_case cases[] = {
        {{"en-US"}, "en-US", 0, true, false},
        {{"es-ES"}, "es-ES", 1, false, false},
        {{"it"}, "it-IT", 2, false, false},
        {{"ja"}, "ja-JP", 3, false, true},
        {{"de"}, "de-DE", 4, false, false},
        {{"fr"}, "fr-FR", 5, false, false},
        {{"nl"}, "nl-NL", 6, false, false},
        {{"cs"}, "cs-CZ", 9, false, false},
        {{"pl"}, "pl-PL", 10, false, false},
        {{"ko"}, "ko-KR", 11, false, false},
        {{"ru"}, "ru-RU", 12, false, false},
        // Only the bare code is accepted, and only in lower case; the
        // fall-back to "en-US" does not set the region flags.
        {{"de-DE"}, "en-US", 0, false, false},
        {{"es"}, "en-US", 0, false, false},
        {{"JA"}, "en-US", 0, false, false},
        {{"de "}, "en-US", 0, false, false},
        {{""}, "en-US", 0, false, false},
        {{nullptr}, "en-US", 0, false, false},
        // An unknown text keeps an earlier choice.
        {{"ja", "xx"}, "ja-JP", 3, false, true},
        {{"fr", nullptr}, "fr-FR", 5, false, false},
        // After a fall-back the region flags are those of the text itself.
        {{"xx", "xx"}, "en-US", 0, true, false},
    };
    for (const selection_case& c : cases) {
        language_reset();
        for (const char* text : c.texts) {
            language_set_from_locale(text);
        }
        const std::string label = c.texts.back() != nullptr ? c.texts.back() : "(absent)";
        EXPECT_STREQ(language_locale(), c.locale) << label;
        EXPECT_EQ(language_get(), c.id) << label;
        EXPECT_EQ(language_region_is_us(), c.region_us) << label;
        EXPECT_EQ(language_region_not_jp(), !c.region_jp) << label;
        EXPECT_FALSE(language_swap_confirm_buttons());
    }
}

TEST(language, nothing_is_chosen_before_the_selection)
{
    language_reset();
    EXPECT_EQ(language_get(), -1);
    EXPECT_STREQ(language_locale(), "");
    EXPECT_TRUE(language_region_not_jp());
}

}  // namespace
