#include "lib/jolib/util/threads/memory_status.h"

bool os_memory_status(os_memory_info* record)
{
    return os_memory_query(record);
}
