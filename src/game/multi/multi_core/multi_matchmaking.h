// Matchmaking: finds online sessions to join from two sources, the online
// session search on the game mode and, when asked, the player's friends
// list. The game layer starts a request, polls until it is done and then
// builds the sorted list of candidates, each a description that
// multi_session_join takes. Main thread only (the search completes in the
// online tick).
#pragma once

#include <cstdint>

#include "game/multi/multi_core/multi_session.h"

class v_allocator;
struct multi_friend_record;

constexpr int32_t MULTI_SEARCH_QUICK_MATCH = 2;
constexpr uint32_t MULTI_SEARCH_RESULTS = 50;
constexpr uint32_t MULTI_SEARCH_SDK_RESULTS = 20;

struct multi_search_request {
    int32_t kind = 0;
    int32_t max_results = 0;
    uint8_t include_friends = 0;
    int32_t game_mode = 0;  // 0 campaign, 1 horde; any other finds no session
    v_allocator* allocator = nullptr;
    void* reserved[4] = {};
};

struct multi_search_result {
    multi_session_description description;
    uint8_t from_friends = 0;
    uint8_t tried = 0;
    int32_t restricted = 0;  // 1 when the session is not public
    uint32_t zero_bits[8] = {};
};

struct multi_search_list {
    uint32_t count = 0;
    multi_search_result* items = nullptr;
};

// Called by the multiplayer start-up: no results, no search.
void multi_search_reset();
multi_search_request* multi_search_request_make(v_allocator* allocator, int32_t kind, int32_t max_results,
                                                bool include_friends, int32_t game_mode);
void multi_search_request_clear(multi_search_request* request);
void multi_search_start(multi_search_request* request);
// Cancels the friends query, releases the search and forgets the request.
void multi_search_stop();
bool multi_search_is_active();
// The friends answered and the session search finished.
bool multi_search_is_done();
bool multi_search_failed();
// The friend at that index, null beyond the friend count.
const multi_friend_record* multi_search_friend(int32_t index);
// The candidates: friends first, then the session results, at most the
// request's maximum; a previous list from the same request is freed first.
void multi_search_build_list(multi_search_list* list);
