// Writes stored plane trees in the layout plane_tree_fixup reads: a 32-byte
// header (plane count, node count, three zeroed 8-byte slots), the planes as
// four little-endian floats, the nodes as three little-endian u16, padded to
// a multiple of 16 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/jolib/util/math/plane.h"

namespace plane_tree_writer {

inline void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

inline void put_float(std::vector<uint8_t>& out, float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put_u32(out, bits);
}

inline void put_u16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline std::vector<uint8_t> write(const std::vector<plane>& planes, const std::vector<plane_tree_node>& nodes)
{
    std::vector<uint8_t> out;
    put_u32(out, static_cast<uint32_t>(planes.size()));
    put_u32(out, static_cast<uint32_t>(nodes.size()));
    out.resize(k_plane_tree_header_size, 0);
    for (const plane& p : planes) {
        put_float(out, p.normal.x);
        put_float(out, p.normal.y);
        put_float(out, p.normal.z);
        put_float(out, p.d);
    }
    for (const plane_tree_node& n : nodes) {
        put_u16(out, n.plane_index);
        put_u16(out, n.behind);
        put_u16(out, n.front);
    }
    out.resize((out.size() + 15) / 16 * 16, 0);
    return out;
}

}  // namespace plane_tree_writer
