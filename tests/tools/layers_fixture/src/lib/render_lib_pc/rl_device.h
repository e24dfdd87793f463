// The renderer's platform side builds on its core.
#pragma once
#include "lib/render_lib/rl_texture.h"
