# 2D primitives (28-byte vertices, positions in pixels), vertex colour.
technique rl_prim_2d.fxo_pc_dx11
include skyline_common.glsl
pass 0 vertex=prim_2d.vert pixel=prim_color.frag
