// A platform layer uses the base.
#pragma once
#include "lib/jolib/util/memory/heap.h"
