// The host.
#pragma once
#include "os_types.h"
