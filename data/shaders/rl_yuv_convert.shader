# One plane of a captured frame: the colour target at slot 0 turned into Y,
# U or V (the material constant component_mask picks which), drawn as one
# triangle over the whole plane target.
technique rl_yuv_convert.fxo_pc_dx11
include skyline_common.glsl
texture diffuse 0
constant component_mask 0 1 4
pass 0 vertex=full_screen.vert pixel=yuv_convert.frag
