#include "game/interface/player_options.h"

#include <cstring>

#include "lib/jolib/util/memory/bytes.h"

namespace {

player_options_record g_options_live;
player_options_record g_applied;

}  // namespace

uint32_t player_options_version(const player_options_record* record)
{
    return get_le32(record->bytes);
}

void player_options_defaults(player_options_record* out)
{
    std::memset(out->bytes, 0, sizeof out->bytes);
    put_le32(out->bytes, PLAYER_OPTIONS_VERSION);
}

void player_options_capture(player_options_record* out)
{
    *out = g_applied;
    put_le32(out->bytes, PLAYER_OPTIONS_VERSION);
}

void player_options_apply(const player_options_record* record)
{
    g_applied = *record;
}

bool player_options_copy_in(player_options_record* live, const player_options_record* stored)
{
    if (player_options_version(stored) != PLAYER_OPTIONS_VERSION) {
        return false;
    }
    *live = *stored;
    return true;
}

player_options_record* player_options_live()
{
    return &g_options_live;
}
