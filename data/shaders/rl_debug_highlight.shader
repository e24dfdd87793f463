# The default technique and the fallback of every type-0 draw: any vertex
# format with a position, in a flat highlight colour.
technique rl_debug_highlight.fxo_pc_dx11
include skyline_common.glsl
pass 0 vertex=position.vert pixel=highlight.frag
