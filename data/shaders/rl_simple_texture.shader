# A textured surface: position and texture coordinate, the texture at slot 0.
# The full_screen pass draws the texture over the whole target from one
# triangle (the compositor's copies).
technique rl_simple_texture.fxo_pc_dx11
include skyline_common.glsl
texture diffuse 0
pass 0 vertex=simple_texture.vert pixel=simple_texture.frag
pass 12 name=full_screen vertex=full_screen.vert pixel=simple_texture.frag
