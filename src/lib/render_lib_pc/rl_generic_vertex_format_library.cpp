#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

struct element_format {
    uint32_t dxgi;
    uint32_t bytes;
};

constexpr element_format k_element_formats[RL_ELEMENT_FORMAT_COUNT] = {
    {gpu::DXGI_FORMAT_R32_FLOAT, 4},        {gpu::DXGI_FORMAT_R32G32_FLOAT, 8},
    {gpu::DXGI_FORMAT_R32G32B32_FLOAT, 12}, {gpu::DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
    {gpu::DXGI_FORMAT_R16G16_FLOAT, 4},     {gpu::DXGI_FORMAT_R16G16B16A16_FLOAT, 8},
    {gpu::DXGI_FORMAT_R8G8B8A8_UINT, 4},    {gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    {gpu::DXGI_FORMAT_R16G16_SNORM, 4},     {gpu::DXGI_FORMAT_R16G16B16A16_SNORM, 8},
    {gpu::DXGI_FORMAT_R16G16_SINT, 4},      {gpu::DXGI_FORMAT_R16G16B16A16_SINT, 8},
    {gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 4},   {gpu::DXGI_FORMAT_R8G8B8A8_UNORM, 4},
    {gpu::DXGI_FORMAT_B8G8R8A8_UNORM, 4},   {gpu::DXGI_FORMAT_R16G16B16A16_SINT, 8},
    {gpu::DXGI_FORMAT_R8G8B8A8_UINT, 4},    {gpu::DXGI_FORMAT_UNKNOWN, 0},
};

// Semantic ids in groups of eight indices, then three single semantics.
const char* semantic_name(int32_t semantic, uint32_t* index)
{
    static const char* const k_grouped[] = {"POSITION", "TEXCOORD", "NORMAL", "TANGENT", "BINORMAL", "COLOR"};
    static const char* const k_single[] = {"BLENDINDICES", "BLENDWEIGHT", "PSIZE"};
    if (semantic >= 0 && semantic < 48) {
        *index = uint32_t(semantic % 8);
        return k_grouped[semantic / 8];
    }
    *index = 0;
    return semantic >= 48 && semantic <= 50 ? k_single[semantic - 48] : nullptr;
}

// Semantic ids and element formats of the built-in kinds.
constexpr int32_t k_position = 0;
constexpr int32_t k_texcoord = 8;
constexpr int32_t k_normal = 16;
constexpr int32_t k_tangent = 24;
constexpr int32_t k_color = 40;
constexpr int32_t k_blend_indices = 48;
constexpr int32_t k_blend_weight = 49;
constexpr int32_t k_float3 = 2;
constexpr int32_t k_float4 = 3;
constexpr int32_t k_half4 = 5;
constexpr int32_t k_ubyte4 = 6;
constexpr int32_t k_unorm4 = 7;
constexpr int32_t k_short2 = 10;
constexpr int32_t k_short4 = 11;
constexpr int32_t k_normal_unorm4 = 12;
constexpr int32_t k_tangent_unorm4 = 13;
constexpr int32_t k_bgra = 14;
constexpr int32_t k_position_short4 = 15;
constexpr int32_t k_position_ubyte4 = 16;

// An element list under construction, every offset appended.
struct kind_builder {
    rl_vertex_element elements[RL_MAX_FORMAT_ELEMENTS];
    int32_t count = 0;

    kind_builder& add(int32_t semantic, int32_t format, uint8_t stream = 0, int32_t instancing = 0)
    {
        if (count < RL_MAX_FORMAT_ELEMENTS) {
            elements[count++] = {semantic, format, stream, 255, instancing};
        }
        return *this;
    }
    kind_builder& texcoords(int32_t k)
    {
        for (int32_t i = 0; i < k; ++i) {
            add(k_texcoord + i, k_short2);
        }
        return *this;
    }
    kind_builder& tail(bool with_color)
    {
        add(k_position + 1, k_short4, 2).add(k_normal + 1, k_normal_unorm4, 2);
        return with_color ? add(k_color, k_unorm4, 3) : *this;
    }
    kind_builder& instances()
    {
        for (int32_t i = 2; i <= 4; ++i) {
            add(k_position + i, k_float4, 4, 1);
        }
        for (int32_t i = 4; i <= 7; ++i) {
            add(k_color + i, k_bgra, 4, 1);
        }
        return *this;
    }
};

// The rows of the kinds that come in a base kind and four with 1-4
// texture coordinates, per position column.
enum class kind_row { plain, skinned, tangent, tangent_skinned, uv_only, colored, indexed, tangent_indexed };

void build_row(kind_builder* b, kind_row row, int32_t position_format, int32_t k)
{
    b->add(k_position, position_format);
    switch (row) {
        case kind_row::plain:
            b->add(k_normal, k_normal_unorm4).texcoords(k).tail(true);
            break;
        case kind_row::skinned:
            b->add(k_normal, k_normal_unorm4).add(k_blend_weight, k_ubyte4).add(k_blend_indices, k_ubyte4);
            b->texcoords(k).tail(false);
            break;
        case kind_row::tangent:
            b->add(k_normal, k_normal_unorm4).add(k_tangent, k_tangent_unorm4).texcoords(k).tail(true);
            break;
        case kind_row::tangent_skinned:
            b->add(k_normal, k_normal_unorm4).add(k_tangent, k_tangent_unorm4);
            b->add(k_blend_weight, k_ubyte4).add(k_blend_indices, k_ubyte4).texcoords(k).tail(true);
            break;
        case kind_row::uv_only:
            b->texcoords(k);
            break;
        case kind_row::colored:
            b->add(k_normal, k_normal_unorm4).add(k_color, k_bgra).add(k_color + 3, k_bgra).texcoords(k);
            break;
        case kind_row::indexed:
            b->add(k_normal, k_normal_unorm4).add(k_blend_indices, k_ubyte4).texcoords(k).tail(true);
            break;
        case kind_row::tangent_indexed:
            b->add(k_normal, k_normal_unorm4).add(k_tangent, k_tangent_unorm4).add(k_blend_indices, k_ubyte4);
            b->texcoords(k).tail(true);
            break;
    }
    b->instances();
}

void register_kind(rl_generic_vertex_format_library* library, const kind_builder& b, int32_t kind)
{
    library->add_format_kind({b.elements, b.count}, kind);
}

// The base kind of a row, then the kinds with 1-4 texture coordinates.
void register_row(rl_generic_vertex_format_library* library, kind_row row, int32_t position_format, int32_t base,
                  int32_t first_uv_kind)
{
    for (int32_t k = 0; k <= 4; ++k) {
        kind_builder b;
        build_row(&b, row, position_format, k);
        register_kind(library, b, k == 0 ? base : first_uv_kind + k - 1);
    }
}

void register_special_kind(rl_generic_vertex_format_library* library, int32_t kind)
{
    kind_builder b;
    switch (kind) {
        case 5:
            b.add(k_position, k_float3).add(k_normal, k_float3).instances();
            break;
        case 6:
            b.add(k_position, k_float3).add(k_normal, k_normal_unorm4).texcoords(2).instances();
            break;
        case 7:
            b.add(k_position, k_float3).add(k_normal, k_normal_unorm4).add(k_tangent, k_tangent_unorm4);
            b.texcoords(1).instances();
            break;
        case 9:
            b.add(k_position, k_short2).add(k_normal, k_normal_unorm4);
            break;
        case 10:
            b.add(k_position, k_short4);
            break;
        case 11:
            b.add(k_position, k_float3).add(k_normal, k_unorm4).add(k_tangent, k_unorm4).texcoords(1).instances();
            break;
        default:  // 12-14: one list, three formats
            b.add(k_position, k_half4).add(k_normal, k_normal_unorm4).add(k_tangent, k_tangent_unorm4);
            b.add(k_position + 1, k_half4).add(k_color + 1, k_unorm4).add(k_color, k_unorm4).texcoords(1).instances();
            break;
    }
    register_kind(library, b, kind);
}

struct row_kinds {
    kind_row row;
    int32_t base;
    int32_t first_uv_kind;
};

// The 16-bit and 8-bit columns, row by row.
constexpr row_kinds k_short_rows[] = {{kind_row::plain, 15, 49},
                                      {kind_row::skinned, 16, 53},
                                      {kind_row::tangent, 17, 57},
                                      {kind_row::tangent_skinned, 18, 61},
                                      {kind_row::uv_only, 19, 65}};
constexpr row_kinds k_byte_rows[] = {{kind_row::plain, 20, 69},
                                     {kind_row::skinned, 21, 73},
                                     {kind_row::tangent, 22, 77},
                                     {kind_row::tangent_skinned, 23, 81},
                                     {kind_row::uv_only, 24, 85}};

void register_built_in_kinds(rl_generic_vertex_format_library* library)
{
    register_row(library, kind_row::plain, k_float3, 0, 29);
    register_row(library, kind_row::skinned, k_float3, 1, 33);
    register_row(library, kind_row::indexed, k_float3, 101, 103);
    register_row(library, kind_row::tangent, k_float3, 2, 37);
    register_row(library, kind_row::tangent_skinned, k_float3, 3, 41);
    register_row(library, kind_row::tangent_indexed, k_float3, 102, 107);
    {
        // Kind 4 and its texture-coordinate kinds 45-48 have kind 5 between them.
        kind_builder b;
        build_row(&b, kind_row::uv_only, k_float3, 0);
        register_kind(library, b, 4);
        register_special_kind(library, 5);
        for (int32_t k = 1; k <= 4; ++k) {
            kind_builder uv;
            build_row(&uv, kind_row::uv_only, k_float3, k);
            register_kind(library, uv, 44 + k);
        }
    }
    for (const int32_t kind : {6, 7, 9, 10, 11, 12, 13, 14}) {
        register_special_kind(library, kind);
    }
    for (const row_kinds& r : k_short_rows) {
        register_row(library, r.row, k_position_short4, r.base, r.first_uv_kind);
    }
    for (const row_kinds& r : k_byte_rows) {
        register_row(library, r.row, k_position_ubyte4, r.base, r.first_uv_kind);
    }
    register_row(library, kind_row::colored, k_float3, 25, 89);
    register_row(library, kind_row::colored, k_position_short4, 26, 93);
    register_row(library, kind_row::colored, k_position_ubyte4, 27, 97);
}

}  // namespace

uint32_t rl_vertex_element_size(int32_t format)
{
    return format >= 0 && format < RL_ELEMENT_FORMAT_COUNT ? k_element_formats[format].bytes : 0;
}

uint32_t rl_vertex_element_dxgi_format(int32_t format)
{
    return format >= 0 && format < RL_ELEMENT_FORMAT_COUNT ? k_element_formats[format].dxgi
                                                           : uint32_t(gpu::DXGI_FORMAT_UNKNOWN);
}

rl_generic_vertex_format_library* rl_generic_vertex_format_library_create()
{
    return rl_singleton_create<rl_generic_vertex_format_library>(8);
}

void rl_generic_vertex_format_library::reset()
{
    rl_vertex_format_library::reset();
    format_count = 0;
    register_built_in_kinds(this);
}

int32_t rl_generic_vertex_format_library::add_format(const rl_vertex_format_description& description)
{
    if (format_count >= RL_MAX_VERTEX_FORMATS) {
        return -1;
    }
    const int32_t index = format_count;
    rl_vertex_format_entry& entry = formats[index];
    uint64_t mask = 0;
    uint32_t running[RL_VERTEX_STREAMS_PER_FORMAT] = {};
    entry.count = 0;
    for (int32_t i = 0; i < description.count; ++i) {
        const rl_vertex_element& e = description.elements[i];
        mask |= uint64_t(1) << (uint32_t(e.semantic) % 64u);
        uint32_t semantic_index = 0;
        const char* const name = semantic_name(e.semantic, &semantic_index);
        if (e.semantic == -1 || e.format == -1 || e.stream >= RL_VERTEX_STREAMS_PER_FORMAT || name == nullptr ||
            e.format < 0 || e.format >= RL_ELEMENT_FORMAT_COUNT || entry.count >= uint32_t(RL_MAX_FORMAT_ELEMENTS)) {
            continue;
        }
        const uint32_t offset = e.offset == 255 ? running[e.stream] : e.offset;
        const bool per_instance = e.instancing != 0;
        entry.elements[entry.count++] = {
            name,
            semantic_index,
            k_element_formats[e.format].dxgi,
            e.stream,
            offset,
            per_instance ? gpu::D3D11_INPUT_PER_INSTANCE_DATA : gpu::D3D11_INPUT_PER_VERTEX_DATA,
            per_instance ? 1u : 0u};
        const uint32_t end = offset + k_element_formats[e.format].bytes;
        running[e.stream] = end > running[e.stream] ? end : running[e.stream];
    }
    semantic_masks[index] = mask;
    ++format_count;
    return index;
}

int32_t rl_generic_vertex_format_library::add_format_kind(const rl_vertex_format_description& description, int32_t kind)
{
    const int32_t index = add_format(description);
    if (kind >= 0 && kind < RL_VERTEX_KINDS) {
        kind_map[kind] = index;
    }
    return index;
}

bool rl_generic_vertex_format_library::uses_semantic(int32_t format, int32_t semantic)
{
    if (format < 0 || format >= format_count) {
        return false;
    }
    return (semantic_masks[format] >> (uint32_t(semantic) % 64u) & 1u) != 0;
}

void rl_set_vertex_format(rl_vertex_format_library* library, int32_t format)
{
    const auto* generic = static_cast<const rl_generic_vertex_format_library*>(library);
    if (generic == nullptr || format < -1 || format >= generic->format_count) {
        return;
    }
    auto* const cache = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
    if (cache != nullptr && cache->vertex_format != format) {
        cache->vertex_format = format;
        cache->render_states.dirty |= RL_DIRTY_VERTEX_FORMAT;
    }
}
