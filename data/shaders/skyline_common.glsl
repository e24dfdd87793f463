// The engine's shared GLSL header, put after the #version line of every
// source by the shader pack tool. How the engine's programs are written
// (the GPU layer's conventions):
// - Engine constant buffer b is `layout(std140, binding = b) uniform cb_b
//   { vec4 r[N]; }` with N = 30, 48, 15, 14, 768, 15, 8, 37, 27, 65, 52 for
//   b = 0..10; vec4 register arrays only (buffer 0 holds the material's
//   constants at the registers the technique file names).
// - Matrices are dot products with their registers: the CPU uploads
//   transposed row-vector matrices (engine constant 19, buffer 1 registers
//   34-37: view x projection; 18, registers 30-33: view; 28, buffer 2
//   registers 4-6: the object transform relative to the eye).
// - Clip space is Direct3D's (depth 0 to 1); the layer sets clip control.
// - Vertex inputs are named after their semantics (POSITION0, TEXCOORD0,
//   COLOR0 ...; integer formats read as ivec/uvec), at most 16 of them.
// - Textures sit at unit = slot (pixel), 16 + slot (vertex), 32 + slot
//   (compute); the fixed sampler a texture takes is named by the suffix
//   _s<N> of its uniform's name (sampler 15 compares: sampler2DShadow).
// - Fragment output i is render target i.
// - The alpha test discards below engine constant 32's x (buffer 3
//   register 0; -1 when the test is off).
layout(std140, binding = 1) uniform cb_1 { vec4 r[48]; } cb1;
layout(std140, binding = 2) uniform cb_2 { vec4 r[15]; } cb2;
layout(std140, binding = 3) uniform cb_3 { vec4 r[14]; } cb3;

// A point of the object placed relative to the eye (engine constant 28).
vec4 skyline_object_to_eye(vec3 p)
{
    vec4 q = vec4(p, 1.0);
    return vec4(dot(cb2.r[4], q), dot(cb2.r[5], q), dot(cb2.r[6], q), 1.0);
}

// An eye-relative point in clip space (engine constant 19).
vec4 skyline_eye_to_clip(vec4 p)
{
    return vec4(dot(cb1.r[34], p), dot(cb1.r[35], p), dot(cb1.r[36], p), dot(cb1.r[37], p));
}

// A 2D position in pixels to clip space (engine constant 24: 1 / viewport
// width and height).
vec4 skyline_pixels_to_clip(vec2 p)
{
    vec2 unit = p * cb1.r[47].xy;
    return vec4(unit.x * 2.0 - 1.0, 1.0 - unit.y * 2.0, 0.0, 1.0);
}

// The alpha test (engine constant 32); a macro, since only fragment
// shaders may discard.
#define SKYLINE_ALPHA_TEST(alpha) \
    if ((alpha) < cb3.r[0].x) {   \
        discard;                  \
    }
