// Writes stored plane trees in the layout plane_tree_fixup reads: a 32-byte
// header (plane count, node count, three zeroed 8-byte slots), the planes as
// four little-endian floats, the nodes as three little-endian u16, padded to
// a multiple of 16 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/jolib/util/math/plane.h"
#include "lib/jolib/util/memory/bytes.h"

namespace plane_tree_writer {

inline std::vector<uint8_t> write(const std::vector<plane>& planes, const std::vector<plane_tree_node>& nodes)
{
    const size_t nodes_at = k_plane_tree_header_size + planes.size() * 16;
    std::vector<uint8_t> out(round_up(nodes_at + nodes.size() * 6, 16), 0);
    put_le32(out.data(), static_cast<uint32_t>(planes.size()));
    put_le32(out.data() + 4, static_cast<uint32_t>(nodes.size()));
    uint8_t* at = out.data() + k_plane_tree_header_size;
    for (const plane& p : planes) {
        for (const float f : {p.normal.x, p.normal.y, p.normal.z, p.d}) {
            put_le_f32(at, f);
            at += 4;
        }
    }
    for (const plane_tree_node& n : nodes) {
        for (const uint16_t v : {n.plane_index, n.behind, n.front}) {
            put_le16(at, v);
            at += 2;
        }
    }
    return out;
}

}  // namespace plane_tree_writer
