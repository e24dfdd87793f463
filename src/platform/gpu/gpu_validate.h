// Checks shared by the backends (resource, view, input layout and swap chain
// descriptions, initial data, feature levels) and the descriptions they fill
// in, so that both refuse the same calls the same way and answer alike.
#pragma once

#include <string_view>
#include <vector>

#include "platform/gpu/gpu_types.h"

namespace gpu {

// What a view is checked against.
struct ResourceShape {
    ResourceDimension dim;
    uint32_t format;  // 0 for buffers
    uint32_t width;   // bytes for buffers
    uint32_t height, depth, mips, array_size;
    uint32_t bind, misc, stride;
};

// Each returns S_OK or E_INVALIDARG; `shape` receives the resource's shape
// with the mip count resolved (0 = full chain).
HRESULT check_buffer_desc(const BufferDesc* desc, bool has_initial, ResourceShape* shape);
HRESULT check_texture2d_desc(const Texture2DDesc* desc, bool has_initial, ResourceShape* shape);
HRESULT check_texture3d_desc(const Texture3DDesc* desc, bool has_initial, ResourceShape* shape);

// Completes a view description (null = the whole resource in its format)
// and checks it against the resource; `bind` is the bind flag the view kind
// needs. False when the view is not possible.
bool complete_view(const ResourceShape& r, const ViewDesc* given, uint32_t bind, ViewDesc* out);

// The array slices a completed texture view covers: six faces per cube, else
// its array_size (1 for one 2D texture, depth slices for a volume).
uint32_t view_layers(const ViewDesc& d);

// Copies the caller's initial data into one tightly packed byte array per
// subresource. False when a record has no bytes or a pitch shorter than a row
// (or a slice) of the subresource.
bool pack_initial_data(const ResourceShape& r, const SubresourceData* initial, std::vector<std::vector<uint8_t>>* out);

// Whether a layout's elements can be read: at most max_input_elements, each
// with a semantic name, an input slot below max_vertex_buffers and a format
// the layer stores.
bool input_elements_valid(const InputElementDesc* elements, uint32_t count);

// Whether every input the vertex shader `source` reads has an element of that
// name and index ("TEXCOORD1"); the first one without is logged.
bool vertex_inputs_named(const InputElementDesc* elements, uint32_t count, std::string_view source);

// The first non-zero level of `levels` (11_0 then 10_0 when the list is null
// or empty) at or below `highest`; 0 when there is none.
uint32_t pick_feature_level(const uint32_t* levels, uint32_t count, uint32_t highest);

// A swap chain needs a format it can show (8-bit RGBA or BGRA, 16-bit float
// RGBA), at least one buffer and no multisampling. False for a null desc.
bool swap_chain_desc_valid(const SwapChainDesc* desc);

// The swap chain's back buffer: one plain texture that is drawn to and read.
Texture2DDesc back_buffer_desc(uint32_t width, uint32_t height, uint32_t format);

// SwapChain::GetDesc: the description the chain was made with, windowed
// while it is not full screen. E_INVALIDARG for a null `out`.
HRESULT swap_chain_desc(const SwapChainDesc& desc, bool fullscreen, SwapChainDesc* out);

}  // namespace gpu
