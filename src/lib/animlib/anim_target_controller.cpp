#include "lib/animlib/anim_target_controller.h"

void anim_target_controller_evaluate(anim_target_controller* /*controller*/, int32_t /*handle*/,
                                     matrix44* /*local_pose*/)
{
    // No controller is defined yet: the pose passes unchanged.
}
