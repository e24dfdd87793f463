// Text from elsewhere (a partner's name) made fit for the loaded font.
#pragma once

#include <cstdint>

// Copies the wide text into `destination` (at most capacity - 1 characters,
// always terminated), replacing characters the loaded font lacks by '_';
// true when any was replaced. For now no font is consulted: nothing is
// replaced and the result is false. `flag` is kept for the font check.
bool localization_filter_string(char16_t* destination, uint32_t capacity, const char16_t* source, int32_t flag);
