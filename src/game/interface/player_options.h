// The game-options record of the options menus: 132 bytes, little-endian,
// stored in the player profile. Its first u32 is the record's version (5);
// byte 4 holds option bits (bit 0 is the pad's inverted y, which the
// controls mirror); the floats at 12 and 16 are two camera settings; the
// rest are option values of the menus.
//
// For now the menus and the settings they drive do not exist: the live
// record is what was last applied, and capturing reads it back. Main thread
// only.
#pragma once

#include <cstdint>

constexpr uint32_t PLAYER_OPTIONS_RECORD_SIZE = 132;
constexpr uint32_t PLAYER_OPTIONS_VERSION = 5;
constexpr uint32_t PLAYER_OPTIONS_OFFSET_BITS = 4;
constexpr uint32_t PLAYER_OPTIONS_OFFSET_CAMERA_A = 12;
constexpr uint32_t PLAYER_OPTIONS_OFFSET_CAMERA_B = 16;

struct player_options_record {
    uint8_t bytes[PLAYER_OPTIONS_RECORD_SIZE];
};

uint32_t player_options_version(const player_options_record* record);
// The default record: version 5, every option at its default.
void player_options_defaults(player_options_record* out);
// The live settings into `out`.
void player_options_capture(player_options_record* out);
// Makes the record's settings the live ones.
void player_options_apply(const player_options_record* record);
// Copies `stored` into `live` when its version is 5; whether it did.
bool player_options_copy_in(player_options_record* live, const player_options_record* stored);
// The record the options menus edit.
player_options_record* player_options_live();
