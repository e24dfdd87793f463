#version 450 core
// Any vertex format with a position: the position alone, placed and
// projected.
in vec3 POSITION0;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    gl_Position = skyline_eye_to_clip(skyline_object_to_eye(POSITION0));
}
