#include "game/gamewide/language.h"

#include <cstring>

namespace {

struct language_entry {
    const char* accepted;  // locale text accepted from the launcher
    char locale[LANGUAGE_LOCALE_SIZE];
    int32_t id;  // index in the localization's language table
};

// Ids 7, 8 and 13 exist in the localization's table but are never chosen.
const language_entry k_languages[] = {
    {"en-US", "en-US", 0}, {"es-ES", "es-ES", 1}, {"it", "it-IT", 2},  {"ja", "ja-JP", 3},
    {"de", "de-DE", 4},    {"fr", "fr-FR", 5},    {"nl", "nl-NL", 6},  {"cs", "cs-CZ", 9},
    {"pl", "pl-PL", 10},   {"ko", "ko-KR", 11},   {"ru", "ru-RU", 12},
};

struct language_state {
    char locale[LANGUAGE_LOCALE_SIZE];
    char region[3];
    int32_t id = -1;
    bool region_us = false;
    bool region_jp = false;
};

language_state g_language{};

const language_entry* entry_for_text(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    // The launcher's text is taken exactly: "en-US" and "es-ES" whole, the
    // others as bare two-letter codes ("de", never "de-DE" or "DE").
    for (const language_entry& entry : k_languages) {
        if (std::strcmp(text, entry.accepted) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

void language_set_from_locale(const char* text)
{
    const language_entry* const chosen = entry_for_text(text);
    if (chosen != nullptr) {
        std::memcpy(g_language.locale, chosen->locale, LANGUAGE_LOCALE_SIZE);
    }
    // The region flags are set from the locale as it stands here, and only
    // here: the fall-back below leaves them as they are.
    if (g_language.locale[2] == '-') {
        g_language.region[0] = g_language.locale[3];
        g_language.region[1] = g_language.locale[4];
    } else {
        g_language.region[0] = '\0';
        g_language.region[1] = '\0';
    }
    g_language.region[2] = '\0';
    g_language.region_us = std::strcmp(g_language.region, "US") == 0;
    g_language.region_jp = std::strcmp(g_language.region, "JP") == 0;

    int32_t id = -1;
    for (const language_entry& entry : k_languages) {
        if (std::memcmp(g_language.locale, entry.locale, LANGUAGE_LOCALE_SIZE) == 0) {
            id = entry.id;
        }
    }
    if (id >= 0) {
        g_language.id = id;
        return;
    }
    bool known = false;
    for (const language_entry& entry : k_languages) {
        known = known || entry.id == g_language.id;
    }
    if (g_language.id == -1 || !known) {
        std::memcpy(g_language.locale, "en-US", LANGUAGE_LOCALE_SIZE);
        std::memcpy(g_language.region, "US", 3);
        g_language.id = 0;
    }
}

int32_t language_get()
{
    return g_language.id;
}

const char* language_locale()
{
    return g_language.locale;
}

bool language_region_is_us()
{
    return g_language.region_us;
}

bool language_region_not_jp()
{
    return !g_language.region_jp;
}

bool language_swap_confirm_buttons()
{
    return false;
}

void language_reset()
{
    g_language = language_state{};
}
