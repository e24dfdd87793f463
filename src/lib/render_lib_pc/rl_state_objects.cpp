#include "lib/render_lib_pc/rl_state_objects.h"

#include <cstdint>
#include <cstring>

#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/os/os.h"

namespace {

constexpr uint16_t k_none = 0xFFFF;
constexpr uint32_t k_bucket_mask = RL_STATE_CACHE_ENTRIES - 1;

// Engine factor 0-10 to the device's; the alpha table reads 6-9 (colour
// factors) as their alpha forms.
constexpr uint32_t k_color_factors[] = {
    gpu::D3D11_BLEND_ZERO,           gpu::D3D11_BLEND_ONE,           gpu::D3D11_BLEND_SRC_ALPHA,
    gpu::D3D11_BLEND_DEST_ALPHA,     gpu::D3D11_BLEND_INV_SRC_ALPHA, gpu::D3D11_BLEND_INV_DEST_ALPHA,
    gpu::D3D11_BLEND_SRC_COLOR,      gpu::D3D11_BLEND_DEST_COLOR,    gpu::D3D11_BLEND_INV_SRC_COLOR,
    gpu::D3D11_BLEND_INV_DEST_COLOR, gpu::D3D11_BLEND_BLEND_FACTOR};
constexpr uint32_t k_alpha_factors[] = {
    gpu::D3D11_BLEND_ZERO,           gpu::D3D11_BLEND_ONE,           gpu::D3D11_BLEND_SRC_ALPHA,
    gpu::D3D11_BLEND_DEST_ALPHA,     gpu::D3D11_BLEND_INV_SRC_ALPHA, gpu::D3D11_BLEND_INV_DEST_ALPHA,
    gpu::D3D11_BLEND_SRC_ALPHA,      gpu::D3D11_BLEND_DEST_ALPHA,    gpu::D3D11_BLEND_INV_SRC_ALPHA,
    gpu::D3D11_BLEND_INV_DEST_ALPHA, gpu::D3D11_BLEND_BLEND_FACTOR};
constexpr uint32_t k_blend_ops[] = {gpu::D3D11_BLEND_OP_ADD, gpu::D3D11_BLEND_OP_SUBTRACT,
                                    gpu::D3D11_BLEND_OP_REV_SUBTRACT, gpu::D3D11_BLEND_OP_MIN};
constexpr uint32_t k_comparisons[] = {gpu::D3D11_COMPARISON_LESS,          gpu::D3D11_COMPARISON_EQUAL,
                                      gpu::D3D11_COMPARISON_LESS_EQUAL,    gpu::D3D11_COMPARISON_GREATER,
                                      gpu::D3D11_COMPARISON_GREATER_EQUAL, gpu::D3D11_COMPARISON_NOT_EQUAL,
                                      gpu::D3D11_COMPARISON_ALWAYS,        gpu::D3D11_COMPARISON_NEVER};
// Increment and decrement wrap; values past 3 zero the stencil.
constexpr uint32_t k_stencil_ops[] = {gpu::D3D11_STENCIL_OP_KEEP, gpu::D3D11_STENCIL_OP_REPLACE,
                                      gpu::D3D11_STENCIL_OP_INCR, gpu::D3D11_STENCIL_OP_DECR};

// A value outside a table has no device value (0): the device refuses the
// description and the state stays as it was.
template <size_t n>
uint32_t lookup(const uint32_t (&table)[n], uint32_t value)
{
    return value < n ? table[value] : 0;
}

uint32_t stencil_op(uint32_t value)
{
    return value < 4 ? k_stencil_ops[value] : gpu::D3D11_STENCIL_OP_ZERO;
}

// Engine write mask: bit 0 red, 1 blue, 2 green, 3 alpha.
uint8_t write_mask(uint32_t engine)
{
    return static_cast<uint8_t>((engine & 0x9) | ((engine & 0x2) << 1) | ((engine & 0x4) >> 1));
}

float as_float(uint32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The depth bias value truncated to an integer; NaN gives 0 and values
// beyond the integer range stop at its ends.
int32_t truncate_bias(float bias)
{
    if (!(bias == bias)) {
        return 0;
    }
    if (bias >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (bias <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(bias);
}

struct target_states {
    uint32_t enable, source, dest, op, source_alpha, dest_alpha, mask;
};

void fill_target(const uint32_t* v, const target_states& s, bool separate_alpha, gpu::RenderTargetBlendDesc* out)
{
    out->blend_enable = v[s.enable] != 0 ? 1 : 0;
    out->src_blend = lookup(k_color_factors, v[s.source]);
    out->dest_blend = lookup(k_color_factors, v[s.dest]);
    out->blend_op = lookup(k_blend_ops, v[s.op]);
    out->src_blend_alpha = lookup(k_alpha_factors, v[separate_alpha ? s.source_alpha : s.source]);
    out->dest_blend_alpha = lookup(k_alpha_factors, v[separate_alpha ? s.dest_alpha : s.dest]);
    out->blend_op_alpha = out->blend_op;
    out->render_target_write_mask = write_mask(v[s.mask]);
}

void fill_face(const uint32_t* v, uint32_t fail, uint32_t depth_fail, uint32_t pass, uint32_t func,
               gpu::DepthStencilOpDesc* out)
{
    out->stencil_fail_op = stencil_op(v[fail]);
    out->stencil_depth_fail_op = stencil_op(v[depth_fail]);
    out->stencil_pass_op = stencil_op(v[pass]);
    out->stencil_func = lookup(k_comparisons, v[func]);
}

uint32_t cull_mode(uint32_t mode, uint32_t direction)
{
    switch (mode) {
        case 0:
            return gpu::D3D11_CULL_BACK;
        case 1:
            return gpu::D3D11_CULL_FRONT;
        case 3:
            return direction == 1 ? gpu::D3D11_CULL_BACK : gpu::D3D11_CULL_NONE;
        case 4:
            return direction == 1 ? gpu::D3D11_CULL_FRONT : gpu::D3D11_CULL_NONE;
        default:
            return gpu::D3D11_CULL_NONE;
    }
}

// One cache: bucket heads and chain links of 16 bits, a free list through
// the links, keys, descriptions and objects per entry.
template <class Desc, class Object>
struct state_cache {
    uint16_t heads[RL_STATE_CACHE_ENTRIES];
    uint16_t links[RL_STATE_CACHE_ENTRIES];
    uint32_t keys[RL_STATE_CACHE_ENTRIES];
    Desc descs[RL_STATE_CACHE_ENTRIES];
    Object* objects[RL_STATE_CACHE_ENTRIES];
    uint16_t free_head;
    int32_t count;
    bool ready;

    void reset()
    {
        for (int32_t i = 0; i < RL_STATE_CACHE_ENTRIES; ++i) {
            heads[i] = k_none;
            links[i] = i + 1 < RL_STATE_CACHE_ENTRIES ? static_cast<uint16_t>(i + 1) : k_none;
            objects[i] = nullptr;
        }
        free_head = 0;
        count = 0;
        ready = true;
    }

    Object* find(uint32_t key, const Desc& desc) const
    {
        for (uint16_t e = heads[key & k_bucket_mask]; e != k_none; e = links[e]) {
            if (keys[e] == key && std::memcmp(&descs[e], &desc, sizeof(Desc)) == 0) {
                return objects[e];
            }
        }
        return nullptr;
    }

    void insert(uint32_t key, const Desc& desc, Object* object)
    {
        if (free_head == k_none) {
            return;
        }
        const uint16_t e = free_head;
        free_head = links[e];
        keys[e] = key;
        descs[e] = desc;
        objects[e] = object;
        links[e] = heads[key & k_bucket_mask];
        heads[key & k_bucket_mask] = e;
        ++count;
    }

    void release_all()
    {
        for (Object*& object : objects) {
            if (object != nullptr) {
                object->Release();
                object = nullptr;
            }
        }
        reset();
    }
};

os_critical_section g_lock;
state_cache<gpu::BlendDesc, gpu::BlendState> g_blend;
state_cache<gpu::DepthStencilDesc, gpu::DepthStencilState> g_depth_stencil;
state_cache<gpu::RasterizerDesc, gpu::RasterizerState> g_rasterizer;

gpu::HRESULT create(gpu::Device* device, const gpu::BlendDesc& d, gpu::BlendState** out)
{
    return device->CreateBlendState(&d, out);
}
gpu::HRESULT create(gpu::Device* device, const gpu::DepthStencilDesc& d, gpu::DepthStencilState** out)
{
    return device->CreateDepthStencilState(&d, out);
}
gpu::HRESULT create(gpu::Device* device, const gpu::RasterizerDesc& d, gpu::RasterizerState** out)
{
    return device->CreateRasterizerState(&d, out);
}

template <class Desc, class Object>
Object* lookup_or_create(state_cache<Desc, Object>& cache, const Desc& desc)
{
    const uint32_t key = rl_state_desc_key(desc);
    os_critical_section_scope lock(g_lock);
    if (!cache.ready) {
        cache.reset();
    }
    if (Object* const found = cache.find(key, desc)) {
        return found;
    }
    gpu::Device* const device = rl_get_device();
    Object* object = nullptr;
    if (device == nullptr || gpu::FAILED(create(device, desc, &object))) {
        return nullptr;
    }
    cache.insert(key, desc, object);
    return object;
}

}  // namespace

uint32_t rl_state_desc_key(const void* desc, uint32_t word_count)
{
    const auto* bytes = static_cast<const uint8_t*>(desc);
    const auto word = [bytes](uint32_t i) {
        uint32_t w = 0;
        std::memcpy(&w, bytes + 4 * i, sizeof w);
        return w;
    };
    // h = h * 17 + word, four words a step (the same sum modulo 2^32): the
    // one-word form is a chain of dependent multiplies as long as the
    // description.
    constexpr uint32_t p1 = 17u;
    constexpr uint32_t p2 = p1 * 17u;
    constexpr uint32_t p3 = p2 * 17u;
    constexpr uint32_t p4 = p3 * 17u;
    uint32_t h = 0;
    uint32_t i = 0;
    for (; i + 4 <= word_count; i += 4) {
        h = h * p4 + (word(i) * p3 + word(i + 1) * p2) + (word(i + 2) * p1 + word(i + 3));
    }
    for (; i < word_count; ++i) {
        h = h * p1 + word(i);
    }
    return h * 23u;
}

void rl_blend_desc_from_values(const uint32_t v[RL_RENDER_STATE_COUNT], gpu::BlendDesc* out)
{
    *out = {};
    out->alpha_to_coverage_enable = 0;
    out->independent_blend_enable = v[35] != 0 ? 1 : 0;
    fill_target(v, {0, 1, 2, 3, 32, 33, 29}, v[31] != 0, &out->render_target[0]);
    if (v[35] != 0) {
        fill_target(v, {36, 37, 38, 39, 41, 42, 49}, true, &out->render_target[1]);
        fill_target(v, {43, 44, 45, 46, 47, 48, 50}, true, &out->render_target[2]);
    }
}

void rl_depth_stencil_desc_from_values(const uint32_t v[RL_RENDER_STATE_COUNT], gpu::DepthStencilDesc* out)
{
    *out = {};
    out->depth_enable = v[7] != 0 ? 1 : 0;
    out->depth_write_mask = v[8] != 0 ? gpu::D3D11_DEPTH_WRITE_MASK_ALL : gpu::D3D11_DEPTH_WRITE_MASK_ZERO;
    out->depth_func = lookup(k_comparisons, v[9]);
    out->stencil_enable = v[12] != 0 ? 1 : 0;
    out->stencil_read_mask = static_cast<uint8_t>(v[19]);
    out->stencil_write_mask = v[13] != 0 ? static_cast<uint8_t>(v[20]) : 0;
    fill_face(v, 15, 17, 16, 14, &out->front_face);
    if (v[21] != 0) {
        fill_face(v, 23, 25, 24, 22, &out->back_face);
    } else {
        out->back_face = out->front_face;
    }
}

void rl_rasterizer_desc_from_values(const uint32_t v[RL_RENDER_STATE_COUNT], gpu::RasterizerDesc* out)
{
    *out = {};
    out->fill_mode = v[28] < 2 ? gpu::D3D11_FILL_WIREFRAME : gpu::D3D11_FILL_SOLID;
    out->cull_mode = cull_mode(v[26], v[27]);
    out->front_counter_clockwise = 0;
    out->depth_bias = truncate_bias(as_float(v[10]));
    out->depth_bias_clamp = 0.0f;
    out->slope_scaled_depth_bias = as_float(v[11]);
    out->depth_clip_enable = 1;
    out->scissor_enable = v[30] != 0 ? 1 : 0;
    out->multisample_enable = 1;
    out->antialiased_line_enable = 0;
}

gpu::BlendState* rl_blend_state_get(const rl_render_state_block* values)
{
    gpu::BlendDesc desc;
    rl_blend_desc_from_values(values->values, &desc);
    return rl_blend_state_for(desc);
}

gpu::DepthStencilState* rl_depth_stencil_state_get(const rl_render_state_block* values)
{
    gpu::DepthStencilDesc desc;
    rl_depth_stencil_desc_from_values(values->values, &desc);
    return rl_depth_stencil_state_for(desc);
}

gpu::RasterizerState* rl_rasterizer_state_get(const rl_render_state_block* values)
{
    gpu::RasterizerDesc desc;
    rl_rasterizer_desc_from_values(values->values, &desc);
    return rl_rasterizer_state_for(desc);
}

gpu::BlendState* rl_blend_state_for(const gpu::BlendDesc& desc)
{
    return lookup_or_create(g_blend, desc);
}

gpu::DepthStencilState* rl_depth_stencil_state_for(const gpu::DepthStencilDesc& desc)
{
    return lookup_or_create(g_depth_stencil, desc);
}

gpu::RasterizerState* rl_rasterizer_state_for(const gpu::RasterizerDesc& desc)
{
    return lookup_or_create(g_rasterizer, desc);
}

void rl_state_objects_release_all()
{
    os_critical_section_scope lock(g_lock);
    g_blend.release_all();
    g_depth_stencil.release_all();
    g_rasterizer.release_all();
}

int32_t rl_state_object_count(int32_t cache)
{
    os_critical_section_scope lock(g_lock);
    switch (cache) {
        case 0:
            return g_blend.ready ? g_blend.count : 0;
        case 1:
            return g_depth_stencil.ready ? g_depth_stencil.count : 0;
        default:
            return g_rasterizer.ready ? g_rasterizer.count : 0;
    }
}
