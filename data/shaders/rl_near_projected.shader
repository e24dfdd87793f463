# Depth technique b: positions projected onto the near plane, depth only.
technique rl_near_projected.fxo_pc_dx11
include skyline_common.glsl
pass 0 vertex=near_projected.vert pixel=depth_only.frag
