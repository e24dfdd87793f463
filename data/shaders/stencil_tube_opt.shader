# Light-volume marking of a tube light.
technique stencil_tube_opt.fxo_pc_dx11
include skyline_common.glsl
constant tube_size 0 1 4
pass 0 vertex=stencil_tube.vert pixel=depth_only.frag
