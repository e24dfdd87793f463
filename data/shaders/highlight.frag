#version 450 core
// The flat highlight colour of the debug technique: whatever draws with it
// stands out.
layout(location = 0) out vec4 target0;

void main()
{
    target0 = vec4(1.0, 0.0, 1.0, 1.0);
}
