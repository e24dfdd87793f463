// Image tests of the GL pipeline on small targets: each draws a few
// primitives through the layer, reads the target back and compares every
// pixel with colours computed here (one step per channel of tolerance,
// pixels on primitive edges left out). A failing image is written to the
// working directory as a BMP for inspection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/gl/gl_device_fixture.h"
#include "platform/gpu/gpu_gl.h"
#include "platform/gpu/gpu_test_ref.h"
#include "platform/gpu/pipeline_scene.h"
#include "support/bmp_file.h"
#include "support/debug_capture.h"

namespace gpu {
namespace {

using gpu_test::Ref;

using Rgba = std::array<int, 4>;
using Expect = std::function<std::optional<Rgba>(int x, int y)>;

std::string image_glsl(const std::string& source)
{
    return "GLSL#version 450\n" + source;
}

int to_byte(float v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// A vertex with a position in clip space and a colour.
struct Vertex {
    float x, y, z, w;
    float r, g, b, a;
};

constexpr int k_image_size = 16;

class pipeline_image : public gl_test::device_fixture {
protected:
    void SetUp() override
    {
        const uint32_t levels[] = {D3D_FEATURE_LEVEL_11_0};
        open_device(levels, 1, nullptr);
        if (!device_opened()) {
            return;
        }

        vs = vertex_shader(
            "layout(location = 0) in vec4 POSITION0;\n"
            "layout(location = 1) in vec4 COLOR0;\n"
            "layout(location = 0) out vec4 colour;\n"
            "out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n"
            "void main() { gl_Position = POSITION0; colour = COLOR0; }\n");
        ps = pixel_shader(
            "layout(location = 0) in vec4 colour;\n"
            "layout(location = 0) out vec4 target0;\n"
            "void main() { target0 = colour; }\n");
        const InputElementDesc elements[2] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        ASSERT_EQ(device->CreateInputLayout(elements, 2, vs_source.data(), vs_source.size(), layout.put()), S_OK);
        make_target(DXGI_FORMAT_R8G8B8A8_UNORM, target, rtv);
    }

    void TearDown() override
    {
        if (context.get() != nullptr) {
            context->ClearState();
        }
        owned_buffers.clear();
        owned_ps.clear();
        owned_vs.clear();
        layout.reset();
        rtv.reset();
        target.reset();
        close_device();
    }

    VertexShader* vertex_shader(const std::string& body)
    {
        vs_source = image_glsl(body);
        VertexShader* s = nullptr;
        EXPECT_EQ(device->CreateVertexShader(vs_source.data(), vs_source.size(), &s), S_OK);
        owned_vs.emplace_back(s);
        return s;
    }
    PixelShader* pixel_shader(const std::string& body)
    {
        const std::string src = image_glsl(body);
        PixelShader* s = nullptr;
        EXPECT_EQ(device->CreatePixelShader(src.data(), src.size(), &s), S_OK);
        owned_ps.emplace_back(s);
        return s;
    }

    void make_target(uint32_t format, Ref<Texture2D>& tex, Ref<RenderTargetView>& view, int w = k_image_size,
                     int h = k_image_size)
    {
        const Texture2DDesc td = {static_cast<uint32_t>(w),
                                  static_cast<uint32_t>(h),
                                  1,
                                  1,
                                  format,
                                  1,
                                  0,
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
        ASSERT_EQ(device->CreateTexture2D(&td, nullptr, tex.put()), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(tex.get(), nullptr, view.put()), S_OK);
    }

    void make_depth(uint32_t format, Ref<Texture2D>& tex, Ref<DepthStencilView>& view)
    {
        const Texture2DDesc td = {
            k_image_size, k_image_size, 1, 1, format, 1, 0, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
        ASSERT_EQ(device->CreateTexture2D(&td, nullptr, tex.put()), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(tex.get(), nullptr, view.put()), S_OK);
    }

    Buffer* buffer(const void* data, uint32_t bytes, uint32_t bind)
    {
        const BufferDesc bd = {bytes, D3D11_USAGE_IMMUTABLE, bind, 0, 0, 0};
        const SubresourceData init = {data, 0, 0};
        Buffer* b = nullptr;
        EXPECT_EQ(device->CreateBuffer(&bd, &init, &b), S_OK);
        owned_buffers.emplace_back(b);
        return b;
    }

    // Binds the target (and depth) with a full viewport and draws the vertices
    // with the default shaders.
    void bind_target(DepthStencilView* dsv = nullptr)
    {
        RenderTargetView* targets[1] = {rtv.get()};
        context->OMSetRenderTargets(1, targets, dsv);
        const Viewport vp = {0, 0, k_image_size, k_image_size, 0, 1};
        context->RSSetViewports(1, &vp);
    }

    void draw(const std::vector<Vertex>& verts, uint32_t topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST,
              PixelShader* pixel = nullptr)
    {
        Buffer* vb =
            buffer(verts.data(), static_cast<uint32_t>(verts.size() * sizeof(Vertex)), D3D11_BIND_VERTEX_BUFFER);
        const uint32_t stride = sizeof(Vertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetInputLayout(layout.get());
        context->IASetPrimitiveTopology(topology);
        context->VSSetShader(vs);
        context->PSSetShader(pixel != nullptr ? pixel : ps);
        context->Draw(static_cast<uint32_t>(verts.size()), 0);
    }

    void clear(const float rgba[4]) { context->ClearRenderTargetView(rtv.get(), rgba); }

    // Every byte of subresource `sub`, rows tightly packed, top row first.
    std::vector<uint8_t> read(Texture2D* tex, uint32_t sub = 0)
    {
        Texture2DDesc d{};
        tex->GetDesc(&d);
        d.usage = D3D11_USAGE_STAGING;
        d.bind_flags = 0;
        d.cpu_access_flags = D3D11_CPU_ACCESS_READ;
        d.misc_flags = 0;
        Ref<Texture2D> staging;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, staging.put()), S_OK);
        context->CopyResource(staging.get(), tex);
        MappedSubresource m{};
        EXPECT_EQ(context->Map(staging.get(), sub, D3D11_MAP_READ, 0, &m), S_OK);
        const auto* p = static_cast<const uint8_t*>(m.data);
        std::vector<uint8_t> out(p, p + m.depth_pitch);
        context->Unmap(staging.get(), sub);
        return out;
    }

    // Compares an RGBA8 image with `expect` (nullopt: not checked); on a
    // mismatch reports the first bad pixel and writes the image out.
    void check_image(const std::string& name, const std::vector<uint8_t>& px, const Expect& expect,
                     int w = k_image_size, int h = k_image_size)
    {
        ASSERT_EQ(px.size(), static_cast<size_t>(w * h * 4));
        int bad = 0;
        std::string first;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::optional<Rgba> e = expect(x, y);
                if (!e) {
                    continue;
                }
                const uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
                bool ok = true;
                for (int c = 0; c < 4; ++c) {
                    ok = ok && std::abs(p[c] - (*e)[c]) <= 1;
                }
                if (!ok && bad++ == 0) {
                    char text[160];
                    std::snprintf(text, sizeof(text), "(%d, %d) is %d %d %d %d, expected %d %d %d %d", x, y, p[0], p[1],
                                  p[2], p[3], (*e)[0], (*e)[1], (*e)[2], (*e)[3]);
                    first = text;
                }
            }
        }
        if (bad != 0) {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string file = std::string(info->name()) + "_" + name + ".bmp";
            std::replace(file.begin(), file.end(), '/', '_');
            write_bmp(file, px, w, h);
            ADD_FAILURE() << name << ": " << bad << " pixels differ, first " << first << " (image in " << file << ")";
        }
    }

    void check_uniform(const std::string& name, const std::vector<uint8_t>& px, Rgba colour)
    {
        check_image(name, px, [&](int, int) { return std::optional<Rgba>(colour); });
    }

    std::string vs_source;
    struct Owned {
        Object* p;
        explicit Owned(Object* o) : p(o) {}
        Owned(Owned&& o) noexcept : p(o.p) { o.p = nullptr; }
        Owned(const Owned&) = delete;
        ~Owned()
        {
            if (p != nullptr) {
                p->Release();
            }
        }
    };
    std::vector<Owned> owned_vs, owned_ps, owned_buffers;
    VertexShader* vs = nullptr;  // owned by owned_vs
    PixelShader* ps = nullptr;   // owned by owned_ps
    Ref<InputLayout> layout;
    Ref<Texture2D> target;
    Ref<RenderTargetView> rtv;
};

// Pixel rectangle [x0, x1) x [y0, y1) as two clockwise triangles (seen with
// y pointing down) at depth z.
std::vector<Vertex> rect(float x0, float y0, float x1, float y1, std::array<float, 4> c, float z = 0.5f,
                         bool clockwise = true)
{
    auto nx = [](float x) { return x / k_image_size * 2.0f - 1.0f; };
    auto ny = [](float y) { return 1.0f - y / k_image_size * 2.0f; };
    const Vertex tl = {nx(x0), ny(y0), z, 1, c[0], c[1], c[2], c[3]};
    const Vertex tr = {nx(x1), ny(y0), z, 1, c[0], c[1], c[2], c[3]};
    const Vertex bl = {nx(x0), ny(y1), z, 1, c[0], c[1], c[2], c[3]};
    const Vertex br = {nx(x1), ny(y1), z, 1, c[0], c[1], c[2], c[3]};
    if (clockwise) {
        return {tl, tr, bl, tr, br, bl};
    }
    return {tl, bl, tr, tr, bl, br};
}

std::vector<Vertex> operator+(std::vector<Vertex> a, const std::vector<Vertex>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::optional<Rgba> in_rect(int x, int y, int x0, int y0, int x1, int y1, Rgba in, Rgba out)
{
    if (x >= x0 && x < x1 && y >= y0 && y < y1) {
        return in;
    }
    return out;
}

const float black[4] = {0, 0, 0, 1};
const std::array<float, 4> red = {1, 0, 0, 1};
const std::array<float, 4> green = {0, 1, 0, 1};

RasterizerState* rasterizer(Device* device, uint32_t cull, bool ccw = false, bool scissor = false)
{
    const RasterizerDesc rd = {D3D11_FILL_SOLID, cull, ccw ? 1 : 0, 0, 0.0f, 0.0f, 1, scissor ? 1 : 0, 0, 0};
    RasterizerState* s = nullptr;
    EXPECT_EQ(device->CreateRasterizerState(&rd, &s), S_OK);
    return s;
}

// Clip space is y up with z in 0..1; row 0 of the target is its top; the
// front face is clockwise unless the state says otherwise.
TEST_F(pipeline_image, ClipSpaceWindingAndEveryCullMode)
{
    bind_target();
    // Left: a clockwise quad; right: the same quad wound the other way.
    const auto scene = rect(0, 0, 8, 16, red) + rect(8, 0, 16, 16, green, 0.5f, false);
    struct Case {
        const char* name;
        uint32_t cull;
        bool ccw;
        bool left, right;
    };
    const Case cases[] = {
        {"none", D3D11_CULL_NONE, false, true, true},       {"back", D3D11_CULL_BACK, false, true, false},
        {"front", D3D11_CULL_FRONT, false, false, true},    {"back_ccw", D3D11_CULL_BACK, true, false, true},
        {"front_ccw", D3D11_CULL_FRONT, true, true, false},
    };
    for (const Case& c : cases) {
        Ref<RasterizerState> rs;
        rs.p = rasterizer(device.get(), c.cull, c.ccw);
        context->RSSetState(rs.get());
        clear(black);
        draw(scene);
        check_image(c.name, read(target.get()), [&](int x, int) -> std::optional<Rgba> {
            if (x < 8) {
                return c.left ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 255};
            }
            return c.right ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255};
        });
    }

