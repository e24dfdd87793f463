// One small scene run unchanged on both backends: the GL tests check the
// pixels and bytes it produces, the null tests the calls it leaves in the log.
// On a 16x16 target it draws:
//   1. an indexed triangle list of a 4x4 quad in columns 0-3, three instances
//      moved down 6 rows each (rows 0-3, 6-9, 12-15), red;
//   2. an indexed strip of two 2-column quads (columns 8-9 and 12-13, rows
//      0-15) cut by the restart index, green;
//   3. a point list of two points at pixels (6, 2) and (6, 13), blue;
// and dispatches one group of 8 that writes i * 7 into word i of a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gpu::scene {

constexpr uint32_t size = 16;

inline std::string blob(const char* text)
{
    return std::string("GLSL#version 450\n") + text;
}

inline const std::string& vs_blob()
{
    static const std::string s = blob(
        "layout(location = 0) in vec4 POSITION0;\n"
        "layout(location = 1) in vec4 COLOR0;\n"
        "layout(location = 2) in vec2 TEXCOORD7;\n"
        "layout(location = 0) out vec4 colour;\n"
        "out gl_PerVertex { vec4 gl_Position; };\n"
        "void main() { gl_Position = vec4(POSITION0.xy + TEXCOORD7, POSITION0.zw); colour = COLOR0; }\n");
    return s;
}

struct Scene {
    Texture2D* target = nullptr;
    RenderTargetView* rtv = nullptr;
    VertexShader* vs = nullptr;
    PixelShader* ps = nullptr;
    ComputeShader* cs = nullptr;
    InputLayout* layout = nullptr;
    Buffer* vertices = nullptr;
    Buffer* instances = nullptr;
    Buffer* indices = nullptr;
    Buffer* words = nullptr;
    UnorderedAccessView* words_uav = nullptr;

    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene()
    {
        Object* all[] = {words_uav, words, indices, instances, vertices, layout, cs, ps, vs, rtv, target};
        for (Object* o : all) {
            if (o != nullptr) {
                o->Release();
            }
        }
    }
};

struct SceneVertex {
    float x, y, z, w, r, g, b, a;
};

// Pixel (x, y) of the target in clip space.
inline float clip_x(float x)
{
    return x / size * 2.0f - 1.0f;
}
inline float clip_y(float y)
{
    return 1.0f - y / size * 2.0f;
}

// Makes the scene's objects; false when one could not be made.
inline bool build(Device* device, Scene* s)
{
    const Texture2DDesc td = {size,
                              size,
                              1,
                              1,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              1,
                              0,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                              0,
                              0};
    if (FAILED(device->CreateTexture2D(&td, nullptr, &s->target)) ||
        FAILED(device->CreateRenderTargetView(s->target, nullptr, &s->rtv))) {
        return false;
    }
    const std::string ps = blob(
        "layout(location = 0) in vec4 colour;\n"
        "layout(location = 0) out vec4 target0;\n"
        "void main() { target0 = colour; }\n");
    const std::string cs = blob(
        "layout(local_size_x = 8) in;\n"
        "layout(std430, binding = 3) buffer Words { uint w[]; };\n"
        "void main() { w[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 7u; }\n");
    const std::string& vs = vs_blob();
    if (FAILED(device->CreateVertexShader(vs.data(), vs.size(), &s->vs)) ||
        FAILED(device->CreatePixelShader(ps.data(), ps.size(), &s->ps)) ||
        FAILED(device->CreateComputeShader(cs.data(), cs.size(), &s->cs))) {
        return false;
    }
    const InputElementDesc elements[3] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 7, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1}};
    if (FAILED(device->CreateInputLayout(elements, 3, vs.data(), vs.size(), &s->layout))) {
        return false;
    }
    auto quad = [](float x0, float y0, float x1, float y1, float r, float g, float b) {
        return std::vector<SceneVertex>{{clip_x(x0), clip_y(y0), 0.5f, 1, r, g, b, 1},
                                        {clip_x(x1), clip_y(y0), 0.5f, 1, r, g, b, 1},
                                        {clip_x(x0), clip_y(y1), 0.5f, 1, r, g, b, 1},
                                        {clip_x(x1), clip_y(y1), 0.5f, 1, r, g, b, 1}};
    };
    std::vector<SceneVertex> v = quad(0, 0, 4, 4, 1, 0, 0);  // 0-3
    for (const auto& q : {quad(8, 0, 10, 16, 0, 1, 0), quad(12, 0, 14, 16, 0, 1, 0)}) {
        v.insert(v.end(), q.begin(), q.end());  // 4-11
    }
    v.push_back({clip_x(6.5f), clip_y(2.5f), 0.5f, 1, 0, 0, 1, 1});  // 12, 13
    v.push_back({clip_x(6.5f), clip_y(13.5f), 0.5f, 1, 0, 0, 1, 1});
    const float shift[6] = {0, 0, 0, -0.75f, 0, -1.5f};  // 6 rows per instance
    // List indices 0-5, then the strip (relative to base vertex 4) 6-14.
    const uint16_t idx[15] = {0, 1, 2, 1, 3, 2, 0, 1, 2, 3, 0xFFFF, 4, 5, 6, 7};
    auto immutable = [&](const void* data, uint32_t bytes, uint32_t bind, Buffer** out) {
        const BufferDesc bd = {bytes, D3D11_USAGE_IMMUTABLE, bind, 0, 0, 0};
        const SubresourceData init = {data, 0, 0};
        return SUCCEEDED(device->CreateBuffer(&bd, &init, out));
    };
    if (!immutable(v.data(), static_cast<uint32_t>(v.size() * sizeof(SceneVertex)), D3D11_BIND_VERTEX_BUFFER,
                   &s->vertices) ||
        !immutable(shift, sizeof(shift), D3D11_BIND_VERTEX_BUFFER, &s->instances) ||
        !immutable(idx, sizeof(idx), D3D11_BIND_INDEX_BUFFER, &s->indices)) {
        return false;
    }
    const BufferDesc wd = {32,
                           D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                           0,
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                           4};
    return SUCCEEDED(device->CreateBuffer(&wd, nullptr, &s->words)) &&
           SUCCEEDED(device->CreateUnorderedAccessView(s->words, nullptr, &s->words_uav));
}

// Issues the scene's calls (three draws, one dispatch).
inline void run(DeviceContext* c, const Scene& s)
{
    const float black[4] = {0, 0, 0, 1};
    c->ClearRenderTargetView(s.rtv, black);
    RenderTargetView* rtv = s.rtv;
    c->OMSetRenderTargets(1, &rtv, nullptr);
    const Viewport vp = {0, 0, size, size, 0, 1};
    c->RSSetViewports(1, &vp);
    c->IASetInputLayout(s.layout);
    Buffer* vbs[2] = {s.vertices, s.instances};
    const uint32_t strides[2] = {sizeof(SceneVertex), 8}, offsets[2] = {0, 0};
    c->IASetVertexBuffers(0, 2, vbs, strides, offsets);
    c->IASetIndexBuffer(s.indices, DXGI_FORMAT_R16_UINT, 0);
    c->VSSetShader(s.vs);
    c->PSSetShader(s.ps);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->DrawIndexedInstanced(6, 3, 0, 0, 0);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    c->DrawIndexed(9, 6, 4);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    c->Draw(2, 12);
    c->CSSetShader(s.cs);
    UnorderedAccessView* uav = s.words_uav;
    c->CSSetUnorderedAccessViews(3, 1, &uav, nullptr);
    c->Dispatch(1, 1, 1);
}

}  // namespace gpu::scene
