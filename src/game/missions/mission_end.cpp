#include "game/missions/mission_end.h"

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/multi_packet.h"

void mission_end_record_write(multi_packet* message)
{
    // No mission runs, so none has ended: the record of "nothing".
    const mission_end_record record;
    bitstream* const s = &message->stream;
    bitstream_write_bool(s, record.succeeded ? 1 : 0);
    bitstream_write_bits(s, &record.failure_text, 32);
    bitstream_write_bits(s, &record.activity_level, 32);
    bitstream_write_bool(s, record.silent ? 1 : 0);
    bitstream_write_bool(s, record.quiet ? 1 : 0);
    bitstream_write_bool(s, record.script_flag ? 1 : 0);
}

bool mission_end_record_read(multi_packet* message, mission_end_record* out)
{
    bitstream* const s = &message->stream;
    if (bitstream_remaining_bits(s) < MISSION_END_RECORD_WIRE_BITS) {
        return false;
    }
    mission_end_record record;
    record.succeeded = bitstream_read_bool(s);
    record.failure_text = 0;
    record.activity_level = 0;
    bitstream_read_bits(s, &record.failure_text, 32);
    bitstream_read_bits(s, &record.activity_level, 32);
    record.silent = bitstream_read_bool(s);
    record.quiet = bitstream_read_bool(s);
    record.script_flag = bitstream_read_bool(s);
    if (out != nullptr) {
        *out = record;
    }
    return true;
}
