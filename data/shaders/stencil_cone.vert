#version 450 core
// A cone light's volume from a unit cone (apex at the origin, axis +z,
// rim at z = 1): the material constant vertex_cone_parameters holds the
// half angle (at most pi/2), the volume scale, the radius and the segment
// count.
layout(std140, binding = 0) uniform cb_0 { vec4 r[30]; } cb0;
in vec3 POSITION0;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vec4 cone = cb0.r[0];
    float reach = cone.y * cone.z;
    float spread = tan(min(cone.x, 1.5)) * reach;
    vec3 p = vec3(POSITION0.xy * spread, POSITION0.z * reach);
    gl_Position = skyline_eye_to_clip(skyline_object_to_eye(p));
}
