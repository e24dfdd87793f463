# 2D primitives with the texture at slot 0.
technique rl_prim_2d_tex.fxo_pc_dx11
include skyline_common.glsl
texture diffuse 0
pass 0 vertex=prim_2d.vert pixel=prim_tex.frag
