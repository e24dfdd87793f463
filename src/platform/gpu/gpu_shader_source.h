// The shader bytes the layer accepts: the tag "GLSL" followed by GLSL 4.50
// source for one stage, plus what the backends read from that source.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

// The source text of a tagged blob; false when the bytes carry no tag.
bool glsl_blob_source(const void* bytes, size_t size, std::string_view* source);

// Names of the vertex inputs (`in` variables at file scope) of a vertex
// shader's source, in order of declaration.
std::vector<std::string> glsl_vertex_inputs(std::string_view source);

}  // namespace gpu
