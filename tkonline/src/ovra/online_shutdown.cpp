#include "tkonline/ovra/online_shutdown.h"

void online_shutdown() {}
