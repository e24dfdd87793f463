// The vertex-format library, a renderer singleton: numbers vertex formats
// and maps the engine's vertex kinds to them. The platform library keeps
// the formats as input-element descriptions and registers the built-in
// kinds on reset.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

constexpr int32_t RL_VERTEX_KINDS = 111;  // kind ids 0-110

/// One element of an engine vertex format.
struct rl_vertex_element {
    int32_t semantic;  // -1: skip
    int32_t format;    // -1: skip
    uint8_t stream;
    uint8_t offset;  // 255: after the stream's previous elements
    int32_t instancing;
};

struct rl_vertex_format_description {
    const rl_vertex_element* elements;
    int32_t count;
};

class rl_vertex_format_library : public rl_base_object, public rl_singleton<rl_vertex_format_library> {
public:
    rl_vertex_format_library();
    // Every kind without a format.
    virtual void reset();
    virtual int32_t add_format(const rl_vertex_format_description& description)
    {
        (void)description;
        return -1;
    }
    virtual int32_t add_format_kind(const rl_vertex_format_description& description, int32_t kind)
    {
        (void)description;
        (void)kind;
        return -1;
    }
    virtual bool uses_semantic(int32_t format, int32_t semantic)
    {
        (void)format;
        (void)semantic;
        return true;
    }

    int32_t kind_map[RL_VERTEX_KINDS];
};

/// The element format of a vertex kind's position (no library needed): 5
/// for kinds 12-14; 15 for the 16-bit kinds; 16 for the 8-bit kinds; 2 for
/// everything else.
int32_t rl_vertex_kind_position_format(uint8_t kind);
