#version 450 core
// A light volume's shape (a sphere the renderer scales) placed by the
// object transform; only its depth and stencil count.
in vec3 POSITION0;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    gl_Position = skyline_eye_to_clip(skyline_object_to_eye(POSITION0));
}
