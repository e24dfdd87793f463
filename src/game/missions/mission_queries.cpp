#include "game/missions/mission_queries.h"

#include <cstdio>

#include "lib/jolib/util/hash/hash_functions.h"

namespace {

constexpr uint32_t COMPLETED_CAPACITY = 16;

int32_t g_current = MISSION_NONE;
char g_completed[COMPLETED_CAPACITY][32];
uint32_t g_completed_count = 0;

}  // namespace

int32_t mission_get_current_id()
{
    return g_current;
}

bool mission_is_completed_by_name(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < g_completed_count; ++i) {
        if (string_equal_nocase(g_completed[i], name)) {
            return true;
        }
    }
    return false;
}

void mission_set_current_id(int32_t id)
{
    g_current = id;
}

void mission_set_completed(const char* name)
{
    if (name == nullptr) {
        g_completed_count = 0;
        return;
    }
    if (g_completed_count < COMPLETED_CAPACITY) {
        std::snprintf(g_completed[g_completed_count++], sizeof g_completed[0], "%s", name);
    }
}
