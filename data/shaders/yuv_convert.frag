#version 450 core
// Full-range BT.601 YUV of the colour target, the component chosen by the
// mask (1, 0, 0, 0) Y, (0, 1, 0, 0) U, (0, 0, 1, 0) V:
//   Y =  0.299    R + 0.587    G + 0.114    B
//   U = -0.168736 R - 0.331264 G + 0.5      B + 0.5
//   V =  0.5      R - 0.418688 G - 0.081312 B + 0.5
// Tests compute their expected planes with the same coefficients.
layout(std140, binding = 0) uniform cb_0 { vec4 r[30]; } cb0;
layout(binding = 0) uniform sampler2D diffuse_s0;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 target0;

void main()
{
    vec3 c = texture(diffuse_s0, uv).rgb;
    vec3 yuv = vec3(dot(c, vec3(0.299, 0.587, 0.114)),
                    dot(c, vec3(-0.168736, -0.331264, 0.5)) + 0.5,
                    dot(c, vec3(0.5, -0.418688, -0.081312)) + 0.5);
    float v = dot(cb0.r[0].xyz, yuv);
    target0 = vec4(v, v, v, 1.0);
}
