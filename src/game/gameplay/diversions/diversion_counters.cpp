#include "game/gameplay/diversions/diversion_counters.h"

namespace {

diversion_counter g_hitman;
diversion_counter g_chop_shop;
int32_t g_survival_state = 0;

}  // namespace

diversion_counter diversion_hitman_counter()
{
    return g_hitman;
}

diversion_counter diversion_chop_shop_counter()
{
    return g_chop_shop;
}

int32_t diversion_survival_state()
{
    return g_survival_state;
}

void diversion_set_counters(const diversion_counter& hitman, const diversion_counter& chop_shop, int32_t survival_state)
{
    g_hitman = hitman;
    g_chop_shop = chop_shop;
    g_survival_state = survival_state;
}
