// The language of localized banks and streams: an index into the library's
// table of folder names (0 and 12 have no folder).
#pragma once

#include <cstdint>

constexpr uint32_t AUDIOLIB_LANGUAGE_FOLDER_SIZE = 32;
constexpr int32_t AUDIOLIB_LANGUAGE_COUNT = 39;

// Selects a language (0 means 12); false for an index outside 0 to 38, which
// leaves the current one.
bool audiolib_language_select(int32_t language);
int32_t audiolib_language_current();
// The folder name of the current language ("" for none).
const char* audiolib_language_folder();
