# Light-volume marking of a cone light.
technique stencil_cone_opt.fxo_pc_dx11
include skyline_common.glsl
constant vertex_cone_parameters 0 1 4
pass 0 vertex=stencil_cone.vert pixel=depth_only.frag
