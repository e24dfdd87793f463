# A textured surface: position and texture coordinate, the texture at slot 0.
technique rl_simple_texture.fxo_pc_dx11
include skyline_common.glsl
texture diffuse 0
pass 0 vertex=simple_texture.vert pixel=simple_texture.frag