    // Top half at y = +1..0 in clip space lands in rows 0-7; z below 0 is
    // clipped away, z up to 1 is kept.
    context->RSSetState(nullptr);
    clear(black);
    draw(rect(0, 0, 16, 8, red, 0.0f) + rect(0, 8, 8, 16, green, -0.25f) + rect(8, 8, 16, 16, green, 0.999f));
    check_image("clip_z", read(target.get()), [](int x, int y) -> std::optional<Rgba> {
        if (y < 8) {
            return Rgba{255, 0, 0, 255};
        }
        return x < 8 ? Rgba{0, 0, 0, 255} : Rgba{0, 255, 0, 255};
    });
}

// What one blend factor gives for a channel, as the blending hardware sees it.
float factor_value(uint32_t f, int c, const float s[4], const float d[4], const float k[4])
{
    switch (f) {
        case D3D11_BLEND_ZERO:
            return 0.0f;
        case D3D11_BLEND_ONE:
            return 1.0f;
        case D3D11_BLEND_SRC_COLOR:
            return s[c];
        case D3D11_BLEND_INV_SRC_COLOR:
            return 1.0f - s[c];
        case D3D11_BLEND_SRC_ALPHA:
            return s[3];
        case D3D11_BLEND_INV_SRC_ALPHA:
            return 1.0f - s[3];
        case D3D11_BLEND_DEST_ALPHA:
            return d[3];
        case D3D11_BLEND_INV_DEST_ALPHA:
            return 1.0f - d[3];
        case D3D11_BLEND_DEST_COLOR:
            return d[c];
        case D3D11_BLEND_INV_DEST_COLOR:
            return 1.0f - d[c];
        case D3D11_BLEND_BLEND_FACTOR:
            return k[c];
        default:  // D3D11_BLEND_INV_BLEND_FACTOR
            return 1.0f - k[c];
    }
}

float blend_op(uint32_t op, float a, float b, float s, float d)
{
    switch (op) {
        case D3D11_BLEND_OP_SUBTRACT:
            return a - b;
        case D3D11_BLEND_OP_REV_SUBTRACT:
            return b - a;
        case D3D11_BLEND_OP_MIN:
            return std::min(s, d);  // factors play no part
        case D3D11_BLEND_OP_MAX:
            return std::max(s, d);
        default:
            return a + b;
    }
}

TEST_F(pipeline_image, EveryBlendFactorAndOperationWithSeparateAlpha)
{
    bind_target();
    const float dst[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 204 / 255.0f};
    const float src[4] = {0.6f, 0.5f, 0.3f, 0.4f};
    const float k[4] = {0.25f, 0.5f, 0.75f, 0.1f};
    const uint32_t factors[] = {D3D11_BLEND_ZERO,         D3D11_BLEND_ONE,
                                D3D11_BLEND_SRC_COLOR,    D3D11_BLEND_INV_SRC_COLOR,
                                D3D11_BLEND_SRC_ALPHA,    D3D11_BLEND_INV_SRC_ALPHA,
                                D3D11_BLEND_DEST_ALPHA,   D3D11_BLEND_INV_DEST_ALPHA,
                                D3D11_BLEND_DEST_COLOR,   D3D11_BLEND_INV_DEST_COLOR,
                                D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_INV_BLEND_FACTOR};
    struct Case {
        uint32_t sf, df, op, sfa, dfa, opa;
    };
    std::vector<Case> cases;
    // Each factor as the source factor (against one) and as the destination
    // factor (against zero); alpha takes another pair to show it is separate.
    for (const uint32_t f : factors) {
        cases.push_back(
            {f, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD});
        cases.push_back(
            {D3D11_BLEND_ZERO, f, D3D11_BLEND_OP_ADD, D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD});
    }
    for (const uint32_t op : {D3D11_BLEND_OP_ADD, D3D11_BLEND_OP_SUBTRACT, D3D11_BLEND_OP_REV_SUBTRACT,
                              D3D11_BLEND_OP_MIN, D3D11_BLEND_OP_MAX}) {
        cases.push_back({D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, op, D3D11_BLEND_ONE, D3D11_BLEND_ONE,
                         D3D11_BLEND_OP_REV_SUBTRACT});
    }
    for (const Case& c : cases) {
        BlendDesc bd{};
        bd.render_target[0] = {1, c.sf, c.df, c.op, c.sfa, c.dfa, c.opa, D3D11_COLOR_WRITE_ENABLE_ALL, {}};
        Ref<BlendState> bs;
        ASSERT_EQ(device->CreateBlendState(&bd, bs.put()), S_OK);
        context->OMSetBlendState(bs.get(), k, 0xFFFFFFFFu);
        clear(dst);
        draw(rect(0, 0, 16, 16, {src[0], src[1], src[2], src[3]}));
        Rgba e{};
        for (int ch = 0; ch < 4; ++ch) {
            const bool alpha = ch == 3;
            const uint32_t sf = alpha ? c.sfa : c.sf, df = alpha ? c.dfa : c.df, op = alpha ? c.opa : c.op;
            // The alpha factors read alpha for every channel they stand for.
            const float a = src[ch] * factor_value(sf, ch, src, dst, k);
            const float b = dst[ch] * factor_value(df, ch, src, dst, k);
            e[ch] = to_byte(blend_op(op, a, b, src[ch], dst[ch]));
        }
        check_uniform("blend_" + std::to_string(c.sf) + "_" + std::to_string(c.df) + "_" + std::to_string(c.op),
                      read(target.get()), e);
    }
}

TEST_F(pipeline_image, IndependentBlendingOnThreeTargets)
{
    Ref<Texture2D> tex[3];
    Ref<RenderTargetView> views[3];
    for (int i = 0; i < 3; ++i) {
        make_target(DXGI_FORMAT_R8G8B8A8_UNORM, tex[i], views[i]);
    }
    PixelShader* ps3 = pixel_shader(
        "layout(location = 0) in vec4 colour;\n"
        "layout(location = 0) out vec4 t0;\n"
        "layout(location = 1) out vec4 t1;\n"
        "layout(location = 2) out vec4 t2;\n"
        "void main() { t0 = colour; t1 = colour; t2 = colour; }\n");
    RenderTargetView* targets[3] = {views[0].get(), views[1].get(), views[2].get()};
    context->OMSetRenderTargets(3, targets, nullptr);
    const Viewport vp = {0, 0, k_image_size, k_image_size, 0, 1};
    context->RSSetViewports(1, &vp);
    const float dst[4] = {0.2f, 0.2f, 0.8f, 1.0f};
    for (const bool independent : {true, false}) {
        BlendDesc bd{};
        bd.independent_blend_enable = independent ? 1 : 0;
        // 0 adds, 1 writes red only without blending, 2 keeps the minimum.
        bd.render_target[0] = {1, 2, 2, D3D11_BLEND_OP_ADD, 2, 1, D3D11_BLEND_OP_ADD, 0xF, {}};
        bd.render_target[1] = {0, 2, 1, D3D11_BLEND_OP_ADD, 2, 1, D3D11_BLEND_OP_ADD, 0x1, {}};
        bd.render_target[2] = {1, 2, 2, D3D11_BLEND_OP_MIN, 2, 2, D3D11_BLEND_OP_MIN, 0xF, {}};
        Ref<BlendState> bs;
        ASSERT_EQ(device->CreateBlendState(&bd, bs.put()), S_OK);
        context->OMSetBlendState(bs.get(), nullptr, 0xFFFFFFFFu);
        for (auto& v : views) {
            context->ClearRenderTargetView(v.get(), dst);
        }
        draw(rect(0, 0, 16, 16, {0.4f, 0.6f, 0.4f, 0.0f}), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, ps3);
        // Colour one + one (blue saturates), alpha one * source + zero.
        const Rgba added_alpha = {153, 204, 255, 0};
        const Rgba red_only = {102, 51, 204, 255};
        const Rgba minimum = {51, 51, 102, 0};
        const std::string tag = independent ? "independent_" : "shared_";
        check_uniform(tag + "0", read(tex[0].get()), added_alpha);
        check_uniform(tag + "1", read(tex[1].get()), independent ? red_only : added_alpha);
        check_uniform(tag + "2", read(tex[2].get()), independent ? minimum : added_alpha);
    }
}

DepthStencilState* depth_state(Device* device, const DepthStencilDesc& d)
{
    DepthStencilState* s = nullptr;
    EXPECT_EQ(device->CreateDepthStencilState(&d, &s), S_OK);
    return s;
}

TEST_F(pipeline_image, DepthFunctionsAndWriteMask)
{
    Ref<Texture2D> depth;
    Ref<DepthStencilView> dsv;
    make_depth(DXGI_FORMAT_D32_FLOAT, depth, dsv);
    bind_target(dsv.get());
    // Three columns at z 0.25, 0.5 and 0.75 against a depth of 0.5.
    const auto scene = rect(0, 0, 5, 16, red, 0.25f) + rect(5, 0, 11, 16, red, 0.5f) + rect(11, 0, 16, 16, red, 0.75f);
    struct Case {
        uint32_t func;
        bool pass[3];
    };
    const Case cases[] = {
        {D3D11_COMPARISON_NEVER, {false, false, false}},       {D3D11_COMPARISON_LESS, {true, false, false}},
        {D3D11_COMPARISON_EQUAL, {false, true, false}},        {D3D11_COMPARISON_LESS_EQUAL, {true, true, false}},
        {D3D11_COMPARISON_GREATER, {false, false, true}},      {D3D11_COMPARISON_NOT_EQUAL, {true, false, true}},
        {D3D11_COMPARISON_GREATER_EQUAL, {false, true, true}}, {D3D11_COMPARISON_ALWAYS, {true, true, true}},
    };
    for (const Case& c : cases) {
        Ref<DepthStencilState> ds;
        ds.p = depth_state(device.get(), {1, D3D11_DEPTH_WRITE_MASK_ZERO, c.func, 0, 0xFF, 0xFF, {}, {}, {}});
        context->OMSetDepthStencilState(ds.get(), 0);
        clear(black);
        context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 0.5f, 0);
        draw(scene);
        check_image("func_" + std::to_string(c.func), read(target.get()), [&](int x, int) {
            const int col = x < 5 ? 0 : x < 11 ? 1 : 2;
            return std::optional<Rgba>(c.pass[col] ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 255});
        });
    }

    // Write mask: zero keeps the cleared depth, all stores the drawn one.
    for (const uint32_t mask : {D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_DEPTH_WRITE_MASK_ALL}) {
        Ref<DepthStencilState> ds;
        ds.p = depth_state(device.get(), {1, mask, D3D11_COMPARISON_ALWAYS, 0, 0xFF, 0xFF, {}, {}, {}});
        context->OMSetDepthStencilState(ds.get(), 0);
        context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 0.5f, 0);
        draw(rect(0, 0, 16, 16, red, 0.25f));
        const std::vector<uint8_t> bytes = read(depth.get());
        float d = 0;
        std::memcpy(&d, &bytes[(8 * k_image_size + 8) * 4], 4);
        EXPECT_FLOAT_EQ(d, mask == D3D11_DEPTH_WRITE_MASK_ALL ? 0.25f : 0.5f) << "mask " << mask;
    }
}

