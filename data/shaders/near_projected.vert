#version 450 core
// The position projected onto the near plane: depth 0 wherever it lies.
in vec3 POSITION0;
out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vec4 clip = skyline_eye_to_clip(skyline_object_to_eye(POSITION0));
    gl_Position = vec4(clip.xy, 0.0, clip.w);
}
