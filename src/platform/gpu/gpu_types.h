// Numbers and descriptions of the GPU device layer: formats, usages, bind and
// CPU-access flags, map kinds, state and resource descriptions. The numbers are
// the ones the renderer stores and hashes, so they must not change; every value
// the renderer never sees is the layer's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gpu {

using HRESULT = int32_t;
using HMONITOR = uint32_t;  // display index + 1; 0 = none
using HWND = void*;         // the platform's window (an SDL window), or null when headless

// ---- results ----
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;  // GetData: the result is not there yet
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = static_cast<HRESULT>(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007u);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);

inline bool FAILED(HRESULT hr)
{
    return hr < 0;
}
inline bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}

// ---- feature levels ----
constexpr uint32_t D3D_FEATURE_LEVEL_10_0 = 0xA000;
constexpr uint32_t D3D_FEATURE_LEVEL_11_0 = 0xB000;
constexpr uint32_t D3D_FEATURE_LEVEL_11_1 = 0xB100;

// ---- formats (the numbers the renderer's tables store) ----
enum Format : uint32_t {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_SNORM = 13,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R11G11B10_FLOAT = 26,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UNORM = 35,
    DXGI_FORMAT_R16G16_SNORM = 37,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_X24_TYPELESS_G8_UINT = 47,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_BC1_TYPELESS = 70,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC1_UNORM_SRGB = 72,
    DXGI_FORMAT_BC2_TYPELESS = 73,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC2_UNORM_SRGB = 75,
    DXGI_FORMAT_BC3_TYPELESS = 76,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC3_UNORM_SRGB = 78,
    DXGI_FORMAT_BC5_TYPELESS = 82,
    DXGI_FORMAT_BC5_UNORM = 83,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_BC6H_TYPELESS = 94,
    DXGI_FORMAT_BC6H_UF16 = 95,
    DXGI_FORMAT_BC7_TYPELESS = 97,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_BC7_UNORM_SRGB = 99,
};

