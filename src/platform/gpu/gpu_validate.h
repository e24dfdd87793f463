// Checks shared by the backends: resource descriptions, view descriptions
// and initial data, so that both refuse the same calls the same way.
#pragma once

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

// Copies the caller's initial data into one tightly packed byte array per
// subresource. False when a record has no bytes or a pitch shorter than a row
// (or a slice) of the subresource.
bool pack_initial_data(const ResourceShape& r, const SubresourceData* initial, std::vector<std::vector<uint8_t>>* out);

}  // namespace gpu
