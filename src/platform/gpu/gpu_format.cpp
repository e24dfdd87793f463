#include "platform/gpu/gpu_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/jolib/util/memory/bytes.h"
#include "platform/gpu/gpu_types.h"

namespace gpu {

namespace {

struct FormatRow {
    uint32_t format;
    uint32_t block_bytes;
    uint32_t block_size;
    bool depth;
    bool typeless;
    uint32_t family;  // formats of one family share the same bytes
};

// Families: formats in one family can view and copy each other.
enum : uint32_t {
    fam_rgba32f = 1,
    fam_rgb32f,
    fam_rgba16,
    fam_rg32,
    fam_rgb10a2,
    fam_r11g11b10,
    fam_rgba8,
    fam_rg16,
    fam_r32,
    fam_r24g8,
    fam_rg8,
    fam_r16,
    fam_r8,
    fam_a8,
    fam_bc1,
    fam_bc2,
    fam_bc3,
    fam_bc5,
    fam_b5g5r5a1,
    fam_bgra8,
    fam_bc6h,
    fam_bc7,
};

constexpr FormatRow format_rows[] = {
    {DXGI_FORMAT_R32G32B32A32_FLOAT, 16, 1, false, false, fam_rgba32f},
    {DXGI_FORMAT_R32G32B32_FLOAT, 12, 1, false, false, fam_rgb32f},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, 1, false, false, fam_rgba16},
    {DXGI_FORMAT_R16G16B16A16_SNORM, 8, 1, false, false, fam_rgba16},
    {DXGI_FORMAT_R16G16B16A16_SINT, 8, 1, false, false, fam_rgba16},
    {DXGI_FORMAT_R32G32_FLOAT, 8, 1, false, false, fam_rg32},
    {DXGI_FORMAT_R10G10B10A2_UNORM, 4, 1, false, false, fam_rgb10a2},
    {DXGI_FORMAT_R11G11B10_FLOAT, 4, 1, false, false, fam_r11g11b10},
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, 4, 1, false, true, fam_rgba8},
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4, 1, false, false, fam_rgba8},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 4, 1, false, false, fam_rgba8},
    {DXGI_FORMAT_R8G8B8A8_UINT, 4, 1, false, false, fam_rgba8},
    {DXGI_FORMAT_R16G16_FLOAT, 4, 1, false, false, fam_rg16},
    {DXGI_FORMAT_R16G16_UNORM, 4, 1, false, false, fam_rg16},
    {DXGI_FORMAT_R16G16_SNORM, 4, 1, false, false, fam_rg16},
    {DXGI_FORMAT_R16G16_SINT, 4, 1, false, false, fam_rg16},
    {DXGI_FORMAT_R32_TYPELESS, 4, 1, true, true, fam_r32},
    {DXGI_FORMAT_D32_FLOAT, 4, 1, true, false, fam_r32},
    {DXGI_FORMAT_R32_FLOAT, 4, 1, false, false, fam_r32},
    {DXGI_FORMAT_R32_UINT, 4, 1, false, false, fam_r32},
    {DXGI_FORMAT_R24G8_TYPELESS, 4, 1, true, true, fam_r24g8},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, 4, 1, true, false, fam_r24g8},
    {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, 4, 1, false, false, fam_r24g8},
    {DXGI_FORMAT_X24_TYPELESS_G8_UINT, 4, 1, false, false, fam_r24g8},
    {DXGI_FORMAT_R8G8_UNORM, 2, 1, false, false, fam_rg8},
    {DXGI_FORMAT_R16_TYPELESS, 2, 1, true, true, fam_r16},
    {DXGI_FORMAT_R16_FLOAT, 2, 1, false, false, fam_r16},
    {DXGI_FORMAT_D16_UNORM, 2, 1, true, false, fam_r16},
    {DXGI_FORMAT_R16_UNORM, 2, 1, false, false, fam_r16},
    {DXGI_FORMAT_R16_UINT, 2, 1, false, false, fam_r16},
    {DXGI_FORMAT_R8_UNORM, 1, 1, false, false, fam_r8},
    {DXGI_FORMAT_A8_UNORM, 1, 1, false, false, fam_a8},
    {DXGI_FORMAT_BC1_TYPELESS, 8, 4, false, true, fam_bc1},
    {DXGI_FORMAT_BC1_UNORM, 8, 4, false, false, fam_bc1},
    {DXGI_FORMAT_BC1_UNORM_SRGB, 8, 4, false, false, fam_bc1},
    {DXGI_FORMAT_BC2_TYPELESS, 16, 4, false, true, fam_bc2},
    {DXGI_FORMAT_BC2_UNORM, 16, 4, false, false, fam_bc2},
    {DXGI_FORMAT_BC2_UNORM_SRGB, 16, 4, false, false, fam_bc2},
    {DXGI_FORMAT_BC3_TYPELESS, 16, 4, false, true, fam_bc3},
    {DXGI_FORMAT_BC3_UNORM, 16, 4, false, false, fam_bc3},
    {DXGI_FORMAT_BC3_UNORM_SRGB, 16, 4, false, false, fam_bc3},
    {DXGI_FORMAT_BC5_TYPELESS, 16, 4, false, true, fam_bc5},
    {DXGI_FORMAT_BC5_UNORM, 16, 4, false, false, fam_bc5},
    {DXGI_FORMAT_B5G5R5A1_UNORM, 2, 1, false, false, fam_b5g5r5a1},
    {DXGI_FORMAT_B8G8R8A8_UNORM, 4, 1, false, false, fam_bgra8},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, 4, 1, false, true, fam_bgra8},
    {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, 4, 1, false, false, fam_bgra8},
    {DXGI_FORMAT_BC6H_TYPELESS, 16, 4, false, true, fam_bc6h},
    {DXGI_FORMAT_BC6H_UF16, 16, 4, false, false, fam_bc6h},
    {DXGI_FORMAT_BC7_TYPELESS, 16, 4, false, true, fam_bc7},
    {DXGI_FORMAT_BC7_UNORM, 16, 4, false, false, fam_bc7},
    {DXGI_FORMAT_BC7_UNORM_SRGB, 16, 4, false, false, fam_bc7},
};

