// The interface's fonts by slot name ("thin", "header_n" ...): the font files
// of the current language with their scaled aliases for the Asian sets, a
// table of named slots each with a main and an optional overlay font, and
// wide text drawn through a 2 x 3 transform with a one-entry cache that
// replays the last short string. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t FONT_SLOTS = 8;  // at most 7 are ever filled
// The transform cache holds strings of at most 64 characters (two triangles
// each) and compares texts over at most 128.
constexpr int32_t FONT_TEXT_BATCH = 64;
constexpr int32_t FONT_TEXT_CACHE_CHARS = 128;

/// Registers the language's fonts into the "font" pool, makes the debug font
/// the default, fills the six slots and marks both halves of the pool so
/// that the fonts survive its later resets. False when the pool is missing
/// or a font cannot be loaded (the slots are then as far as they got).
bool font_slots_load();
/// Empties the table (the localization calls it when it unloads the fonts).
void font_slots_clear();
int32_t font_slot_count();
/// The first slot whose name matches (case ignored); -1 for null, empty or
/// unknown names.
int32_t font_slot_find(const char* name);
/// The slot's main font; 0 when the index is not below the count.
int32_t font_slot_get_font(int32_t index);
/// The slot's overlay font (-1 none); -1 out of range.
int32_t font_slot_get_overlay(int32_t index);

/// Draws wide text with a slot's overlay font, then its main font (when it
/// differs), stepping along the rows (r00, r01, r02) and (r10, r11, r12). A
/// slot index outside the table uses slot 0. `spacing` adds to every
/// advance (a signed byte).
void text_draw_transformed(float pen_x, float pen_y, const char16_t* text, int32_t length, const float row0[3],
                           const float row1[3], int32_t slot, uint32_t state, int8_t spacing);
/// One font of that: the step above.
void text_draw_transformed_font(float pen_x, float pen_y, const char16_t* text, int32_t length, const float row0[3],
                                const float row1[3], int32_t font, uint32_t state, int8_t spacing);
/// Forgets the cached string (tests).
void text_transform_cache_clear();
/// Whether the last one-font draw came from the cache (tests, benchmarks).
bool text_transform_cache_hit();