TEST_F(pipeline_image, StencilOperationsWrapAndTwoSidedStencil)
{
    Ref<Texture2D> depth;
    Ref<DepthStencilView> dsv;
    make_depth(DXGI_FORMAT_D24_UNORM_S8_UINT, depth, dsv);
    bind_target(dsv.get());
    auto stencil_at = [&](const std::vector<uint8_t>& bytes, int x, int y) {
        return bytes[static_cast<size_t>((y * k_image_size + x) * 4 + 3)];  // stencil is the high byte of each word
    };
    struct Case {
        uint32_t op;
        uint8_t before, ref, after;
    };
    const Case cases[] = {
        {D3D11_STENCIL_OP_KEEP, 5, 9, 5},     {D3D11_STENCIL_OP_ZERO, 5, 9, 0},
        {D3D11_STENCIL_OP_REPLACE, 5, 9, 9},  {D3D11_STENCIL_OP_INCR_SAT, 255, 0, 255},
        {D3D11_STENCIL_OP_DECR_SAT, 0, 0, 0}, {D3D11_STENCIL_OP_INVERT, 5, 0, 250},
        {D3D11_STENCIL_OP_INCR, 255, 0, 0},   {D3D11_STENCIL_OP_DECR, 0, 0, 255},
        {D3D11_STENCIL_OP_INCR, 7, 0, 8},
    };
    for (const Case& c : cases) {
        const DepthStencilOpDesc face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, c.op, D3D11_COMPARISON_ALWAYS};
        Ref<DepthStencilState> ds;
        ds.p = depth_state(device.get(),
                           {0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, 1, 0xFF, 0xFF, {}, face, face});
        context->OMSetDepthStencilState(ds.get(), c.ref);
        context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, c.before);
        draw(rect(0, 0, 16, 16, red));
        EXPECT_EQ(stencil_at(read(depth.get()), 8, 8), c.after) << "op " << c.op << " from " << int(c.before);
    }

    // Two-sided: clockwise (front) faces increment, the others decrement; a
    // second pass draws only where the stencil equals the reference under
    // the read mask.
    Ref<RasterizerState> none;
    none.p = rasterizer(device.get(), D3D11_CULL_NONE);
    context->RSSetState(none.get());
    const DepthStencilOpDesc front = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_INCR,
                                      D3D11_COMPARISON_ALWAYS};
    const DepthStencilOpDesc back = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_DECR,
                                     D3D11_COMPARISON_ALWAYS};
    Ref<DepthStencilState> two;
    two.p = depth_state(device.get(),
                        {0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, 1, 0xFF, 0xFF, {}, front, back});
    context->OMSetDepthStencilState(two.get(), 0);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 5);
    clear(black);
    draw(rect(0, 0, 8, 16, red) + rect(8, 0, 16, 16, red, 0.5f, false));
    const std::vector<uint8_t> s = read(depth.get());
    EXPECT_EQ(stencil_at(s, 3, 8), 6);
    EXPECT_EQ(stencil_at(s, 12, 8), 4);

    const DepthStencilOpDesc equal = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                      D3D11_COMPARISON_EQUAL};
    Ref<DepthStencilState> test;
    // 6 & 0x0E == 0x16 & 0x0E: the left half passes, 4 does not.
    test.p = depth_state(device.get(),
                         {0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, 1, 0x0E, 0x00, {}, equal, equal});
    context->OMSetDepthStencilState(test.get(), 0x16);
    draw(rect(0, 0, 16, 16, green));
    check_image("two_sided", read(target.get()), [](int x, int) {
        return std::optional<Rgba>(x < 8 ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255});
    });
}