const FormatRow* find_row(uint32_t format)
{
    for (const FormatRow& row : format_rows) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

float saturate(float v)
{
    if (!(v > 0.0f)) {
        return 0.0f;  // also NaN
    }
    return v < 1.0f ? v : 1.0f;
}

uint32_t unorm(float v, uint32_t bits)
{
    const float max = static_cast<float>((1u << bits) - 1u);
    return static_cast<uint32_t>(std::lround(saturate(v) * max));
}

float srgb_encode(float linear)
{
    const float v = saturate(linear);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

int32_t snorm16(float v)
{
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    return static_cast<int32_t>(std::lround(c * 32767.0f));
}

// Unsigned small floats of R11G11B10: no sign, 5-bit exponent, `mbits` mantissa.
uint32_t small_float(float v, uint32_t mbits)
{
    if (!(v > 0.0f)) {
        return 0;
    }
    const uint16_t h = float_to_half(v);
    if ((h & 0x7C00u) == 0x7C00u) {
        return (0x1Fu << mbits);  // infinity
    }
    return (h & 0x7FFFu) >> (10 - mbits);
}

}  // namespace

bool format_info(uint32_t format, FormatInfo* out)
{
    const FormatRow* row = find_row(format);
    if (row == nullptr) {
        return false;
    }
    *out = {row->block_bytes, row->block_size, row->depth, row->typeless};
    return true;
}

bool format_view_compatible(uint32_t resource, uint32_t view)
{
    if (resource == view) {
        return true;
    }
    const FormatRow* r = find_row(resource);
    const FormatRow* v = find_row(view);
    if (r == nullptr || v == nullptr || v->typeless || r->family != v->family) {
        return false;
    }
    // A typeless resource takes any typed member of its family; typed
    // resources only change between the linear and sRGB forms.
    if (r->typeless) {
        return true;
    }
    auto srgb_pair = [](uint32_t a, uint32_t b) {
        const uint32_t pairs[][2] = {{DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
                                     {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB},
                                     {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
                                     {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
                                     {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
                                     {DXGI_FORMAT_BC7_UNORM, DXGI_FORMAT_BC7_UNORM_SRGB}};
        for (const auto& p : pairs) {
            if ((p[0] == a && p[1] == b) || (p[0] == b && p[1] == a)) {
                return true;
            }
        }
        return false;
    };
    return srgb_pair(resource, view);
}

bool format_copy_compatible(uint32_t a, uint32_t b)
{
    const FormatRow* ra = find_row(a);
    const FormatRow* rb = find_row(b);
    return ra != nullptr && rb != nullptr && ra->family == rb->family;
}

SubresourceLayout subresource_layout(uint32_t format, uint32_t width, uint32_t height, uint32_t depth, uint32_t mip)
{
    FormatInfo info{};
    if (!format_info(format, &info)) {
        return {};
    }
    SubresourceLayout l{};
    l.width = std::max(1u, width >> mip);
    l.height = std::max(1u, height >> mip);
    l.depth = std::max(1u, depth >> mip);
    const uint32_t bs = info.block_size;
    l.row_pitch = (l.width + bs - 1) / bs * info.block_bytes;
    l.rows = (l.height + bs - 1) / bs;
    l.depth_pitch = l.row_pitch * l.rows;
    l.size = static_cast<size_t>(l.depth_pitch) * l.depth;
    return l;
}

uint32_t full_mip_count(uint32_t width, uint32_t height, uint32_t depth)
{
    uint32_t m = std::max({width, height, depth, 1u});
    uint32_t count = 1;
    while (m > 1) {
        m >>= 1;
        ++count;
    }
    return count;
}

uint32_t pack_color(uint32_t format, const float c[4], uint8_t* out)
{
    switch (format) {
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            for (int i = 0; i < 4; ++i) {
                put_le_f32(out + 4 * i, c[i]);
            }
            return 16;
        case DXGI_FORMAT_R32G32B32_FLOAT:
            for (int i = 0; i < 3; ++i) {
                put_le_f32(out + 4 * i, c[i]);
            }
            return 12;
        case DXGI_FORMAT_R32G32_FLOAT:
            put_le_f32(out, c[0]);
            put_le_f32(out + 4, c[1]);
            return 8;
        case DXGI_FORMAT_R32_FLOAT:
            put_le_f32(out, c[0]);
            return 4;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
            for (int i = 0; i < 4; ++i) {
                put_le16(out + 2 * i, float_to_half(c[i]));
            }
            return 8;
        case DXGI_FORMAT_R16G16B16A16_SNORM:
            for (int i = 0; i < 4; ++i) {
                put_le16(out + 2 * i, static_cast<uint32_t>(snorm16(c[i])));
            }
            return 8;
        case DXGI_FORMAT_R16G16_FLOAT:
            put_le16(out, float_to_half(c[0]));
            put_le16(out + 2, float_to_half(c[1]));
            return 4;
        case DXGI_FORMAT_R16G16_UNORM:
            put_le16(out, unorm(c[0], 16));
            put_le16(out + 2, unorm(c[1], 16));
            return 4;
        case DXGI_FORMAT_R16G16_SNORM:
            put_le16(out, static_cast<uint32_t>(snorm16(c[0])));
            put_le16(out + 2, static_cast<uint32_t>(snorm16(c[1])));
            return 4;
        case DXGI_FORMAT_R16_FLOAT:
            put_le16(out, float_to_half(c[0]));
            return 2;
        case DXGI_FORMAT_R16_UNORM:
            put_le16(out, unorm(c[0], 16));
            return 2;
        case DXGI_FORMAT_R10G10B10A2_UNORM:
            put_le32(out, unorm(c[0], 10) | unorm(c[1], 10) << 10 | unorm(c[2], 10) << 20 | unorm(c[3], 2) << 30);
            return 4;
        case DXGI_FORMAT_R11G11B10_FLOAT:
            put_le32(out, small_float(c[0], 6) | small_float(c[1], 6) << 11 | small_float(c[2], 5) << 22);
            return 4;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB: {
            const bool srgb = format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
            const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
            float v[4] = {c[0], c[1], c[2], c[3]};
            if (srgb) {
                for (int i = 0; i < 3; ++i) {
                    v[i] = srgb_encode(v[i]);
                }
            }
            if (bgra) {
                std::swap(v[0], v[2]);
            }
            for (int i = 0; i < 4; ++i) {
                out[i] = static_cast<uint8_t>(unorm(v[i], 8));
            }
            return 4;
        }
        case DXGI_FORMAT_R8G8_UNORM:
            out[0] = static_cast<uint8_t>(unorm(c[0], 8));
            out[1] = static_cast<uint8_t>(unorm(c[1], 8));
            return 2;
        case DXGI_FORMAT_R8_UNORM:
            out[0] = static_cast<uint8_t>(unorm(c[0], 8));
            return 1;
        case DXGI_FORMAT_A8_UNORM:
            out[0] = static_cast<uint8_t>(unorm(c[3], 8));
            return 1;
        case DXGI_FORMAT_B5G5R5A1_UNORM:
            put_le16(out, unorm(c[2], 5) | unorm(c[1], 5) << 5 | unorm(c[0], 5) << 10 | unorm(c[3], 1) << 15);
            return 2;
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_R16_UINT:
        case DXGI_FORMAT_R8G8B8A8_UINT:
        case DXGI_FORMAT_R16G16_SINT:
        case DXGI_FORMAT_R16G16B16A16_SINT: {
            uint32_t u[4];
            for (int i = 0; i < 4; ++i) {
                u[i] = c[i] > 0.0f ? static_cast<uint32_t>(std::min(c[i], 4294967040.0f)) : 0u;
            }
            return pack_uint(format, u, out);
        }
        default:
            return 0;
    }
}

uint32_t pack_uint(uint32_t format, const uint32_t v[4], uint8_t* out)
{
    switch (format) {
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_R32_TYPELESS:
            put_le32(out, v[0]);
            return 4;
        case DXGI_FORMAT_R16_UINT:
            put_le16(out, v[0]);
            return 2;
        case DXGI_FORMAT_R8G8B8A8_UINT:
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
            for (int i = 0; i < 4; ++i) {
                out[i] = static_cast<uint8_t>(v[i]);
            }
            return 4;
        case DXGI_FORMAT_R16G16_SINT:
            put_le16(out, v[0]);
            put_le16(out + 2, v[1]);
            return 4;
        case DXGI_FORMAT_R16G16B16A16_SINT:
            for (int i = 0; i < 4; ++i) {
                put_le16(out + 2 * i, v[i]);
            }
            return 8;
        case DXGI_FORMAT_R8_UNORM:
            out[0] = static_cast<uint8_t>(v[0]);
            return 1;
        default:
            return 0;
    }
}

uint32_t pack_depth_stencil(uint32_t format, uint32_t flags, float depth, uint8_t stencil, uint8_t* texel)
{
    switch (format) {
        case DXGI_FORMAT_D32_FLOAT:
        case DXGI_FORMAT_R32_TYPELESS:
            if (flags & D3D11_CLEAR_DEPTH) {
                put_le_f32(texel, depth);
            }
            return 4;
        case DXGI_FORMAT_D16_UNORM:
        case DXGI_FORMAT_R16_TYPELESS:
            if (flags & D3D11_CLEAR_DEPTH) {
                put_le16(texel, unorm(depth, 16));
            }
            return 2;
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        case DXGI_FORMAT_R24G8_TYPELESS: {
            // Depth in the low 24 bits, stencil in the high byte.
            uint32_t v = get_le32(texel);
            if (flags & D3D11_CLEAR_DEPTH) {
                v = (v & 0xFF000000u) | unorm(depth, 24);
            }
            if (flags & D3D11_CLEAR_STENCIL) {
                v = (v & 0x00FFFFFFu) | static_cast<uint32_t>(stencil) << 24;
            }
            put_le32(texel, v);
            return 4;
        }
        default:
            return 0;
    }
}

uint16_t float_to_half(float value)
{
    uint32_t f = 0;
    std::memcpy(&f, &value, 4);
    const uint32_t sign = (f >> 16) & 0x8000u;
    const uint32_t abs = f & 0x7FFFFFFFu;
    if (abs >= 0x7F800000u) {  // infinity or NaN
        return static_cast<uint16_t>(sign | 0x7C00u | (abs > 0x7F800000u ? 0x200u : 0u));
    }
    if (abs >= 0x477FF000u) {  // rounds past the largest half
        return static_cast<uint16_t>(sign | 0x7C00u);
    }
    if (abs < 0x38800000u) {  // subnormal half or zero
        if (abs < 0x33000000u) {
            return static_cast<uint16_t>(sign);
        }
        const uint32_t exp = abs >> 23;
        const uint32_t mant = (abs & 0x7FFFFFu) | 0x800000u;
        const uint32_t shift = 126 - exp;  // 14..24
        uint32_t h = mant >> shift;
        const uint32_t rest = mant & ((1u << shift) - 1u);
        const uint32_t half = 1u << (shift - 1);
        if (rest > half || (rest == half && (h & 1u))) {
            ++h;
        }
        return static_cast<uint16_t>(sign | h);
    }
    // Normal: rebias the exponent and round to nearest even.
    uint32_t h = ((abs - 0x38000000u) >> 13);
    const uint32_t rest = abs & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) {
        ++h;
    }
    return static_cast<uint16_t>(sign | h);
}

float half_to_float(uint16_t value)
{
    const uint32_t sign = static_cast<uint32_t>(value & 0x8000u) << 16;
    const uint32_t exp = (value >> 10) & 0x1Fu;
    uint32_t mant = value & 0x3FFu;
    uint32_t f = 0;
    if (exp == 0) {
        if (mant == 0) {
            f = sign;
        } else {
            int e = -1;
            do {
                ++e;
                mant <<= 1;
            } while ((mant & 0x400u) == 0);
            f = sign | static_cast<uint32_t>(127 - 15 - e) << 23 | (mant & 0x3FFu) << 13;
        }
    } else if (exp == 0x1F) {
        f = sign | 0x7F800000u | mant << 13;
    } else {
        f = sign | (exp + 127 - 15) << 23 | mant << 13;
    }
    float out = 0.0f;
    std::memcpy(&out, &f, 4);
    return out;
}

}  // namespace gpu
