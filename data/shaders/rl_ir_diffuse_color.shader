# A flat diffuse colour, the surface of the shadow-caster debug view: the
# material constants Diffuse_Color and Specular_Power (its w scales the
# colour's brightness).
technique rl_ir_diffuse_color.fxo_pc_dx11
include skyline_common.glsl
constant Diffuse_Color 0 1 4
constant Specular_Power 1 1 4
pass 0 vertex=position.vert pixel=ir_diffuse_color.frag
