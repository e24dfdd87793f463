// The frame pipeline's own settings that the game sets rather than the
// render settings store: for now the depth-of-field quality (0-3), stored
// until the pipeline's depth-of-field pass reads it.
#pragma once

#include <cstdint>

struct frame_pipeline_settings {
    int32_t dof_quality = 3;
};

frame_pipeline_settings& frame_pipeline_settings_get();
