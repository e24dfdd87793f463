#include "game/multi/multi_core/multi_matchmaking.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_game/multi_friends.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

constexpr int32_t FRIENDS_QUERY_SEARCH = 6;
constexpr uint64_t NO_MARK = ~uint64_t{0};

enum : uint8_t { SEARCH_IDLE = 0, SEARCH_RUNNING = 1, SEARCH_COPIED = 2 };

struct search_record {
    online_session_search handle = nullptr;
    uint8_t done = 0;
    uint8_t failed = 0;
    uint8_t in_progress = 0;
};

multi_search_request* g_matchmaking_active = nullptr;
uint8_t g_friends_done = 0;
int32_t g_friend_count = 0;
multi_friend_record* g_friends = nullptr;
uint64_t g_mark = NO_MARK;
search_record g_search;
uint8_t g_state = SEARCH_IDLE;
int32_t g_mode = 0;
multi_search_result g_results[MULTI_SEARCH_RESULTS];
uint32_t g_result_count = 0;
// Bumped at every new search, so that a late completion of an earlier one
// changes nothing.
uint32_t g_search_serial = 0;

// The details handles the copied results hold.
void release_details()
{
    online_sdk* const sdk = online_sdk_get();
    for (uint32_t i = 0; i < g_result_count; ++i) {
        if (g_results[i].description.handle_word != 0) {
            sdk->session_details_release(
                reinterpret_cast<online_session_details>(static_cast<uintptr_t>(g_results[i].description.handle_word)));
        }
    }
    g_result_count = 0;
}

void release_search()
{
    release_details();
    if (g_search.handle != nullptr) {
        online_sdk_get()->session_search_release(g_search.handle);
    }
    g_search = search_record{};
    ++g_search_serial;
}

void on_find(online_result result, const char*, void* client_data)
{
    if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(client_data)) != g_search_serial) {
        return;
    }
    g_search.done = 1;
    g_search.in_progress = 0;
    g_search.failed = result != ONLINE_SUCCESS ? 1 : 0;
}

void on_friends(multi_friend_record*, int32_t count, void*)
{
    g_friends_done = 1;
    g_friend_count = count;
}

void search_on(const char* key, const char* value)
{
    release_search();
    online_sdk* const sdk = online_sdk_get();
    const online_platform platform = multi_online_get_platform();
    if (platform == nullptr ||
        sdk->sessions_create_search(platform, MULTI_SEARCH_SDK_RESULTS, &g_search.handle) != ONLINE_SUCCESS ||
        g_search.handle == nullptr) {
        g_search.handle = nullptr;
        g_search.done = 1;
        g_search.failed = 1;
        return;
    }
    if (sdk->session_search_set_parameter(g_search.handle, key, value) != ONLINE_SUCCESS) {
        release_search();
        g_search.done = 1;
        g_search.failed = 1;
        return;
    }
    g_search.in_progress = 1;
    if (sdk->session_search_find(g_search.handle, multi_online_state_get()->local_ids.product_user_id,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(g_search_serial)),
                                 &on_find) != ONLINE_SUCCESS) {
        g_search.in_progress = 0;
        g_search.done = 1;
        g_search.failed = 1;
    }
}

// A text of at most 128 bytes from another player, or null.
const char* bounded(const char* text)
{
    return text != nullptr && strnlen(text, ONLINE_ID_TEXT_MAX + 1) <= ONLINE_ID_TEXT_MAX ? text : nullptr;
}

