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

// The high-mip pair of a streamed bitmap: "<bitmap>.cvbh_pc" (the peg header
// of the full-size bitmap) and "<bitmap>.gvbh_pc" (its whole mip chain).
inline constexpr const char* PEG_HIGH_CPU_EXTENSION = ".cvbh_pc";
inline constexpr const char* PEG_HIGH_GPU_EXTENSION = ".gvbh_pc";
// Levels the pair holds above the resident chain.
inline constexpr uint32_t PEG_HIGH_MIP_LEVELS = 2;

/// The pair's file name of a bitmap name: its extension replaced.
std::string peg_high_mip_name(const std::string& bitmap, const char* extension);

/// Splits each image for streaming: the resident peg (`cpu_path`, data in
/// `gpu_path` or after the header) holds each bitmap's chain without its two
/// top levels, flagged PEG_ENTRY_LOW_RES; `pair_folder` receives each
/// bitmap's high-mip pair. False, with `error` saying why, as peg_build, and
/// for an image of fewer than three mip levels.
bool peg_build_split(const std::vector<peg_build_input>& inputs, const std::string& cpu_path,
                     const std::string& gpu_path, const std::string& pair_folder, std::string* error);
