// The online library uses the host only.
#include "tkonline/json/json.h"

#include "platform/os/os.h"
