// A tool uses the core library.
#pragma once
#include "lib/jolib/cfile/cfile.h"
