#version 450 core
// The vertex colour.
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 target0;

void main()
{
    SKYLINE_ALPHA_TEST(color.a)
    target0 = color;
}
