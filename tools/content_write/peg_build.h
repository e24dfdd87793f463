// The peg builder: images in, a peg of B8G8R8A8 bitmaps (format 407) out,
// each with its full chain of box-filtered mip levels.
#pragma once

#include <string>
#include <vector>

#include "content_write/image_read.h"
#include "content_write/peg_write.h"

/// The mip chain of an image down to 1x1, level 0 first, as one block of
/// B8G8R8A8 bytes. Each level halves the sides (at least 1) and averages the
/// (up to) 2x2 pixels of the level above, rounding to nearest.
std::vector<uint8_t> peg_build_mips(const bgra_image& image, uint8_t* mip_count);

struct peg_build_input {
    std::string name;  // the bitmap name the game asks for, such as "misc-static.tga"
    bgra_image image;
};

/// The group of one bitmap: a single frame, format 407, with its mips.
peg_group_desc peg_build_group(const peg_build_input& input);

/// Writes the peg to `cpu_path`, with its data to `gpu_path` or, when that is
/// empty, after the header. False, with `error` saying why, when a name is
/// empty or repeated or a file cannot be written.
bool peg_build(const std::vector<peg_build_input>& inputs, const std::string& cpu_path, const std::string& gpu_path,
               std::string* error);
