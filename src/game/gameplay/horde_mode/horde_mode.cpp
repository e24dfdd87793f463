#include "game/gameplay/horde_mode/horde_mode.h"

#include <cstring>

#include "lib/jolib/util/memory/bytes.h"

namespace {

bool g_on = false;
horde_mode_record g_record{};

}  // namespace

bool horde_mode_is_on()
{
    return g_on;
}

void horde_mode_set_on(bool on)
{
    g_on = on;
}

void horde_mode_record_store(uint8_t* out)
{
    if (out == nullptr) {
        return;
    }
    std::memcpy(out, g_record.rows, sizeof g_record.rows);
    put_le64(out + sizeof g_record.rows, g_record.value);
}

void horde_mode_record_restore(const uint8_t* in)
{
    if (in == nullptr) {
        return;
    }
    std::memcpy(g_record.rows, in, sizeof g_record.rows);
    g_record.value = get_le64(in + sizeof g_record.rows);
}

horde_mode_record* horde_mode_record_get()
{
    return &g_record;
}
