// An engine library uses the core library.
#pragma once
#include "lib/jolib/cfile/cfile.h"
