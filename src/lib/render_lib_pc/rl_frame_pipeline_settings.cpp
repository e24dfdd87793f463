#include "lib/render_lib_pc/rl_frame_pipeline_settings.h"

namespace {

frame_pipeline_settings g_frame_pipeline_settings;

}  // namespace

frame_pipeline_settings& frame_pipeline_settings_get()
{
    return g_frame_pipeline_settings;
}
