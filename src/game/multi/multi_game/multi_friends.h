// The co-op game layer's friends list as the multiplayer core asks for it.
// There is no friends service yet: a query answers in the next pass with
// no entries.
#pragma once

#include <cstdint>

#include "game/multi/multi_core/online_user_id.h"

constexpr uint32_t MULTI_FRIEND_NAME_CHARS = 64;
constexpr uint32_t MULTI_FRIENDS_TABLE = 100;

// One friend: the display name at its start, then the ids; the rest is the
// game layer's.
struct multi_friend_record {
    char16_t display_name[MULTI_FRIEND_NAME_CHARS] = {};
    online_user_id ids;
    uint8_t layer_data[536 - MULTI_FRIEND_NAME_CHARS * 2 - sizeof(online_user_id)] = {};
};
static_assert(sizeof(multi_friend_record) == 536);

using multi_friends_fn = void (*)(multi_friend_record* table, int32_t count, void* user);

// Fills `table` (at most `capacity` entries) and calls back with the count
// in a later pass. False when a query runs already, the call-back is null
// or the local user is not logged in.
bool multi_friends_query(multi_friend_record* table, int32_t kind, int32_t start, int32_t capacity,
                         multi_friends_fn callback, void* user);
// Ends a running query: its call-back gets count 0 now.
void multi_friends_query_cancel();
// The process's table of MULTI_FRIENDS_TABLE entries, created empty.
multi_friend_record* multi_friends_table();
// Once per pass (the game layer's tick): answers the running query.
void multi_friends_tick();
