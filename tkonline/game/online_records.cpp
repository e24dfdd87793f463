#include "tkonline/ovra/online_records.h"

void online_records_reset() {}
