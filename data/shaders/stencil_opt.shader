# Light-volume marking: a sphere or a custom volume into the stencil buffer.
technique stencil_opt.fxo_pc_dx11
include skyline_common.glsl
pass 0 vertex=stencil.vert pixel=depth_only.frag
