#version 450 core
// A position and a texture coordinate.
in vec3 POSITION0;
in vec2 TEXCOORD0;
layout(location = 0) out vec2 uv;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    uv = TEXCOORD0;
    gl_Position = skyline_eye_to_clip(skyline_object_to_eye(POSITION0));
}
