// Platform layers may use each other.
#pragma once
#include "platform/file/file.h"
