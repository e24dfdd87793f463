#include "game/multi/multi_game/multi_friends.h"

#include "game/multi/multi_core/multi_online.h"

namespace {

struct friends_query {
    multi_friend_record* table = nullptr;
    multi_friends_fn callback = nullptr;
    void* user = nullptr;
};

friends_query g_query;
multi_friend_record g_friends_table[MULTI_FRIENDS_TABLE];

// Ends the query before calling back, so the call-back may start another.
void answer(int32_t count)
{
    const friends_query q = g_query;
    g_query = friends_query{};
    if (q.callback != nullptr) {
        q.callback(q.table, count, q.user);
    }
}

}  // namespace

bool multi_friends_query(multi_friend_record* table, int32_t, int32_t, int32_t, multi_friends_fn callback, void* user)
{
    if (g_query.callback != nullptr || callback == nullptr || !multi_online_user_is_logged_in()) {
        return false;
    }
    g_query = {table, callback, user};
    return true;
}

void multi_friends_query_cancel()
{
    answer(0);
}

multi_friend_record* multi_friends_table()
{
    return g_friends_table;
}

void multi_friends_tick()
{
    if (g_query.callback != nullptr) {
        answer(0);
    }
}
