#version 450 core
// A video frame in three planes (Y, Cr, Cb at slots 0-2) turned into RGB,
// times the vertex colour.
layout(binding = 0) uniform sampler2D plane_y_s1;
layout(binding = 1) uniform sampler2D plane_cr_s1;
layout(binding = 2) uniform sampler2D plane_cb_s1;
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 target0;

void main()
{
    float y = 1.164 * (texture(plane_y_s1, uv).r - 0.0625);
    float cr = texture(plane_cr_s1, uv).r - 0.5;
    float cb = texture(plane_cb_s1, uv).r - 0.5;
    vec4 c = vec4(y + 1.596 * cr, y - 0.813 * cr - 0.391 * cb, y + 2.018 * cb, 1.0) * color;
    SKYLINE_ALPHA_TEST(c.a)
    target0 = c;
}
