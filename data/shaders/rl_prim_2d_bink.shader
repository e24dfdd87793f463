# 2D primitives showing a video frame in three planes (slots 0-2).
technique rl_prim_2d_bink.fxo_pc_dx11
include skyline_common.glsl
texture plane_y 0
texture plane_cr 1
texture plane_cb 2
pass 0 vertex=prim_2d.vert pixel=prim_bink.frag
