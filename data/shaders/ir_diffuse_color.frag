#version 450 core
// The material's diffuse colour, brightened by the specular power's w (1.0
// leaves it as it is).
layout(std140, binding = 0) uniform cb_0 { vec4 r[30]; } cb0;
layout(location = 0) out vec4 target0;

void main()
{
    vec4 diffuse = cb0.r[0];
    float power = cb0.r[1].w;
    target0 = vec4(diffuse.rgb * max(power, 0.0), diffuse.a);
}
