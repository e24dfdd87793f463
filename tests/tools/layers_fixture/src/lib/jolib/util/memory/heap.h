// The base uses the host.
#pragma once
#include "platform/os/os.h"
