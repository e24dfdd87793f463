#include "game/interface/localization/localization.h"

#include "game/gamewide/font_slots.h"
#include "game/gamewide/named_pools.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

constexpr const char* k_language_codes[LOCALIZATION_LANGUAGES] = {"US", "ES", "IT", "JP", "DE", "FR", "NL",
                                                                  "SE", "DK", "CZ", "PL", "SK", "RU", "CH"};

bool g_localization_initialized = false;
int32_t g_language = -1;

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Fonts belong to a language: all go, so that the boot loads the new set.
void localization_unload_fonts()
{
    font_unload_all();
    font_reset_aliases();
    font_slots_clear();
    if (v_allocator* pool = game_pool_find("font")) {
        pool->release_all(__FILE__, __LINE__);
    }
}

}  // namespace

void localization_set_initialized(bool on)
{
    g_localization_initialized = on;
}

bool localization_set_language(const char* code)
{
    if (code == nullptr || !g_localization_initialized) {
        return false;
    }
    const char first = upper(code[0]);
    const char second = first != '\0' ? upper(code[1]) : '\0';
    int32_t found = -1;
    for (int32_t i = 0; i < LOCALIZATION_LANGUAGES && found < 0; ++i) {
        if (k_language_codes[i][0] == first && k_language_codes[i][1] == second) {
            found = i;
        }
    }
    if (found < 0) {
        g_language = 0;
        return false;
    }
    g_language = found;
    localization_unload_fonts();
    return true;
}

int32_t localization_get_language()
{
    return g_language;
}

const char* localization_get_language_code()
{
    return g_language >= 0 && g_language < LOCALIZATION_LANGUAGES ? k_language_codes[g_language] : "";
}

uint32_t localization_get_crc_of_string(const char16_t*)
{
    return 0;
}

const char16_t* localization_lookup_crc_or_error(uint32_t)
{
    return LOCALIZATION_UNRECOGNIZED_HASH;
}

const char16_t* localization_get_string_w(const char*, const char16_t* fallback)
{
    return fallback;
}

void localization_init()
{
    localization_set_initialized(true);
}
