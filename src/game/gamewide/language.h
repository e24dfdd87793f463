// The game's language and region, chosen once at boot from the locale text
// that the store launcher passes on the command line ("-dadidariro"), and
// the answers the rest of the game asks of them.
#pragma once

#include <cstdint>

constexpr uint32_t LANGUAGE_LOCALE_SIZE = 6;  // "ll-RR" and the terminator

// Chooses the locale from `text` (null: absent). Unknown texts leave an
// earlier choice; with none, the game runs in "en-US", language 0.
void language_set_from_locale(const char* text);
// 0-12 after the selection, -1 before.
int32_t language_get();
// The chosen locale ("en-US" ...); empty before the selection.
const char* language_locale();
bool language_region_is_us();
// True unless the region is "JP": gameplay restricts some actions there.
bool language_region_not_jp();
// Always false: the confirm and cancel buttons are never swapped.
bool language_swap_confirm_buttons();
// Back to the state before any selection (for a restart of the boot).
void language_reset();
