#include "platform/gpu/gpu_resource.h"

#include <algorithm>

namespace gpu {

bool resolve_box(const ResourceInfo& r, uint32_t sub, const Box* box, Box* out)
{
    if (r.dim == ResourceDimension::buffer) {
        *out = box ? *box : Box{0, 0, 0, r.width, 1, 1};
        return out->left < out->right && out->right <= r.width;
    }
    const SubresourceLayout l = r.layout(sub);
    *out = box ? *box : Box{0, 0, 0, l.width, l.height, l.depth};
    const Box& b = *out;
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > l.width || b.bottom > l.height ||
        b.back > l.depth) {
        return false;
    }
    FormatInfo info{};
    format_info(r.format, &info);
    const uint32_t bs = info.block_size;
    return !(b.left % bs || b.top % bs || (b.right % bs && b.right != l.width) ||
             (b.bottom % bs && b.bottom != l.height));
}

bool copy_formats_ok(const ResourceInfo& a, const ResourceInfo& b)
{
    return a.dim == ResourceDimension::buffer || format_copy_compatible(a.format, b.format);
}

bool whole_copy_possible(const ResourceInfo& dst, const ResourceInfo& src)
{
    return dst.dim == src.dim && dst.width == src.width && dst.height == src.height && dst.depth == src.depth &&
           dst.mips == src.mips && dst.array_size == src.array_size && copy_formats_ok(dst, src);
}

bool region_copy_possible(const ResourceInfo& dst, uint32_t dst_sub, const ResourceInfo& src, uint32_t src_sub)
{
    return dst.dim == src.dim && dst_sub < dst.sub_count() && src_sub < src.sub_count() &&
           !(&dst == &src && dst_sub == src_sub) && copy_formats_ok(dst, src);
}

Box copy_destination_box(const ResourceInfo& dst, uint32_t sub, uint32_t x, uint32_t y, uint32_t z, const Box& src)
{
    const SubresourceLayout l = dst.layout(sub);
    Box b = {x, y, z, x + (src.right - src.left), y + (src.bottom - src.top), z + (src.back - src.front)};
    b.right = std::min(b.right, std::max(l.width, x + 1));
    b.bottom = std::min(b.bottom, std::max(l.height, y + 1));
    return b;
}

}  // namespace gpu
