#version 450 core
// The texture at slot 0 (linear wrap sampler) times the vertex colour.
layout(binding = 0) uniform sampler2D diffuse_s0;
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 target0;

void main()
{
    vec4 c = texture(diffuse_s0, uv) * color;
    SKYLINE_ALPHA_TEST(c.a)
    target0 = c;
}
