// The description every backend keeps of a buffer or texture, the box and
// copy checks made on it, and the resource objects built on a backend's own
// resource core.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_format.h"
#include "platform/gpu/gpu_object.h"
#include "platform/gpu/gpu_validate.h"

namespace gpu {

// A buffer or texture as it was created. Subresource s is mip (s % mips) of
// array slice (s / mips); a buffer has one subresource.
struct ResourceInfo {
    ResourceDimension dim = ResourceDimension::buffer;
    uint32_t format = 0;
    uint32_t width = 0, height = 1, depth = 1;  // width: bytes for buffers
    uint32_t mips = 1, array_size = 1;
    uint32_t usage = 0, bind = 0, cpu = 0, misc = 0, stride = 0;
    std::vector<uint8_t> mapped;  // per subresource: 1 while a Map holds it

    // Takes the checked shape of a Create call; nothing is mapped yet.
    void describe(const ResourceShape& s, uint32_t usage_flags, uint32_t cpu_flags)
    {
        dim = s.dim;
        format = s.format;
        width = s.width;
        height = s.height;
        depth = s.depth;
        mips = s.mips;
        array_size = s.array_size;
        usage = usage_flags;
        bind = s.bind;
        cpu = cpu_flags;
        misc = s.misc;
        stride = s.stride;
        mapped.assign(sub_count(), 0);
    }

    uint32_t sub_count() const { return mips * array_size; }
    SubresourceLayout layout(uint32_t sub) const
    {
        if (dim == ResourceDimension::buffer) {
            return {width, 1, 1, width, 1, width, width};
        }
        return subresource_layout(format, width, height, depth, sub % mips);
    }
    ResourceShape shape() const { return {dim, format, width, height, depth, mips, array_size, bind, misc, stride}; }
};

// The texel box `box` of subresource `sub` (null: the whole subresource; for
// buffers a byte range), checked to be inside it, not empty, and on block
// boundaries for compressed formats (or ending at the edge). False when not.
bool resolve_box(const ResourceInfo& r, uint32_t sub, const Box* box, Box* out);

// Where a texture copy of the source box `src` lands in subresource `sub` of
// `dst` when placed at (x, y, z): the source's extent, cut to the destination's
// edge, since a compressed source that ends at its own edge may end inside the
// destination's last block. The result still has to pass resolve_box.
Box copy_destination_box(const ResourceInfo& dst, uint32_t sub, uint32_t x, uint32_t y, uint32_t z, const Box& src);

// Whether the bytes of `a` and `b` copy into each other as they are: buffers
// always, textures when their formats agree byte for byte.
bool copy_formats_ok(const ResourceInfo& a, const ResourceInfo& b);

// Whether CopyResource may copy all of `src` into `dst`: the same kind, size,
// mips and array size, and formats that copy.
bool whole_copy_possible(const ResourceInfo& dst, const ResourceInfo& src);

// Whether CopySubresourceRegion may copy from subresource `src_sub` of `src`
// into `dst_sub` of `dst`: the same kind, both subresources present and not
// one and the same, and formats that copy. The boxes are checked apart.
bool region_copy_possible(const ResourceInfo& dst, uint32_t dst_sub, const ResourceInfo& src, uint32_t src_sub);

// The resource interfaces over a backend's core (a ResourceInfo with the
// backend's storage); the core's constructor arguments pass through.
template <class Core>
class BufferObject final : public RefCounted<Buffer>, public Core {
public:
    using Core::Core;
    ResourceDimension GetDimension() const override { return ResourceDimension::buffer; }
    void GetDesc(BufferDesc* out) const override
    {
        *out = {this->width, this->usage, this->bind, this->cpu, this->misc, this->stride};
    }
};

template <class Core>
class Texture2DObject final : public RefCounted<Texture2D>, public Core {
public:
    using Core::Core;
    ResourceDimension GetDimension() const override { return ResourceDimension::texture2d; }
    void GetDesc(Texture2DDesc* out) const override
    {
        *out = {this->width, this->height, this->mips, this->array_size, this->format, 1,
                0,           this->usage,  this->bind, this->cpu,        this->misc};
    }
};

template <class Core>
class Texture3DObject final : public RefCounted<Texture3D>, public Core {
public:
    using Core::Core;
    ResourceDimension GetDimension() const override { return ResourceDimension::texture3d; }
    void GetDesc(Texture3DDesc* out) const override
    {
        *out = {this->width, this->height, this->depth, this->mips, this->format,
                this->usage, this->bind,   this->cpu,   this->misc};
    }
};

}  // namespace gpu
