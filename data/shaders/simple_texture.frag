#version 450 core
// The texture at slot 0 as it is.
layout(binding = 0) uniform sampler2D diffuse_s0;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 target0;

void main()
{
    vec4 c = texture(diffuse_s0, uv);
    SKYLINE_ALPHA_TEST(c.a)
    target0 = c;
}
