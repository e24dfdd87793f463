#include "lib/audio/audiolib_language.h"

#include <cstdio>

namespace {

constexpr const char* k_folders[AUDIOLIB_LANGUAGE_COUNT] = {
    "",
    "Arabic",
    "Bulgarian",
    "Chinese_HK",
    "Chinese_PRC",
    "Chinese_Taiwan",
    "Czech",
    "Danish",
    "Dutch",
    "English_Australia",
    "English_India",
    "English_UK",
    "",
    "Finnish",
    "French_Canada",
    "FR",
    "DE",
    "Greek",
    "Hebrew",
    "Hungarian",
    "Indonesian",
    "IT",
    "JP",
    "KO",
    "Latin",
    "Norwegian",
    "Polish",
    "Portuguese_Brazil",
    "Portuguese_Portugal",
    "Romanian",
    "RU",
    "Slovenian",
    "ES",
    "ES",
    "ES",
    "Swedish",
    "Turkish",
    "Ukrainian",
    "Vietnamese",
};

struct language_state {
    int32_t current = -1;
    char folder[AUDIOLIB_LANGUAGE_FOLDER_SIZE] = {};
};

language_state g_language;

}  // namespace

bool audiolib_language_select(int32_t language)
{
    if (language < 0 || language >= AUDIOLIB_LANGUAGE_COUNT) {
        return false;
    }
    if (language == 0) {
        language = 12;
    }
    if (language != g_language.current) {
        g_language.current = language;
        std::snprintf(g_language.folder, sizeof(g_language.folder), "%s", k_folders[language]);
    }
    return true;
}

int32_t audiolib_language_current()
{
    return g_language.current;
}

const char* audiolib_language_folder()
{
    return g_language.folder;
}