void copy_result(uint32_t index, multi_search_result* r)
{
    *r = multi_search_result{};
    multi_session_ident_clear(&r->description);
    online_user_id_clear(&r->description.host_ids);
    multi_address_clear(&r->description.host_address);
    r->description.host_index = MULTI_NO_INDEX;
    r->description.settings = multi_session_settings{};
    online_sdk* const sdk = online_sdk_get();
    online_session_details details = nullptr;
    online_session_info* info = nullptr;
    if (sdk->session_search_copy_result(g_search.handle, index, &details) != ONLINE_SUCCESS || details == nullptr) {
        return;
    }
    if (sdk->session_details_copy_info(details, &info) != ONLINE_SUCCESS || info == nullptr) {
        sdk->session_details_release(details);
        return;
    }
    multi_session_description& d = r->description;
    const uint32_t attributes = sdk->session_details_attribute_count(details);
    for (uint32_t i = 0; i < attributes; ++i) {
        online_session_attribute* a = nullptr;
        if (sdk->session_details_copy_attribute(details, i, &a) != ONLINE_SUCCESS || a == nullptr) {
            continue;
        }
        const char* const key = bounded(a->key);
        const char* const value = a->kind == ONLINE_ATTRIBUTE_TEXT ? bounded(a->as_text) : nullptr;
        if (key != nullptr && value != nullptr && std::strcmp(key, "PID") == 0) {
            // A value that is no product user id leaves the result without
            // a host.
            const online_product_user_id host = sdk->product_user_id_from_string(value);
            if (sdk->product_user_id_is_valid(host)) {
                d.host_address = multi_address_online(host);
                d.host_ids.product_user_id = host;
                d.host_index = MULTI_NO_INDEX;
                multi_session_ident_clear(&d);
                d.host_product_user_id = host;
            }
        } else if (key != nullptr && value != nullptr && std::strcmp(key, "GAME_MODE") == 0) {
            d.settings = multi_session_settings{};
            d.settings.flags &= static_cast<uint8_t>(~MULTI_SESSION_FLAG_LAN);
            d.settings.closed = 0;
            d.settings.game_mode = std::strncmp(value, "CAMPAIGN", 9) == 0 ? 0 : 1;
        }
        sdk->session_attribute_release(a);
    }
    d.settings.flags |= 0x02 | 0x08;
    d.settings.max_members = 1;
    const char* const id = bounded(info->session_id);
    if (id != nullptr && std::strlen(id) < MULTI_SESSION_ID_TEXT) {
        std::memcpy(d.session_id, id, std::strlen(id) + 1);
    }
    r->restricted = info->permission_level != ONLINE_PERMISSION_PUBLIC ? 1 : 0;
    if (info->join_in_progress) {
        d.settings.flags |= MULTI_SESSION_FLAG_JOIN_IN_PROGRESS;
    } else {
        d.settings.flags &= static_cast<uint8_t>(~MULTI_SESSION_FLAG_JOIN_IN_PROGRESS);
    }
    sdk->session_info_release(info);
    d.handle_word = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(details));
}

void copy_results()
{
    release_details();
    const uint32_t available = g_search.handle != nullptr && g_search.done != 0 && g_search.failed == 0
                                   ? online_sdk_get()->session_search_result_count(g_search.handle)
                                   : 0;
    uint32_t i = 0;
    for (; i < available && i < MULTI_SEARCH_RESULTS; ++i) {
        copy_result(i, &g_results[i]);
        g_result_count = i + 1;
    }
    g_result_count = i;
    g_state = SEARCH_COPIED;
}

}  // namespace

void multi_search_reset()
{
    g_friends_done = 0;
    release_search();
    std::memset(static_cast<void*>(g_results), 0, sizeof(g_results));
    g_result_count = 0;
    g_state = SEARCH_IDLE;
    g_matchmaking_active = nullptr;
    g_friends = nullptr;
    g_friend_count = 0;
    g_mark = NO_MARK;
}

multi_search_request* multi_search_request_make(v_allocator* allocator, int32_t kind, int32_t max_results,
                                                bool include_friends, int32_t game_mode)
{
    if (allocator == nullptr) {
        return nullptr;
    }
    void* const memory = allocator->alloc(sizeof(multi_search_request), alignof(multi_search_request));
    if (memory == nullptr) {
        return nullptr;
    }
    multi_search_request* const r = new (memory) multi_search_request;
    r->kind = kind;
    r->max_results = max_results;
    r->include_friends = include_friends ? 1 : 0;
    r->game_mode = game_mode;
    r->allocator = allocator;
    return r;
}

void multi_search_request_clear(multi_search_request* request)
{
    if (request != nullptr) {
        request->max_results = 0;
        request->allocator = nullptr;
        std::memset(request->reserved, 0, sizeof(request->reserved));
    }
}

