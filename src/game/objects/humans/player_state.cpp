#include "game/objects/humans/player_state.h"

bool player_respawn_timer_is_set(const player* /*target*/)
{
    return false;
}

bool player_respawn_time_reached(const player* /*target*/)
{
    return false;
}

bool player_respawn_request_take(player* /*target*/)
{
    return false;
}

bool player_respawn_flag(const player* /*target*/)
{
    return false;
}

void player_respawn_time_set(player* /*target*/, int32_t /*ms*/) {}

int32_t player_respawn_fade_ms(const player* /*target*/)
{
    return 0;
}

int32_t player_respawn_delay_ms(const player* /*target*/)
{
    return 0;
}

void player_respawn_hold(player* /*target*/, int32_t /*ms*/) {}

bool player_is_arrested(const player* /*target*/)
{
    return false;
}

bool player_is_dead(const player* /*target*/)
{
    return false;
}

bool player_is_hidden(const player* /*target*/)
{
    return false;
}

bool player_no_charge(const player* /*target*/)
{
    return false;
}

void player_no_charge_clear(player* /*target*/) {}

int64_t player_cash_cents(const player* /*target*/)
{
    return 0;
}

void player_cash_change(player* /*target*/, int64_t /*cents*/, int32_t /*reason*/) {}

bool player_own_respawn_place(player* /*target*/, vector3* /*position*/, matrix33* /*orientation*/)
{
    return false;
}

void player_get_placement(const player* /*target*/, vector3* position, matrix33* orientation)
{
    *position = vector3{0.0f, 0.0f, 0.0f};
    *orientation = matrix33_identity;
}

void player_teleport(player* /*target*/, const vector3& /*position*/, const matrix33& /*orientation*/) {}

void player_vehicle_leave(player* /*target*/) {}

void player_state_clear(player* /*target*/) {}

int32_t player_respect_level(const player* /*target*/)
{
    return 0;
}

void player_attention_stop(player* /*target*/) {}

void inventory_weapon_marks_clear(player* /*target*/, int32_t /*slot*/) {}
