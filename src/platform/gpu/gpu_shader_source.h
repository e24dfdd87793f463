// The shader bytes the layer accepts: the tag "GLSL" followed by GLSL 4.50
// source for one stage, plus what the backends read from that source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

// Stages a blob can name after its tag: a little-endian 32-bit word 1 (vertex),
// 2 (pixel), 3 (geometry) or 4 (compute) between "GLSL" and the source.
constexpr uint32_t shader_stage_any = 0;
constexpr uint32_t shader_stage_vertex = 1;
constexpr uint32_t shader_stage_pixel = 2;
constexpr uint32_t shader_stage_geometry = 3;
constexpr uint32_t shader_stage_compute = 4;

// The source text of a tagged blob: "GLSL", an optional stage word, then the
// source, which ends at the first NUL or with the blob. False when the bytes
// carry no tag, or name a stage other than `stage` (any stage passes with
// shader_stage_any, and a blob without a stage word passes for every stage).
bool glsl_blob_source(const void* bytes, size_t size, std::string_view* source, uint32_t stage = shader_stage_any);

// Names of the vertex inputs (`in` variables at file scope) of a vertex
// shader's source, in order of declaration.
std::vector<std::string> glsl_vertex_inputs(std::string_view source);

// Logs an input layout refused because the vertex shader reads `input`
// ("NORMAL0") and no element of the layout names it.
void log_missing_input(const std::string& input);

}  // namespace gpu
