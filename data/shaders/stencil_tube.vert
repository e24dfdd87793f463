#version 450 core
// A tube light's volume from a unit capsule (radius 1 around the z axis,
// the cylinder from z = 0 to z = 1, caps beyond): the material constant
// tube_size holds the scaled radius and the tube's length.
layout(std140, binding = 0) uniform cb_0 { vec4 r[30]; } cb0;
in vec3 POSITION0;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vec2 size = cb0.r[0].xy;
    float along = clamp(POSITION0.z, 0.0, 1.0) * size.y + (POSITION0.z - clamp(POSITION0.z, 0.0, 1.0)) * size.x;
    vec3 p = vec3(POSITION0.xy * size.x, along);
    gl_Position = skyline_eye_to_clip(skyline_object_to_eye(p));
}
