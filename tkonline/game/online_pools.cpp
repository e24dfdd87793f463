#include "tkonline/ovra/online_pools.h"

void online_pools_init() {}