void multi_search_start(multi_search_request* request)
{
    if (request == nullptr) {
        return;
    }
    g_matchmaking_active = request;
    g_mark = NO_MARK;
    g_friends_done = 0;
    g_friend_count = 0;
    g_friends = nullptr;
    if (request->include_friends != 0 && request->max_results > 0 && request->allocator != nullptr) {
        void* const table = request->allocator->alloc(
            sizeof(multi_friend_record) * static_cast<uint64_t>(request->max_results), alignof(multi_friend_record));
        if (table == nullptr) {
            return;
        }
        g_friends = new (table) multi_friend_record[static_cast<uint32_t>(request->max_results)];
        if (!multi_friends_query(g_friends, FRIENDS_QUERY_SEARCH, 0, request->max_results, &on_friends, nullptr)) {
            g_friends_done = 1;
        }
    } else {
        g_friends_done = 1;
    }
    if (g_state != SEARCH_IDLE) {
        return;
    }
    g_mode = request->game_mode;
    g_state = SEARCH_RUNNING;
    release_details();
    std::memset(static_cast<void*>(g_results), 0, sizeof(g_results));
    if (g_mode == 0 || g_mode == 1) {
        search_on("GAME_MODE", g_mode == 0 ? "CAMPAIGN" : "HORDE");
    } else {
        release_search();
        g_state = SEARCH_IDLE;
    }
}

void multi_search_stop()
{
    multi_friends_query_cancel();
    release_search();
    g_state = SEARCH_IDLE;
    g_matchmaking_active = nullptr;
}

bool multi_search_is_active()
{
    return g_matchmaking_active != nullptr || g_friends_done == 0 || g_search.in_progress != 0;
}

bool multi_search_is_done()
{
    return g_friends_done != 0 && (g_search.done != 0 || g_state == SEARCH_IDLE);
}

bool multi_search_failed()
{
    return g_search.done != 0 && g_search.failed != 0;
}

const multi_friend_record* multi_search_friend(int32_t index)
{
    return g_friends != nullptr && index >= 0 && index < g_friend_count ? &g_friends[index] : nullptr;
}

void multi_search_build_list(multi_search_list* list)
{
    if (list == nullptr) {
        return;
    }
    list->count = 0;
    list->items = nullptr;
    if (g_matchmaking_active == nullptr || g_matchmaking_active->allocator == nullptr) {
        return;
    }
    const bool searched = g_search.done != 0 && g_search.failed == 0;
    if (g_friend_count == 0 && !searched) {
        return;
    }
    v_allocator* const allocator = g_matchmaking_active->allocator;
    if (g_mark == NO_MARK) {
        g_mark = allocator->set_mark();
    } else {
        allocator->release_to(g_mark);
    }
    if (searched && g_state != SEARCH_COPIED) {
        copy_results();
    }
    const int64_t total = int64_t{g_friend_count} + (searched ? int64_t{g_result_count} : 0);
    const uint32_t n =
        static_cast<uint32_t>(std::max<int64_t>(0, std::min<int64_t>(total, g_matchmaking_active->max_results)));
    if (n == 0) {
        return;
    }
    void* const memory = allocator->alloc(sizeof(multi_search_result) * uint64_t{n}, alignof(multi_search_result));
    if (memory == nullptr) {
        return;
    }
    multi_search_result* const items = new (memory) multi_search_result[n];
    uint32_t at = 0;
    for (int32_t i = 0; i < g_friend_count && at < n; ++i, ++at) {
        items[at].description.host_ids = g_friends[i].ids;
        items[at].from_friends = 1;
        items[at].tried = 0;
    }
    for (uint32_t i = 0; searched && i < g_result_count && at < n; ++i, ++at) {
        items[at] = g_results[i];
    }
    // Friends first; nothing else orders the candidates.
    std::sort(items, items + at, [](const multi_search_result& a, const multi_search_result& b) {
        return a.from_friends > b.from_friends;
    });
    list->count = at;
    list->items = items;
}
