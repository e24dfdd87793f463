#include "game/level/zone_neighbours.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/util/debug/call_trace.h"

namespace {

std::vector<std::string> g_zone_neighbour_failures;
int32_t g_zone_neighbour_held = 0;

}  // namespace

bool zone_neighbour_call(const char* name, uint32_t zone_id)
{
    if (call_trace_enabled()) {
        char text[96];
        std::snprintf(text, sizeof(text), "%s %u", name, zone_id);
        call_trace_append(text);
    }
    for (auto it = g_zone_neighbour_failures.begin(); it != g_zone_neighbour_failures.end(); ++it) {
        if (*it == name) {
            g_zone_neighbour_failures.erase(it);
            return false;
        }
    }
    return true;
}

void zone_neighbour_fail_once(const char* name)
{
    g_zone_neighbour_failures.emplace_back(name);
}

void zone_neighbour_fail_clear()
{
    g_zone_neighbour_failures.clear();
}

void zone_neighbour_hold(int32_t delta)
{
    g_zone_neighbour_held += delta;
}

int32_t zone_neighbour_held()
{
    return g_zone_neighbour_held;
}
