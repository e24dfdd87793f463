// The game folders call each other.
#pragma once
#include "game/level/level.h"
#include "tkonline/json/json.h"
