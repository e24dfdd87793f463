#include "lib/render_lib/rl_skin_instance.h"

rl_skin_instance* rl_skin_instance_create()
{
    return rl_factory_create<rl_skin_instance>(rl_skin_instance::registration());
}
