# 3D primitives (24-byte vertices), vertex colour.
technique rl_prim_3d.fxo_pc_dx11
include skyline_common.glsl
pass 0 vertex=prim_3d.vert pixel=prim_color.frag
