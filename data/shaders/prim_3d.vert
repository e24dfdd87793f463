#version 450 core
// The primitive renderer's 3D vertex: a position, a texture coordinate and
// a B8G8R8A8 colour.
in vec3 POSITION0;
in vec2 TEXCOORD0;
in vec4 COLOR0;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 color;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    uv = TEXCOORD0;
    color = COLOR0;
    gl_Position = skyline_eye_to_clip(skyline_object_to_eye(POSITION0));
}
