// The core library uses the platform layers.
#pragma once
#include "platform/file/file.h"
