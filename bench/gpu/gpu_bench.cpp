// 10,000 small instanced draws and 10,000 separate draws per frame, each with
// its own 256-byte constant record, issued through the GPU layer and through
// OpenGL called directly with equivalent objects on the same headless
// context. Targets are tiny so that rasterisation stays out of the figures;
// every frame ends with a finish. The layer's overhead is printed as a time
// ratio at the end.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu_gl.h"

namespace {

using namespace gpu;

constexpr int draws = 10000;
constexpr uint32_t record = 256;
constexpr uint32_t target_size = 32;

const char* vs_text =
    "#version 450\n"
    "layout(location = 0) in vec2 POSITION0;\n"
    "layout(location = 1) in vec2 TEXCOORD7;\n"
    "layout(std140, binding = 4) uniform cb_4 { vec4 r[16]; };\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "void main() { gl_Position = vec4(POSITION0 * 0.01 + TEXCOORD7 + r[0].xy, 0.5, 1.0); }\n";
const char* ps_text =
    "#version 450\n"
    "layout(std140, binding = 4) uniform cb_4 { vec4 r[16]; };\n"
    "layout(location = 0) out vec4 target0;\n"
    "void main() { target0 = r[1]; }\n";

const float quad[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
const float instances[8] = {0, 0, 0.1f, 0, 0, 0.1f, 0.1f, 0.1f};

// The fastest frame of each run, [instanced, separate]: the least disturbed
// by other load on the machine.
double seconds_layer[2], seconds_raw[2];

// The headless device both comparators run on (raw GL uses its context).
struct Device {
    std::unique_ptr<Platform> platform;
    Factory* factory = nullptr;
    Adapter* adapter = nullptr;
    gpu::Device* device = nullptr;
    DeviceContext* context = nullptr;

    bool open()
    {
        platform = create_egl_platform();
        if (platform == nullptr || FAILED(CreateDXGIFactory(*platform, &factory)) ||
            FAILED(factory->EnumAdapters(0, &adapter))) {
            return false;
        }
        const uint32_t level = D3D_FEATURE_LEVEL_11_0;
        return SUCCEEDED(D3D11CreateDevice(adapter, 0, &level, 1, &device, nullptr, &context));
    }
    ~Device()
    {
        for (Object* o : {static_cast<Object*>(context), static_cast<Object*>(device), static_cast<Object*>(adapter),
                          static_cast<Object*>(factory)}) {
            if (o != nullptr) {
                o->Release();
            }
        }
    }
};

std::string blob(const char* text)
{
    return std::string("GLSL") + text;
}

void layer_frames(benchmark::State& state, bool instanced)
{
    Device d;
    if (!d.open()) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    const std::string vs_blob = blob(vs_text), ps_blob = blob(ps_text);
    VertexShader* vs = nullptr;
    PixelShader* ps = nullptr;
    d.device->CreateVertexShader(vs_blob.data(), vs_blob.size(), &vs);
    d.device->CreatePixelShader(ps_blob.data(), ps_blob.size(), &ps);
    const InputElementDesc elements[2] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 7, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1}};
    InputLayout* layout = nullptr;
    d.device->CreateInputLayout(elements, 2, vs_blob.data(), vs_blob.size(), &layout);
    auto immutable = [&](const void* data, uint32_t size, uint32_t bind) {
        const BufferDesc bd = {size, D3D11_USAGE_IMMUTABLE, bind, 0, 0, 0};
        const SubresourceData init = {data, 0, 0};
        Buffer* b = nullptr;
        d.device->CreateBuffer(&bd, &init, &b);
        return b;
    };
    Buffer* vb[2] = {immutable(quad, sizeof(quad), D3D11_BIND_VERTEX_BUFFER),
                     immutable(instances, sizeof(instances), D3D11_BIND_VERTEX_BUFFER)};
    Buffer* ib = immutable(indices, sizeof(indices), D3D11_BIND_INDEX_BUFFER);
    const BufferDesc cd = {
        draws * record, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Buffer* ring = nullptr;
    d.device->CreateBuffer(&cd, nullptr, &ring);
    const Texture2DDesc td = {target_size,
                              target_size,
                              1,
                              1,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              1,
                              0,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET,
                              0,
                              0};
    Texture2D* target = nullptr;
    d.device->CreateTexture2D(&td, nullptr, &target);
    RenderTargetView* rtv = nullptr;
    d.device->CreateRenderTargetView(target, nullptr, &rtv);
    Query* fence = nullptr;
    d.device->CreateQuery(QueryKind::event, &fence);

    DeviceContext* c = d.context;
    c->OMSetRenderTargets(1, &rtv, nullptr);
    const Viewport vp = {0, 0, target_size, target_size, 0, 1};
    c->RSSetViewports(1, &vp);
    c->IASetInputLayout(layout);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const uint32_t strides[2] = {8, 8}, offsets[2] = {0, 0};
    c->IASetVertexBuffers(0, 2, vb, strides, offsets);
    c->IASetIndexBuffer(ib, DXGI_FORMAT_R16_UINT, 0);
    c->VSSetShader(vs);
    c->PSSetShader(ps);
    const uint32_t per_draw = instanced ? 4 : 1;
    double fastest = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        MappedSubresource m{};
        c->Map(ring, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &m);
        for (int i = 0; i < draws; ++i) {
            auto* regs = reinterpret_cast<float*>(static_cast<uint8_t*>(m.data) + i * record);
            regs[0] = -0.9f + static_cast<float>(i % 100) * 0.018f;
            regs[1] = -0.9f + static_cast<float>(i / 100) * 0.018f;
            regs[4] = regs[5] = regs[6] = regs[7] = 1.0f;
        }
        c->Unmap(ring, 0);
        for (int i = 0; i < draws; ++i) {
            const uint32_t first = static_cast<uint32_t>(i) * (record / 16), num = 16;
            c->VSSetConstantBuffers1(4, 1, &ring, &first, &num);
            c->PSSetConstantBuffers1(4, 1, &ring, &first, &num);
            if (instanced) {
                c->DrawIndexedInstanced(6, per_draw, 0, 0, 0);
            } else {
                c->DrawIndexed(6, 0, 0);
            }
        }
        c->End(fence);
        while (c->GetData(fence, nullptr, 0, 0) == S_FALSE) {
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fastest = frames++ == 0 ? t : std::min(fastest, t);
    }
    seconds_layer[instanced ? 0 : 1] = fastest;
    c->ClearState();
    for (Object* o : std::initializer_list<Object*>{fence, rtv, target, ring, ib, vb[0], vb[1], layout, vs, ps}) {
        o->Release();
    }
}

GLuint compile(GLenum stage, const char* text)
{
    return glCreateShaderProgramv(stage, 1, &text);
}

// The same frames with GL called directly: objects made once, then per draw
// one uniform-buffer range per stage and the draw.
void raw_frames(benchmark::State& state, bool instanced)
{
    Device d;
    if (!d.open()) {
        state.SkipWithError("no headless OpenGL 4.5 context");
        return;
    }
    d.context->Acquire();  // the context is current on this thread
    const GLuint vs = compile(GL_VERTEX_SHADER, vs_text), ps = compile(GL_FRAGMENT_SHADER, ps_text);
    GLuint pipeline = 0;
    glCreateProgramPipelines(1, &pipeline);
    glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
    glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps);
    GLuint buffers[4] = {};
    glCreateBuffers(4, buffers);
    glNamedBufferStorage(buffers[0], sizeof(quad), quad, 0);
    glNamedBufferStorage(buffers[1], sizeof(instances), instances, 0);
    glNamedBufferStorage(buffers[2], sizeof(indices), indices, 0);
    const GLbitfield map = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(buffers[3], draws * record, nullptr, map);
    auto* ring = static_cast<uint8_t*>(glMapNamedBufferRange(buffers[3], 0, draws * record, map));
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 1);
    glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 1, 1);
    glVertexArrayBindingDivisor(vao, 1, 1);
    glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, 8);
    glVertexArrayVertexBuffer(vao, 1, buffers[1], 0, 8);
    glVertexArrayElementBuffer(vao, buffers[2]);
    GLuint target = 0, fbo = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &target);
    glTextureStorage2D(target, 1, GL_RGBA8, target_size, target_size);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glViewport(0, 0, target_size, target_size);
    glUseProgram(0);
    glBindProgramPipeline(pipeline);
    glBindVertexArray(vao);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_CULL_FACE);
    const GLsizei per_draw = instanced ? 4 : 1;
    double fastest = 0;
    int frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < draws; ++i) {
            auto* regs = reinterpret_cast<float*>(ring + i * record);
            regs[0] = -0.9f + static_cast<float>(i % 100) * 0.018f;
            regs[1] = -0.9f + static_cast<float>(i / 100) * 0.018f;
            regs[4] = regs[5] = regs[6] = regs[7] = 1.0f;
        }
        for (int i = 0; i < draws; ++i) {
            // The layer binds the range for each stage that asks; GL has one
            // binding point for both, so the direct code binds it once.
            glBindBufferRange(GL_UNIFORM_BUFFER, 4, buffers[3], static_cast<GLintptr>(i) * record, record);
            if (instanced) {
                glDrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, per_draw, 0,
                                                              0);
            } else {
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        while (glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0) == GL_TIMEOUT_EXPIRED) {
        }
        glDeleteSync(sync);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fastest = frames++ == 0 ? t : std::min(fastest, t);
    }
    seconds_raw[instanced ? 0 : 1] = fastest;
    glBindVertexArray(0);
    glBindProgramPipeline(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &target);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(4, buffers);
    glDeleteProgramPipelines(1, &pipeline);
    glDeleteProgram(vs);
    glDeleteProgram(ps);
}

void BM_layer_instanced(benchmark::State& s)
{
    layer_frames(s, true);
}
void BM_raw_instanced(benchmark::State& s)
{
    raw_frames(s, true);
}
void BM_layer_separate(benchmark::State& s)
{
    layer_frames(s, false);
}
void BM_raw_separate(benchmark::State& s)
{
    raw_frames(s, false);
}
BENCHMARK(BM_layer_instanced)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_raw_instanced)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_layer_separate)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_raw_separate)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* names[2] = {"instanced", "separate"};
    for (int i = 0; i < 2; ++i) {
        if (seconds_raw[i] > 0 && seconds_layer[i] > 0) {
            std::printf(
                "%s: fastest frame: layer %.2f ms, raw GL %.2f ms per frame of %d draws, ratio %.2fx (target 1.30x)\n",
                names[i], seconds_layer[i] * 1e3, seconds_raw[i] * 1e3, draws, seconds_layer[i] / seconds_raw[i]);
        }
    }
    return 0;
}
