// The device side of the primitive renderer with every draw_batch call and
// the vertex bytes it drew written down; install() puts it in place of the
// started renderer's primitive renderer (the calling thread attached).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib_pc/rl_generic_primitive_renderer.h"

class spy_primitive_renderer : public rl_generic_primitive_renderer {
public:
    struct draw {
        int32_t type;
        int32_t primitives;
        int32_t reservations;
        std::vector<uint8_t> bytes;
        bool operator==(const draw& other) const
        {
            return type == other.type && primitives == other.primitives && reservations == other.reservations &&
                   bytes == other.bytes;
        }
    };

    static spy_primitive_renderer* install()
    {
        if (rl_primitive_renderer* started = rl_primitive_renderer::instance()) {
            started->release();
        }
        spy_primitive_renderer* const spy = rl_singleton_create<spy_primitive_renderer>(8);
        if (spy != nullptr) {
            spy->attach_thread();
            spy->init();
        }
        return spy;
    }

    void draw_batch(int32_t type, int32_t offset, int32_t primitives, int32_t reservations, bool from_ring) override
    {
        const size_t n = size_t(rl_primitive_vertices_for(type, primitives) * rl_primitive_vertex_size(type));
        const uint8_t* const bytes = area_bytes(offset, from_ring);
        draws.push_back({type, primitives, reservations, std::vector<uint8_t>(bytes, bytes + n)});
        rl_generic_primitive_renderer::draw_batch(type, offset, primitives, reservations, from_ring);
    }

    // The vertices of a draw.
    std::vector<rl_prim_vertex_2d> vertices_2d(size_t index) const
    {
        std::vector<rl_prim_vertex_2d> out(draws[index].bytes.size() / sizeof(rl_prim_vertex_2d));
        std::memcpy(out.data(), draws[index].bytes.data(), out.size() * sizeof(rl_prim_vertex_2d));
        return out;
    }
    std::vector<rl_prim_vertex_3d> vertices_3d(size_t index) const
    {
        std::vector<rl_prim_vertex_3d> out(draws[index].bytes.size() / sizeof(rl_prim_vertex_3d));
        std::memcpy(out.data(), draws[index].bytes.data(), out.size() * sizeof(rl_prim_vertex_3d));
        return out;
    }

    std::vector<draw> draws;
};
