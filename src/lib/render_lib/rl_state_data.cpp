#include "lib/render_lib/rl_state_data.h"

#include <algorithm>

void rl_state_data::copy_cloned_fields_to(rl_state_data* target) const
{
    std::copy_n(scissor, 4, target->scissor);
    std::copy_n(viewport, 4, target->viewport);
    target->viewport_depth_offset = viewport_depth_offset;
    target->viewport_min_depth = viewport_min_depth;
    target->viewport_max_depth = viewport_max_depth;
    target->tint_factor_1 = tint_factor_1;
    target->tint_factor_2 = tint_factor_2;
    std::copy_n(tint_color, 4, target->tint_color);
    std::copy_n(vector_c, 4, target->vector_c);
    std::copy_n(base_color, 4, target->base_color);
    std::copy_n(color_d, 4, target->color_d);
    std::copy_n(color_e, 4, target->color_e);
    target->scalar_i = scalar_i;
    std::copy_n(parameter_a, 3, target->parameter_a);
    target->parameter_a_w = parameter_a_w;
    std::copy_n(vector_f, 4, target->vector_f);
    std::copy_n(vector_g, 3, target->vector_g);
    target->primitive_texture_id = primitive_texture_id;
    std::copy_n(primitive_texture_ids, 3, target->primitive_texture_ids);
    target->primitive_material_id = primitive_material_id;
    std::copy_n(draw_color, 4, target->draw_color);
}
