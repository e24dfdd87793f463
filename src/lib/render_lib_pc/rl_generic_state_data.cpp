#include "lib/render_lib_pc/rl_generic_state_data.h"

#include "lib/render_lib/rl_renderer.h"

rl_generic_state_data* rl_generic_state_data_create()
{
    rl_generic_state_data* const data = rl_factory_create<rl_generic_state_data>(rl_generic_state_data::registration());
    if (data == nullptr) {
        rl_renderer_count_overflow();
    }
    return data;
}

rl_state_data* rl_generic_state_data::clone() const
{
    rl_generic_state_data* const copy = rl_generic_state_data_create();
    if (copy != nullptr) {
        copy_cloned_fields_to(copy);
    }
    return copy;
}
