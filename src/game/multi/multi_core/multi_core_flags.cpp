#include "game/multi/multi_core/multi_core_flags.h"

namespace {

bool g_started = false;

}  // namespace

bool multi_core_started()
{
    return g_started;
}

void multi_core_set_started(bool started)
{
    g_started = started;
}
