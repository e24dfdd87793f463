// The co-op wave-survival (horde) mode, as the game core sees it: whether
// it runs, and its record kept in the player profile (ten 16-byte rows and
// one 8-byte value, 168 bytes, little-endian). For now the mode never runs
// unless a test switches it on, and the record is only kept. Main thread
// only.
#pragma once

#include <cstdint>

constexpr uint32_t HORDE_MODE_RECORD_ROWS = 10;
constexpr uint32_t HORDE_MODE_RECORD_SIZE = 168;

struct horde_mode_record {
    uint8_t rows[HORDE_MODE_RECORD_ROWS][16];
    uint64_t value;
};

// True while the mode runs.
bool horde_mode_is_on();
void horde_mode_set_on(bool on);
// The record into 168 bytes (nothing for null), and back from them.
void horde_mode_record_store(uint8_t* out);
void horde_mode_record_restore(const uint8_t* in);
horde_mode_record* horde_mode_record_get();
