#version 450 core
// One triangle over the whole target, from the vertex index alone (no
// vertex inputs); the texture coordinate runs 0 to 1 across the target,
// top row first.
layout(location = 0) out vec2 uv;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    uv = vec2(p.x, p.y);
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
}
