// Memory figures of the machine and the process, for diagnostics.
#pragma once

#include "platform/os/os.h"

// Fills the record {total physical, available physical, working set, total
// virtual, available virtual, private bytes}; figures the system does not
// give read 0. False when the record is null or nothing could be read.
bool os_memory_status(os_memory_info* record);