TEST_F(pipeline_image, ScissorViewportDepthRangeAndClearsThatIgnoreThem)
{
    Ref<Texture2D> depth;
    Ref<DepthStencilView> dsv;
    make_depth(DXGI_FORMAT_D32_FLOAT, depth, dsv);
    bind_target(dsv.get());
    clear(black);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 1.0f, 0);

    // A full-target quad through a viewport of (4, 4)-(12, 12) with depth
    // range 0.5..1: z 0 is stored as 0.5.
    const Viewport vp = {4, 4, 8, 8, 0.5f, 1.0f};
    context->RSSetViewports(1, &vp);
    draw(rect(0, 0, 16, 16, red, 0.0f));
    check_image("viewport", read(target.get()), [](int x, int y) {
        return in_rect(x, y, 4, 4, 12, 12, {255, 0, 0, 255}, {0, 0, 0, 255});
    });
    const std::vector<uint8_t> d = read(depth.get());
    float inside = 0, outside = 0;
    std::memcpy(&inside, &d[(8 * k_image_size + 8) * 4], 4);
    std::memcpy(&outside, &d[(1 * k_image_size + 1) * 4], 4);
    EXPECT_FLOAT_EQ(inside, 0.5f);
    EXPECT_FLOAT_EQ(outside, 1.0f);

    // The scissor cuts a full-viewport draw to (2, 3)-(7, 13).
    const Viewport full = {0, 0, k_image_size, k_image_size, 0, 1};
    context->RSSetViewports(1, &full);
    const Rect sc = {2, 3, 7, 13};
    context->RSSetScissorRects(1, &sc);
    Ref<RasterizerState> scissor;
    scissor.p = rasterizer(device.get(), D3D11_CULL_BACK, false, true);
    context->RSSetState(scissor.get());
    Ref<DepthStencilState> no_depth;
    no_depth.p =
        depth_state(device.get(), {0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_ALWAYS, 0, 0xFF, 0xFF, {}, {}, {}});
    context->OMSetDepthStencilState(no_depth.get(), 0);
    clear(black);
    draw(rect(0, 0, 16, 16, green));
    check_image("scissor", read(target.get()), [](int x, int y) {
        return in_rect(x, y, 2, 3, 7, 13, {0, 255, 0, 255}, {0, 0, 0, 255});
    });

    // Clears reach every pixel whatever the scissor, the colour write mask
    // and the depth write mask say.
    BlendDesc bd{};
    bd.render_target[0] = {0, 2, 1, 1, 2, 1, 1, 0, {}};
    Ref<BlendState> masked;
    ASSERT_EQ(device->CreateBlendState(&bd, masked.put()), S_OK);
    context->OMSetBlendState(masked.get(), nullptr, 0xFFFFFFFFu);
    draw(rect(0, 0, 16, 16, red));  // the mask state reaches GL before the clears
    const float blue[4] = {0, 0, 1, 1};
    clear(blue);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 0.75f, 0);
    check_uniform("clear", read(target.get()), {0, 0, 255, 255});
    const std::vector<uint8_t> d2 = read(depth.get());
    for (const int at : {0, 8 * k_image_size + 8, k_image_size * k_image_size - 1}) {
        float v = 0;
        std::memcpy(&v, &d2[static_cast<size_t>(at) * 4], 4);
        EXPECT_FLOAT_EQ(v, 0.75f) << at;
    }
}

uint16_t half(float f)
{
    // Exact for the few values used here (0, +-0.5, +-1 and powers of two).
    if (f == 0.0f) {
        return 0;
    }
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exp = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exp) << 10) | ((bits >> 13) & 0x3FF));
}

