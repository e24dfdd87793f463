// The file name of a texture that material data names. Names ending in a
// lower-case "n" (the ".tgn" references) stand for normal maps stored as
// "<stem>_n.tga"; a few listed names are plain ".tga" files; every other
// name is its own file name. Any thread.
#pragma once

#include <cstddef>

constexpr size_t RL_TEXTURE_FILE_NAME_SIZE = 256;

/// Writes the file name of `name` into out[0, size). A result that does not
/// fit leaves an empty name (nothing is then looked up), never a cut one.
void rl_texture_file_name(const char* name, char* out, size_t size);