// ---- usages, binds, CPU access, misc flags ----
enum Usage : uint32_t {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

constexpr uint32_t D3D11_BIND_VERTEX_BUFFER = 0x1;
constexpr uint32_t D3D11_BIND_INDEX_BUFFER = 0x2;
constexpr uint32_t D3D11_BIND_CONSTANT_BUFFER = 0x4;
constexpr uint32_t D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr uint32_t D3D11_BIND_RENDER_TARGET = 0x20;
constexpr uint32_t D3D11_BIND_DEPTH_STENCIL = 0x40;
constexpr uint32_t D3D11_BIND_UNORDERED_ACCESS = 0x80;

constexpr uint32_t D3D11_CPU_ACCESS_WRITE = 0x10000;
constexpr uint32_t D3D11_CPU_ACCESS_READ = 0x20000;

constexpr uint32_t D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1;
constexpr uint32_t D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;
constexpr uint32_t D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20;
constexpr uint32_t D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40;

// ---- maps, copies, clears ----
enum MapType : uint32_t {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};
constexpr uint32_t D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000;

constexpr uint32_t D3D11_COPY_NO_OVERWRITE = 0x1;
constexpr uint32_t D3D11_COPY_DISCARD = 0x2;

constexpr uint32_t D3D11_CLEAR_DEPTH = 0x1;
constexpr uint32_t D3D11_CLEAR_STENCIL = 0x2;

constexpr uint32_t D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1;

// ---- primitive topologies ----
enum Topology : uint32_t {
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};

// ---- swap chains and window association ----
constexpr uint32_t DXGI_USAGE_SHADER_INPUT = 0x10;
constexpr uint32_t DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr uint32_t DXGI_USAGE_BACK_BUFFER = 0x40;
constexpr uint32_t DXGI_USAGE_DISCARD_ON_PRESENT = 0x200;
constexpr uint32_t DXGI_SWAP_EFFECT_DISCARD = 0;
constexpr uint32_t DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2;
constexpr uint32_t DXGI_MWA_NO_WINDOW_CHANGES = 1;

// ---- plain records ----
struct Rect {
    int32_t left, top, right, bottom;
};

struct Box {  // texels (bytes for buffers); right, bottom and back are exclusive
    uint32_t left, top, front, right, bottom, back;
};

struct Viewport {
    float top_left_x, top_left_y, width, height, min_depth, max_depth;
};

struct Rational {
    uint32_t numerator, denominator;
};

struct AdapterDesc {
    char16_t description[128];  // NUL-terminated
    uint32_t vendor_id, device_id;
};

struct OutputDesc {
    char device_name[32];  // NUL-terminated, at most 31 characters
    Rect desktop_coordinates;
    HMONITOR monitor;
};

struct ModeDesc {
    uint32_t width, height;
    Rational refresh_rate;
    uint32_t format;
};

struct SwapChainDesc {
    ModeDesc buffer_desc;
    uint32_t sample_count, sample_quality;
    uint32_t buffer_usage;
    uint32_t buffer_count;
    HWND output_window;
    bool windowed;
    uint32_t swap_effect;
    uint32_t flags;
};

// ---- resources ----
struct SubresourceData {
    const void* sys_mem;
    uint32_t sys_mem_pitch;        // bytes from one row (of blocks, for compressed formats) to the next
    uint32_t sys_mem_slice_pitch;  // bytes from one depth slice to the next (3D only)
};

struct MappedSubresource {
    void* data;
    uint32_t row_pitch;
    uint32_t depth_pitch;
};

struct BufferDesc {
    uint32_t byte_width;
    uint32_t usage;
    uint32_t bind_flags;
    uint32_t cpu_access_flags;
    uint32_t misc_flags;
    uint32_t structure_byte_stride;
};

struct Texture2DDesc {
    uint32_t width, height;
    uint32_t mip_levels;  // 0 = the full chain down to 1x1
    uint32_t array_size;  // cube textures: a multiple of 6, faces in the order +x -x +y -y +z -z
    uint32_t format;
    uint32_t sample_count, sample_quality;
    uint32_t usage;
    uint32_t bind_flags;
    uint32_t cpu_access_flags;
    uint32_t misc_flags;
};

struct Texture3DDesc {
    uint32_t width, height, depth;
    uint32_t mip_levels;
    uint32_t format;
    uint32_t usage;
    uint32_t bind_flags;
    uint32_t cpu_access_flags;
    uint32_t misc_flags;
};

enum class ResourceDimension : uint32_t { buffer, texture2d, texture3d };

// ---- views ----
// One description for every view kind; each kind reads the fields it needs.
enum class ViewDimension : uint32_t {
    buffer,  // first_element / num_elements; `raw` reads it as 32-bit words
    texture2d,
    texture2d_array,
    texture3d,
    texture_cube,
    texture_cube_array,
};

struct ViewDesc {
    uint32_t format;  // 0 = the resource's format
    ViewDimension dimension;
    uint32_t most_detailed_mip;  // SRV; RTV, DSV and UAV use it as the mip slice
    uint32_t mip_levels;         // SRV only; 0 = every mip from most_detailed_mip on
    uint32_t first_array_slice;  // cube arrays: the first face
    uint32_t array_size;         // cube arrays: number of cubes; 3D UAV/RTV: depth slices (0 = all)
    uint32_t first_element, num_elements;
    bool raw;
    bool read_only_depth;  // DSV
    bool read_only_stencil;
};

// ---- state objects: laid out word for word like the descriptions the
// renderer hashes (66, 13 and 10 words) ----
enum Blend : uint32_t {
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
};
enum BlendOp : uint32_t {
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};
constexpr uint8_t D3D11_COLOR_WRITE_ENABLE_ALL = 0xF;

struct RenderTargetBlendDesc {
    int32_t blend_enable;
    uint32_t src_blend, dest_blend, blend_op;
    uint32_t src_blend_alpha, dest_blend_alpha, blend_op_alpha;
    uint8_t render_target_write_mask;  // bit 0 red, 1 green, 2 blue, 3 alpha
    uint8_t pad[3];
};

struct BlendDesc {
    int32_t alpha_to_coverage_enable;
    int32_t independent_blend_enable;
    RenderTargetBlendDesc render_target[8];
};
static_assert(sizeof(BlendDesc) == 66 * 4);

enum ComparisonFunc : uint32_t {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};
enum StencilOp : uint32_t {
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};
constexpr uint32_t D3D11_DEPTH_WRITE_MASK_ZERO = 0;
constexpr uint32_t D3D11_DEPTH_WRITE_MASK_ALL = 1;

struct DepthStencilOpDesc {
    uint32_t stencil_fail_op, stencil_depth_fail_op, stencil_pass_op, stencil_func;
};

struct DepthStencilDesc {
    int32_t depth_enable;
    uint32_t depth_write_mask;
    uint32_t depth_func;
    int32_t stencil_enable;
    uint8_t stencil_read_mask;
    uint8_t stencil_write_mask;
    uint8_t pad[2];
    DepthStencilOpDesc front_face;
    DepthStencilOpDesc back_face;
};
static_assert(sizeof(DepthStencilDesc) == 13 * 4);

constexpr uint32_t D3D11_FILL_WIREFRAME = 2;
constexpr uint32_t D3D11_FILL_SOLID = 3;
constexpr uint32_t D3D11_CULL_NONE = 1;
constexpr uint32_t D3D11_CULL_FRONT = 2;
constexpr uint32_t D3D11_CULL_BACK = 3;

struct RasterizerDesc {
    uint32_t fill_mode;
    uint32_t cull_mode;
    int32_t front_counter_clockwise;
    int32_t depth_bias;
    float depth_bias_clamp;
    float slope_scaled_depth_bias;
    int32_t depth_clip_enable;
    int32_t scissor_enable;
    int32_t multisample_enable;
    int32_t antialiased_line_enable;
};
static_assert(sizeof(RasterizerDesc) == 10 * 4);

enum Filter : uint32_t {
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
};
enum TextureAddressMode : uint32_t {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
};

struct SamplerDesc {
    uint32_t filter;
    uint32_t address_u, address_v, address_w;
    float mip_lod_bias;
    uint32_t max_anisotropy;
    uint32_t comparison_func;
    float border_color[4];
    float min_lod, max_lod;
};

// ---- input layouts ----
enum InputClassification : uint32_t {
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1,
};
constexpr uint32_t D3D11_APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;

// 32 bytes, as the renderer copies them.
struct InputElementDesc {
    const char* semantic_name;
    uint32_t semantic_index;
    uint32_t format;
    uint32_t input_slot;
    uint32_t aligned_byte_offset;
    uint32_t input_slot_class;
    uint32_t instance_data_step_rate;
};
static_assert(sizeof(InputElementDesc) == 32);

// ---- queries ----
enum class QueryKind : uint32_t { event, occlusion };

// Limits of the binding model the renderer relies on.
constexpr uint32_t max_vertex_buffers = 16;
constexpr uint32_t max_shader_resources = 16;
constexpr uint32_t max_samplers = 16;
constexpr uint32_t max_constant_buffers = 14;
constexpr uint32_t max_render_targets = 8;
constexpr uint32_t max_uavs = 8;
constexpr uint32_t max_input_elements = 32;

}  // namespace gpu
