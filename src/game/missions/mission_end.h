// The end of a mission as the co-op partner learns it: the end record that
// travels in "gameplay_changed" when the gameplay slot leaves an activity or
// a mission. The host writes it; the client reads it and, while a mission
// is active, ends its own copy of the mission with it. For now no mission
// runs: the record written says "not succeeded, no failure text, no
// activity level, no flags", and the one read is taken off the message and
// applied to nothing. Main thread only.
#pragma once

#include <cstdint>

struct multi_packet;

// Fields in their wire order: succeeded (1 bit), the failure text's
// localization checksum (32 bits; -1 when succeeded or without a
// checksum), the activity level (32 bits), silent, quiet and the script's
// flag (1 bit each).
struct mission_end_record {
    bool succeeded = false;
    int32_t failure_text = -1;
    int32_t activity_level = -1;
    bool silent = false;
    bool quiet = false;
    bool script_flag = false;
};

// What the record takes on the wire when it starts on a byte boundary: the
// four flag bits share one byte, the two values take four bytes each.
constexpr uint32_t MISSION_END_RECORD_WIRE_BITS = 72;

// Appends the running mission's end record.
void mission_end_record_write(multi_packet* message);
// Takes a record off the message into `out` (may be null); false, with
// nothing read, when the message holds less than a whole record.
bool mission_end_record_read(multi_packet* message, mission_end_record* out = nullptr);