// Half positions, BGRA colours and SINT offsets in one vertex; instances
// stepping once per instance; strip restart; points.
TEST_F(pipeline_image, VertexFormatsInstancingStripRestartAndPoints)
{
    VertexShader* fvs = vertex_shader(
        "layout(location = 0) in vec4 POSITION0;\n"
        "layout(location = 1) in vec4 COLOR0;\n"
        "layout(location = 2) in ivec2 TEXCOORD0;\n"
        "layout(location = 3) in vec2 TEXCOORD7;\n"
        "layout(location = 0) out vec4 colour;\n"
        "out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n"
        "void main() {\n"
        "  gl_Position = vec4(POSITION0.xy + vec2(TEXCOORD0) / 8.0 + TEXCOORD7, POSITION0.zw);\n"
        "  colour = COLOR0;\n"
        "}\n");
    const std::string fvs_source = vs_source;
    struct HalfVertex {
        uint16_t pos[4];
        uint8_t bgra[4];
        int16_t offset[2];
    };
    const InputElementDesc elements[4] = {
        {"POSITION", 0, DXGI_FORMAT_R16G16B16A16_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_B8G8R8A8_UNORM, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R16G16_SINT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 7, DXGI_FORMAT_R32G32_FLOAT, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1}};
    Ref<InputLayout> fl;
    ASSERT_EQ(device->CreateInputLayout(elements, 4, fvs_source.data(), fvs_source.size(), fl.put()), S_OK);
    // A quad over clip x -1..-0.5, y 1..0.5 (pixels 0-3, rows 0-3), moved
    // right by the SINT offset (1/8 clip units = 1 pixel per step).
    const uint16_t l = half(-1.0f), r = half(-0.5f), t = half(1.0f), b = half(0.5f), z = half(0.5f), one = half(1.0f);
    const uint8_t bgra[4] = {10, 20, 200, 255};  // red 200, green 20, blue 10
    const HalfVertex quad[4] = {{{l, t, z, one}, {bgra[0], bgra[1], bgra[2], bgra[3]}, {4, 0}},
                                {{r, t, z, one}, {bgra[0], bgra[1], bgra[2], bgra[3]}, {4, 0}},
                                {{l, b, z, one}, {bgra[0], bgra[1], bgra[2], bgra[3]}, {4, 0}},
                                {{r, b, z, one}, {bgra[0], bgra[1], bgra[2], bgra[3]}, {4, 0}}};
    Buffer* vb = buffer(quad, sizeof(quad), D3D11_BIND_VERTEX_BUFFER);
    // Instances at rows 0, 6 and 12 (clip y steps of -0.75).
    const float instances[6] = {0, 0, 0, -0.75f, 0, -1.5f};
    Buffer* ib_inst = buffer(instances, sizeof(instances), D3D11_BIND_VERTEX_BUFFER);
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    Buffer* ib = buffer(indices, sizeof(indices), D3D11_BIND_INDEX_BUFFER);

    bind_target();
    clear(black);
    Buffer* vbs[2] = {vb, ib_inst};
    const uint32_t strides[2] = {sizeof(HalfVertex), 8}, offsets[2] = {0, 0};
    context->IASetVertexBuffers(0, 2, vbs, strides, offsets);
    context->IASetIndexBuffer(ib, DXGI_FORMAT_R16_UINT, 0);
    context->IASetInputLayout(fl.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(fvs);
    context->PSSetShader(ps);
    context->DrawIndexedInstanced(6, 3, 0, 0, 0);
    check_image("instanced", read(target.get()), [](int x, int y) -> std::optional<Rgba> {
        const bool row = (y < 4) || (y >= 6 && y < 10) || (y >= 12);
        return row && x >= 4 && x < 8 ? Rgba{200, 20, 10, 255} : Rgba{0, 0, 0, 255};
    });

    // A strip of two quads cut by the restart index: nothing between them.
    const auto a = rect(0, 0, 4, 16, red), c = rect(12, 0, 16, 16, red);
    const std::vector<Vertex> strip_verts = {a[0], a[1], a[2], a[4], c[0], c[1], c[2], c[4]};
    Buffer* svb = buffer(strip_verts.data(), static_cast<uint32_t>(strip_verts.size() * sizeof(Vertex)),
                         D3D11_BIND_VERTEX_BUFFER);
    const uint16_t strip[9] = {0, 1, 2, 3, 0xFFFF, 4, 5, 6, 7};
    Buffer* sib = buffer(strip, sizeof(strip), D3D11_BIND_INDEX_BUFFER);
    Ref<RasterizerState> none;
    none.p = rasterizer(device.get(), D3D11_CULL_NONE);
    context->RSSetState(none.get());
    const uint32_t stride = sizeof(Vertex), zero = 0;
    context->IASetVertexBuffers(0, 1, &svb, &stride, &zero);
    context->IASetIndexBuffer(sib, DXGI_FORMAT_R16_UINT, 0);
    context->IASetInputLayout(layout.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context->VSSetShader(vs);
    clear(black);
    context->DrawIndexed(9, 0, 0);
    check_image("strip_restart", read(target.get()), [](int x, int) {
        return std::optional<Rgba>(x < 4 || x >= 12 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 255});
    });

    // Points cover exactly the pixel their centre falls in.
    auto centre = [](int px, int py) {
        return Vertex{(px + 0.5f) / k_image_size * 2 - 1, 1 - (py + 0.5f) / k_image_size * 2, 0.5f, 1, 0, 1, 0, 1};
    };
    clear(black);
    draw({centre(0, 0), centre(5, 9), centre(15, 15)}, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
    check_image("points", read(target.get()), [](int x, int y) {
        const bool lit = (x == 0 && y == 0) || (x == 5 && y == 9) || (x == 15 && y == 15);
        return std::optional<Rgba>(lit ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255});
    });
}

// A vertex shader may read 16 of a layout's 19 elements; an input no element
// names fails the layout and says which.
TEST_F(pipeline_image, SixteenInputsOfNineteenElementsAndAMissingSemantic)
{
    std::string decl, sum;
    std::vector<std::string> read_names = {"TEXCOORD0", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TEXCOORD4",
                                           "TEXCOORD5", "TEXCOORD6", "TEXCOORD7", "NORMAL0",   "NORMAL1",
                                           "NORMAL2",   "NORMAL3",   "NORMAL4",   "NORMAL5",   "NORMAL6"};
    for (const auto& n : read_names) {
        decl += "in float " + n + ";\n";
        sum += " + " + n;
    }
    VertexShader* wide = vertex_shader("in vec4 POSITION0;\n" + decl +
                                       "layout(location = 0) out vec4 colour;\n"
                                       "out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n"
                                       "void main() { gl_Position = POSITION0; colour = vec4((0.0" +
                                       sum + ") / 15.0, 0.0, 0.0, 1.0); }\n");
    const std::string wide_source = vs_source;
    std::vector<InputElementDesc> elements;
    elements.push_back({"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0});
    for (uint32_t i = 0; i < 8; ++i) {
        elements.push_back({"TEXCOORD", i, DXGI_FORMAT_R32_FLOAT, 0, 16 + 4 * i, D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
    for (uint32_t i = 0; i < 8; ++i) {
        elements.push_back({"NORMAL", i, DXGI_FORMAT_R32_FLOAT, 0, 48 + 4 * i, D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
    elements.push_back({"TANGENT", 0, DXGI_FORMAT_R32_FLOAT, 0, 80, D3D11_INPUT_PER_VERTEX_DATA, 0});
    elements.push_back({"COLOR", 0, DXGI_FORMAT_R32_FLOAT, 0, 84, D3D11_INPUT_PER_VERTEX_DATA, 0});
    EXPECT_EQ(elements.size(), 19u);
    Ref<InputLayout> wl;
    ASSERT_EQ(device->CreateInputLayout(elements.data(), 19, wide_source.data(), wide_source.size(), wl.put()), S_OK);

    // Every read input is 1 except NORMAL6 (0): red = 14/15.
    std::vector<float> verts;
    for (const Vertex& v : rect(0, 0, 16, 16, red)) {
        const float p[4] = {v.x, v.y, v.z, v.w};
        verts.insert(verts.end(), p, p + 4);
        for (int i = 0; i < 18; ++i) {
            verts.push_back(i == 14 ? 0.0f : 1.0f);
        }
    }
    Buffer* vb = buffer(verts.data(), static_cast<uint32_t>(verts.size() * 4), D3D11_BIND_VERTEX_BUFFER);
    bind_target();
    clear(black);
    const uint32_t stride = 88, offset = 0;
    context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    context->IASetInputLayout(wl.get());
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(wide);
    context->PSSetShader(ps);
    context->Draw(6, 0);
    check_uniform("sixteen_inputs", read(target.get()), {238, 0, 0, 255});

    // The layout without NORMAL6 is refused, and the log names the input.
    debug_error_capture capture;
    ASSERT_TRUE(capture.registered);
    std::vector<InputElementDesc> missing = elements;
    missing.erase(missing.begin() + 15);  // NORMAL6
    Ref<InputLayout> refused;
    EXPECT_EQ(device->CreateInputLayout(missing.data(), 18, wide_source.data(), wide_source.size(), refused.put()),
              E_INVALIDARG);
    EXPECT_EQ(refused.get(), nullptr);
    EXPECT_NE(capture.lines.find("NORMAL6"), std::string::npos) << capture.lines;
}

// Constants read from a dynamic buffer at a 256-byte record that the ring
// wrote without overwriting the records before it.
TEST_F(pipeline_image, ConstantBufferAtARingOffset)
{
    PixelShader* cps = pixel_shader(
        "layout(std140, binding = 6) uniform cb_6 { vec4 r[8]; };\n"
        "layout(location = 0) out vec4 target0;\n"
        "void main() { target0 = r[0] + r[7]; }\n");
    const BufferDesc cd = {4096, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> ring;
    ASSERT_EQ(device->CreateBuffer(&cd, nullptr, ring.put()), S_OK);
    bind_target();
    context->VSSetShader(vs);
    for (uint32_t record = 0; record < 3; ++record) {
        MappedSubresource m{};
        ASSERT_EQ(context->Map(ring.get(), 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &m), S_OK);
        float regs[8][4] = {};
        regs[0][0] = 0.25f * static_cast<float>(record + 1);
        regs[7][1] = 0.5f;
        regs[7][3] = 1.0f;
        std::memcpy(static_cast<uint8_t*>(m.data) + record * 256, regs, sizeof(regs));
        context->Unmap(ring.get(), 0);
        Buffer* b = ring.get();
        const uint32_t first = record * 16, num = 16;
        context->PSSetConstantBuffers1(6, 1, &b, &first, &num);
        clear(black);
        Buffer* vb = buffer(rect(0, 0, 16, 16, red).data(), 6 * sizeof(Vertex), D3D11_BIND_VERTEX_BUFFER);
        const uint32_t stride = sizeof(Vertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetInputLayout(layout.get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->PSSetShader(cps);
        context->Draw(6, 0);
        check_uniform("record_" + std::to_string(record), read(target.get()),
                      {to_byte(0.25f * static_cast<float>(record + 1)), 128, 0, 255});
    }
}

SamplerDesc sampler_desc(uint32_t filter, uint32_t address, float border = 0.0f)
{
    SamplerDesc d{};
    d.filter = filter;
    d.address_u = d.address_v = d.address_w = address;
    d.max_anisotropy = filter == D3D11_FILTER_ANISOTROPIC ? 16 : 1;
    d.comparison_func = D3D11_COMPARISON_LESS_EQUAL;
    for (float& c : d.border_color) {
        c = border;
    }
    d.min_lod = 0.0f;
    d.max_lod = 15.0f;
    return d;
}

// A texture slot samples with the fixed sampler its name carries, whatever
// sampler sits in the slot of the same number.
TEST_F(pipeline_image, EachFixedSamplerThroughTheNameSuffix)
{
    // 2x2: red, green / blue, white.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const Texture2DDesc td = {
        2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    const SubresourceData init = {texels, 8, 0};
    Ref<Texture2D> tex;
    ASSERT_EQ(device->CreateTexture2D(&td, &init, tex.put()), S_OK);
    Ref<ShaderResourceView> srv;
    ASSERT_EQ(device->CreateShaderResourceView(tex.get(), nullptr, srv.put()), S_OK);
    const BufferDesc cd = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    Ref<Buffer> cb;
    ASSERT_EQ(device->CreateBuffer(&cd, nullptr, cb.put()), S_OK);

    struct Case {
        const char* name;
        uint32_t slot;
        SamplerDesc desc;
        float u, v;
        Rgba expect;
    };
    const Case cases[] = {
        {"point_wrap",
         1,
         sampler_desc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP),
         1.25f,
         0.25f,
         {255, 0, 0, 255}},
        {"linear_wrap",
         2,
         sampler_desc(D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_WRAP),
         0.0f,
         0.25f,
         {128, 128, 0, 255}},
        {"linear_clamp",
         3,
         sampler_desc(D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP),
         0.0f,
         0.25f,
         {255, 0, 0, 255}},
        {"clamp_far",
         4,
         sampler_desc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP),
         1.75f,
         0.75f,
         {255, 255, 255, 255}},
        {"border_0",
         5,
         sampler_desc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, 0.0f),
         1.5f,
         0.25f,
         {0, 0, 0, 0}},
        {"border_1",
         6,
         sampler_desc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_BORDER, 1.0f),
         -0.5f,
         0.25f,
         {255, 255, 255, 255}},
        {"anisotropic",
         13,
         sampler_desc(D3D11_FILTER_ANISOTROPIC, D3D11_TEXTURE_ADDRESS_CLAMP),
         0.5f,
         0.75f,
         {128, 128, 255, 255}},
    };
    // Slot 0 holds a point/clamp sampler: a shader that ignored the suffix
    // would read through it and get other colours for most cases.
    Ref<SamplerState> decoy;
    const SamplerDesc decoy_desc = sampler_desc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
    ASSERT_EQ(device->CreateSamplerState(&decoy_desc, decoy.put()), S_OK);
    bind_target();
    for (const Case& c : cases) {
        PixelShader* sps = pixel_shader(
            "layout(std140, binding = 0) uniform cb_0 { vec4 r[1]; };\n"
            "layout(binding = 0) uniform sampler2D colour_s" +
            std::to_string(c.slot) +
            ";\n"
            "layout(location = 0) out vec4 target0;\n"
            "void main() { target0 = textureLod(colour_s" +
            std::to_string(c.slot) + ", r[0].xy, 0.0); }\n");
        Ref<SamplerState> s;
        ASSERT_EQ(device->CreateSamplerState(&c.desc, s.put()), S_OK);
        SamplerState* slots[16];
        for (auto& p : slots) {
            p = decoy.get();
        }
        slots[c.slot] = s.get();
        context->PSSetSamplers(0, 16, slots);
        ShaderResourceView* views[1] = {srv.get()};
        context->PSSetShaderResources(0, 1, views);
        MappedSubresource m{};
        ASSERT_EQ(context->Map(cb.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        const float uv[4] = {c.u, c.v, 0, 0};
        std::memcpy(m.data, uv, 16);
        context->Unmap(cb.get(), 0);
        Buffer* b = cb.get();
        context->PSSetConstantBuffers1(0, 1, &b, nullptr, nullptr);
        clear(black);
        Buffer* vb = buffer(rect(0, 0, 16, 16, red).data(), 6 * sizeof(Vertex), D3D11_BIND_VERTEX_BUFFER);
        const uint32_t stride = sizeof(Vertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        context->IASetInputLayout(layout.get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs);
        context->PSSetShader(sps);
        context->Draw(6, 0);
        check_uniform(c.name, read(target.get()), c.expect);
    }

    // Comparison sampler 15 against a depth texture holding 0.5.
    const Texture2DDesc dd = {4,
                              4,
                              1,
                              1,
                              DXGI_FORMAT_R32_TYPELESS,
                              1,
                              0,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE,
                              0,
                              0};
    Ref<Texture2D> depth;
    ASSERT_EQ(device->CreateTexture2D(&dd, nullptr, depth.put()), S_OK);
    ViewDesc dv{};
    dv.format = DXGI_FORMAT_D32_FLOAT;
    dv.dimension = ViewDimension::texture2d;
    Ref<DepthStencilView> dsv;
    ASSERT_EQ(device->CreateDepthStencilView(depth.get(), &dv, dsv.put()), S_OK);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 0.5f, 0);
    ViewDesc sv{};
    sv.format = DXGI_FORMAT_R32_FLOAT;
    sv.dimension = ViewDimension::texture2d;
    sv.mip_levels = 1;
    Ref<ShaderResourceView> dsrv;
    ASSERT_EQ(device->CreateShaderResourceView(depth.get(), &sv, dsrv.put()), S_OK);
    PixelShader* cmp = pixel_shader(
        "layout(std140, binding = 0) uniform cb_0 { vec4 r[1]; };\n"
        "layout(binding = 3) uniform sampler2DShadow depth_s15;\n"
        "layout(location = 0) out vec4 target0;\n"
        "void main() { target0 = vec4(texture(depth_s15, vec3(0.5, 0.5, r[0].x)), 0.0, 0.0, 1.0); }\n");
    SamplerDesc cd15 = sampler_desc(D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP);
    Ref<SamplerState> compare;
    ASSERT_EQ(device->CreateSamplerState(&cd15, compare.put()), S_OK);
    SamplerState* s15 = compare.get();
    context->PSSetSamplers(15, 1, &s15);
    ShaderResourceView* dviews[1] = {dsrv.get()};
    context->PSSetShaderResources(3, 1, dviews);
    context->PSSetShader(cmp);
    for (const float ref : {0.4f, 0.6f}) {
        MappedSubresource m{};
        ASSERT_EQ(context->Map(cb.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
        const float r4[4] = {ref, 0, 0, 0};
        std::memcpy(m.data, r4, 16);
        context->Unmap(cb.get(), 0);
        clear(black);
        context->Draw(6, 0);
        // LESS_EQUAL: the reference passes when it is at most the stored depth.
        check_uniform(ref < 0.5f ? "compare_pass" : "compare_fail", read(target.get()),
                      {ref < 0.5f ? 255 : 0, 0, 0, 255});
    }
}

// Draws into each face of a cube and a slice of an array, then samples them.
TEST_F(pipeline_image, RenderIntoCubeFacesAndArraySlicesThenSampleThem)
{
    const Texture2DDesc cd = {8,
                              8,
                              1,
                              6,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              1,
                              0,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                              0,
                              D3D11_RESOURCE_MISC_TEXTURECUBE};
    Ref<Texture2D> cube;
    ASSERT_EQ(device->CreateTexture2D(&cd, nullptr, cube.put()), S_OK);
    const std::array<float, 4> face_colour[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                                 {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    const Viewport small = {0, 0, 8, 8, 0, 1};
    for (uint32_t f = 0; f < 6; ++f) {
        ViewDesc rd{};
        rd.dimension = ViewDimension::texture2d_array;
        rd.first_array_slice = f;
        rd.array_size = 1;
        Ref<RenderTargetView> face;
        ASSERT_EQ(device->CreateRenderTargetView(cube.get(), &rd, face.put()), S_OK);
        RenderTargetView* t[1] = {face.get()};
        context->OMSetRenderTargets(1, t, nullptr);
        context->RSSetViewports(1, &small);
        draw(rect(0, 0, 16, 16, face_colour[f]));
    }
    Ref<ShaderResourceView> cube_srv;
    ViewDesc cv{};
    cv.dimension = ViewDimension::texture_cube;
    cv.mip_levels = 1;
    cv.array_size = 1;
    ASSERT_EQ(device->CreateShaderResourceView(cube.get(), &cv, cube_srv.put()), S_OK);

    // Sample one direction per column pair: +x -x +y -y +z -z.
    PixelShader* cps = pixel_shader(
        "layout(binding = 0) uniform samplerCube sky_s0;\n"
        "layout(location = 0) out vec4 target0;\n"
        "const vec3 dirs[6] = vec3[6](vec3(1, 0.1, 0.1), vec3(-1, 0.1, 0.1), vec3(0.1, 1, 0.1),\n"
        "                             vec3(0.1, -1, 0.1), vec3(0.1, 0.1, 1), vec3(0.1, 0.1, -1));\n"
        "void main() { int i = min(int(gl_FragCoord.x) / 2, 5); target0 = texture(sky_s0, dirs[i]); }\n");
    const SamplerDesc pd = sampler_desc(D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP);
    Ref<SamplerState> point;
    ASSERT_EQ(device->CreateSamplerState(&pd, point.put()), S_OK);
    SamplerState* s0 = point.get();
    context->PSSetSamplers(0, 1, &s0);
    ShaderResourceView* v0[1] = {cube_srv.get()};
    context->PSSetShaderResources(0, 1, v0);
    bind_target();
    clear(black);
    draw(rect(0, 0, 16, 16, red), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, cps);
    check_image("cube", read(target.get()), [&](int x, int) -> std::optional<Rgba> {
        const int f = std::min(x / 2, 5);
        return Rgba{to_byte(face_colour[f][0]), to_byte(face_colour[f][1]), to_byte(face_colour[f][2]), 255};
    });

    // Array: draw into slice 2 of three, sample slices 1 and 2.
    const Texture2DDesc ad = {8,
                              8,
                              1,
                              3,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              1,
                              0,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                              0,
                              0};
    Ref<Texture2D> array;
    ASSERT_EQ(device->CreateTexture2D(&ad, nullptr, array.put()), S_OK);
    ViewDesc rd{};
    rd.dimension = ViewDimension::texture2d_array;
    rd.first_array_slice = 2;
    rd.array_size = 1;
    Ref<RenderTargetView> slice;
    ASSERT_EQ(device->CreateRenderTargetView(array.get(), &rd, slice.put()), S_OK);
    Ref<RenderTargetView> whole;
    ASSERT_EQ(device->CreateRenderTargetView(array.get(), nullptr, whole.put()), S_OK);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    context->ClearRenderTargetView(whole.get(), grey);
    RenderTargetView* t[1] = {slice.get()};
    context->OMSetRenderTargets(1, t, nullptr);
    context->RSSetViewports(1, &small);
    draw(rect(0, 0, 16, 16, green));
    Ref<ShaderResourceView> array_srv;
    ASSERT_EQ(device->CreateShaderResourceView(array.get(), nullptr, array_srv.put()), S_OK);
    PixelShader* aps = pixel_shader(
        "layout(binding = 0) uniform sampler2DArray layers_s0;\n"
        "layout(location = 0) out vec4 target0;\n"
        "void main() { target0 = texture(layers_s0, vec3(0.5, 0.5, gl_FragCoord.x < 8.0 ? 1.0 : 2.0)); }\n");
    ShaderResourceView* v1[1] = {array_srv.get()};
    context->PSSetShaderResources(0, 1, v1);
    bind_target();
    clear(black);
    draw(rect(0, 0, 16, 16, red), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, aps);
    check_image("array", read(target.get()), [](int x, int) {
        return std::optional<Rgba>(x < 8 ? Rgba{128, 128, 128, 255} : Rgba{0, 255, 0, 255});
    });
}

// A dispatch writes an image and a structured buffer; the copies that read
// them back see the results without any barrier from the caller.
TEST_F(pipeline_image, ComputeWritesAnImageAndAStructuredBuffer)
{
    const std::string src = image_glsl(
        "layout(local_size_x = 8, local_size_y = 8) in;\n"
        "layout(rgba8, binding = 0) writeonly uniform image2D img;\n"
        "layout(std430, binding = 1) buffer Out { uint v[]; };\n"
        "void main() {\n"
        "  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
        "  imageStore(img, p, vec4(float(p.x) / 15.0, float(p.y) / 15.0, 0.0, 1.0));\n"
        "  v[p.y * 16 + p.x] = uint(p.x * 100 + p.y);\n"
        "}\n");
    Ref<ComputeShader> cs;
    ASSERT_EQ(device->CreateComputeShader(src.data(), src.size(), cs.put()), S_OK);
    const Texture2DDesc td = {16,
                              16,
                              1,
                              1,
                              DXGI_FORMAT_R8G8B8A8_UNORM,
                              1,
                              0,
                              D3D11_USAGE_DEFAULT,
                              D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE,
                              0,
                              0};
    Ref<Texture2D> img;
    ASSERT_EQ(device->CreateTexture2D(&td, nullptr, img.put()), S_OK);
    Ref<UnorderedAccessView> img_uav;
    ASSERT_EQ(device->CreateUnorderedAccessView(img.get(), nullptr, img_uav.put()), S_OK);
    const BufferDesc bd = {16 * 16 * 4,
                           D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                           0,
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                           4};
    Ref<Buffer> buf;
    ASSERT_EQ(device->CreateBuffer(&bd, nullptr, buf.put()), S_OK);
    Ref<UnorderedAccessView> buf_uav;
    ASSERT_EQ(device->CreateUnorderedAccessView(buf.get(), nullptr, buf_uav.put()), S_OK);
    context->CSSetShader(cs.get());
    UnorderedAccessView* uavs[2] = {img_uav.get(), buf_uav.get()};
    context->CSSetUnorderedAccessViews(0, 2, uavs, nullptr);
    context->Dispatch(2, 2, 1);

    check_image("compute_image", read(img.get()), [](int x, int y) {
        return std::optional<Rgba>(Rgba{to_byte(x / 15.0f), to_byte(y / 15.0f), 0, 255});
    });
    const BufferDesc sd = {bd.byte_width, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    Ref<Buffer> staging;
    ASSERT_EQ(device->CreateBuffer(&sd, nullptr, staging.put()), S_OK);
    context->CopyResource(staging.get(), buf.get());
    MappedSubresource m{};
    ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    std::vector<uint32_t> words(256);
    std::memcpy(words.data(), m.data, 1024);
    context->Unmap(staging.get(), 0);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            ASSERT_EQ(words[y * 16 + x], x * 100 + y) << x << "," << y;
        }
    }
}

TEST_F(pipeline_image, OcclusionCountsAndFenceReadiness)
{
    Ref<Texture2D> depth;
    Ref<DepthStencilView> dsv;
    make_depth(DXGI_FORMAT_D32_FLOAT, depth, dsv);
    bind_target(dsv.get());
    clear(black);
    context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH, 0.5f, 0);
    Ref<Query> visible, hidden, fence;
    ASSERT_EQ(device->CreateQuery(QueryKind::occlusion, visible.put()), S_OK);
    ASSERT_EQ(device->CreateQuery(QueryKind::occlusion, hidden.put()), S_OK);
    ASSERT_EQ(device->CreateQuery(QueryKind::event, fence.put()), S_OK);
    EXPECT_EQ(context->GetData(fence.get(), nullptr, 0, 0), S_FALSE) << "not ended yet";

    context->Begin(visible.get());
    draw(rect(2, 2, 10, 10, red, 0.25f));  // 64 pixels in front
    context->End(visible.get());
    context->Begin(hidden.get());
    draw(rect(0, 0, 16, 16, red, 0.75f));  // behind the cleared depth
    context->End(hidden.get());
    context->End(fence.get());

    auto wait = [&](Query* q, void* out, uint32_t n) {
        for (int i = 0; i < 100000; ++i) {
            const HRESULT hr = context->GetData(q, out, n, 0);
            if (hr != S_FALSE) {
                return hr;
            }
        }
        return S_FALSE;
    };
    uint64_t samples = 99;
    ASSERT_EQ(wait(visible.get(), &samples, 8), S_OK);
    EXPECT_EQ(samples, 64u);
    ASSERT_EQ(wait(hidden.get(), &samples, 8), S_OK);
    EXPECT_EQ(samples, 0u);
    int32_t done = 0;
    ASSERT_EQ(wait(fence.get(), &done, 4), S_OK);
    EXPECT_EQ(done, 1);
}

// Buffer shader-resource views read through a buffer texture at the texture
// unit of their slot: structured and raw ones as 32-bit words, typed ones in
// their format, each from its first element on.
TEST_F(pipeline_image, BufferViewsAreReadAtTheirSlotFromTheirFirstElement)
{
    std::vector<uint32_t> words(32);
    for (uint32_t i = 0; i < 32; ++i) {
        words[i] = i * 10;
    }
    const BufferDesc sd = {128,
                           D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                           0,
                           D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                           4};
    const SubresourceData init = {words.data(), 0, 0};
    Ref<Buffer> structured;
    ASSERT_EQ(device->CreateBuffer(&sd, &init, structured.put()), S_OK);
    ViewDesc sv{};
    sv.dimension = ViewDimension::buffer;
    sv.first_element = 4;
    sv.num_elements = 16;
    Ref<ShaderResourceView> srv;
    ASSERT_EQ(device->CreateShaderResourceView(structured.get(), &sv, srv.put()), S_OK);
    std::vector<float> floats(16);
    for (uint32_t i = 0; i < 16; ++i) {
        floats[i] = static_cast<float>(i) / 15.0f;
    }
    const BufferDesc td = {64, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0, 0};
    const SubresourceData tinit = {floats.data(), 0, 0};
    Ref<Buffer> typed;
    ASSERT_EQ(device->CreateBuffer(&td, &tinit, typed.put()), S_OK);
    ViewDesc tv{};
    tv.format = DXGI_FORMAT_R32_FLOAT;
    tv.dimension = ViewDimension::buffer;
    tv.first_element = 0;
    tv.num_elements = 16;
    Ref<ShaderResourceView> tsrv;
    ASSERT_EQ(device->CreateShaderResourceView(typed.get(), &tv, tsrv.put()), S_OK);

    PixelShader* bps = pixel_shader(
        "layout(binding = 2) uniform usamplerBuffer words;\n"
        "layout(binding = 5) uniform samplerBuffer ramp;\n"
        "layout(location = 0) out vec4 target0;\n"
        "void main() {\n"
        "  int x = int(gl_FragCoord.x);\n"
        "  target0 = vec4(float(texelFetch(words, x).r) / 255.0, texelFetch(ramp, x).r, 0.0, 1.0);\n"
        "}\n");
    ShaderResourceView* a[1] = {srv.get()};
    ShaderResourceView* b[1] = {tsrv.get()};
    context->PSSetShaderResources(2, 1, a);
    context->PSSetShaderResources(5, 1, b);
    bind_target();
    clear(black);
    draw(rect(0, 0, 16, 16, red), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, bps);
    check_image("buffer_views", read(target.get()), [](int x, int) {
        return std::optional<Rgba>(Rgba{(x + 4) * 10, to_byte(static_cast<float>(x) / 15.0f), 0, 255});
    });
}

// A blob whose stage word names another stage is refused like any blob that
// is no shader of that stage; with the right word it compiles and draws.
TEST_F(pipeline_image, StagedBlobsCompileOnlyForTheirStage)
{
    auto staged = [](uint32_t stage, const std::string& text) {
        std::string b = "GLSL";
        b.append(reinterpret_cast<const char*>(&stage), 4);
        b += "#version 450\n" + text;
        b += '\0';
        return b;
    };
    const std::string body = "layout(location = 0) out vec4 target0;\nvoid main() { target0 = vec4(0, 1, 0, 1); }\n";
    const std::string as_vertex = staged(1, body), as_pixel = staged(2, body);
    Ref<PixelShader> wrong, right;
    EXPECT_EQ(device->CreatePixelShader(as_vertex.data(), as_vertex.size(), wrong.put()), E_FAIL);
    EXPECT_EQ(wrong.get(), nullptr);
    ASSERT_EQ(device->CreatePixelShader(as_pixel.data(), as_pixel.size(), right.put()), S_OK);
    bind_target();
    clear(black);
    draw(rect(0, 0, 16, 16, red), D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, right.get());
    check_uniform("staged", read(target.get()), {0, 255, 0, 255});
}

// The scene the null backend's tests log, drawn for real.
TEST_F(pipeline_image, TheSharedSceneDrawsWhatItsCallsSay)
{
    scene::Scene s;
    ASSERT_TRUE(scene::build(device.get(), &s));
    scene::run(context.get(), s);
    check_image("scene", read(s.target), [](int x, int y) -> std::optional<Rgba> {
        if (x < 4 && (y < 4 || (y >= 6 && y < 10) || y >= 12)) {
            return Rgba{255, 0, 0, 255};
        }
        if ((x >= 8 && x < 10) || (x >= 12 && x < 14)) {
            return Rgba{0, 255, 0, 255};
        }
        if (x == 6 && (y == 2 || y == 13)) {
            return Rgba{0, 0, 255, 255};
        }
        return Rgba{0, 0, 0, 255};
    });
    const BufferDesc sd = {32, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    Ref<Buffer> staging;
    ASSERT_EQ(device->CreateBuffer(&sd, nullptr, staging.put()), S_OK);
    context->CopyResource(staging.get(), s.words);
    MappedSubresource m{};
    ASSERT_EQ(context->Map(staging.get(), 0, D3D11_MAP_READ, 0, &m), S_OK);
    uint32_t words[8];
    std::memcpy(words, m.data, sizeof(words));
    context->Unmap(staging.get(), 0);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(words[i], i * 7) << i;
    }
    context->ClearState();
}

// GL hands a deleted object's name to the next one made: targets, shaders,
// input layouts and vertex buffers that die and are replaced between draws
// must not leave the layer drawing with the old ones.
TEST_F(pipeline_image, ReplacedTargetsShadersAndBuffersAreUsedAfterTheOldOnesDie)
{
    const std::array<float, 4> colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int round = 0; round < 3; ++round) {
        Ref<Texture2D> tex;
        Ref<RenderTargetView> view;
        make_target(DXGI_FORMAT_R8G8B8A8_UNORM, tex, view);
        const std::string src =
            image_glsl("layout(location = 0) out vec4 target0;\nvoid main() { target0 = vec4(" +
                       std::to_string(colours[round][0]) + ", " + std::to_string(colours[round][1]) + ", " +
                       std::to_string(colours[round][2]) + ", 1.0); }\n");
        Ref<PixelShader> fixed;
        ASSERT_EQ(device->CreatePixelShader(src.data(), src.size(), fixed.put()), S_OK);
        // Each round covers a different column band through a fresh buffer.
        const auto verts = rect(static_cast<float>(round * 5), 0, static_cast<float>(round * 5 + 5), 16, red);
        const BufferDesc bd = {static_cast<uint32_t>(verts.size() * sizeof(Vertex)),
                               D3D11_USAGE_IMMUTABLE,
                               D3D11_BIND_VERTEX_BUFFER,
                               0,
                               0,
                               0};
        const SubresourceData init = {verts.data(), 0, 0};
        Ref<Buffer> vb;
        ASSERT_EQ(device->CreateBuffer(&bd, &init, vb.put()), S_OK);
        const InputElementDesc elements[2] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        Ref<InputLayout> fresh_layout;
        ASSERT_EQ(device->CreateInputLayout(elements, 2, vs_source.data(), vs_source.size(), fresh_layout.put()), S_OK);

        RenderTargetView* t[1] = {view.get()};
        context->OMSetRenderTargets(1, t, nullptr);
        const Viewport vp = {0, 0, k_image_size, k_image_size, 0, 1};
        context->RSSetViewports(1, &vp);
        context->ClearRenderTargetView(view.get(), black);
        Buffer* b = vb.get();
        const uint32_t stride = sizeof(Vertex), offset = 0;
        context->IASetVertexBuffers(0, 1, &b, &stride, &offset);
        context->IASetInputLayout(fresh_layout.get());
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs);
        context->PSSetShader(fixed.get());
        context->Draw(6, 0);
        const Rgba c = {to_byte(colours[round][0]), to_byte(colours[round][1]), to_byte(colours[round][2]), 255};
        check_image("round_" + std::to_string(round), read(tex.get()), [&](int x, int y) {
            return in_rect(x, y, round * 5, 0, round * 5 + 5, 16, c, {0, 0, 0, 255});
        });
        // Unbind everything, so that these objects die here.
        context->ClearState();
    }
}

}  // namespace
}  // namespace gpu
