#include "content_write/peg_build.h"

#include <algorithm>
#include <set>

namespace {

bool peg_build_fail(std::string* error, const std::string& text)
{
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

std::string lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

}  // namespace

std::vector<uint8_t> peg_build_mips(const bgra_image& image, uint8_t* mip_count)
{
    std::vector<uint8_t> out(image.pixels);
    uint32_t w = image.width;
    uint32_t h = image.height;
    size_t level_start = 0;
    uint8_t levels = 1;
    while (w > 1 || h > 1) {
        const uint32_t nw = w > 1 ? w / 2 : 1;
        const uint32_t nh = h > 1 ? h / 2 : 1;
        const size_t next_start = out.size();
        out.resize(next_start + size_t{nw} * nh * 4);
        for (uint32_t y = 0; y < nh; ++y) {
            for (uint32_t x = 0; x < nw; ++x) {
                // The source box: two pixels per side where the side shrank.
                const uint32_t x0 = w > 1 ? x * 2 : 0;
                const uint32_t y0 = h > 1 ? y * 2 : 0;
                const uint32_t bw = w > 1 ? 2 : 1;
                const uint32_t bh = h > 1 ? 2 : 1;
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t sum = 0;
                    for (uint32_t dy = 0; dy < bh; ++dy) {
                        for (uint32_t dx = 0; dx < bw; ++dx) {
                            sum += out[level_start + ((size_t{y0} + dy) * w + x0 + dx) * 4 + c];
                        }
                    }
                    const uint32_t n = bw * bh;
                    out[next_start + (size_t{y} * nw + x) * 4 + c] = static_cast<uint8_t>((sum + n / 2) / n);
                }
            }
        }
        level_start = next_start;
        w = nw;
        h = nh;
        ++levels;
    }
    if (mip_count != nullptr) {
        *mip_count = levels;
    }
    return out;
}

peg_group_desc peg_build_group(const peg_build_input& input)
{
    peg_group_desc group;
    group.name = input.name;
    peg_frame_desc frame;
    frame.width = static_cast<uint16_t>(input.image.width);
    frame.height = static_cast<uint16_t>(input.image.height);
    frame.format = PEG_FORMAT_B8G8R8A8;
    frame.pixels = peg_build_mips(input.image, &frame.mip_count);
    group.frames.push_back(std::move(frame));
    return group;
}

namespace {

// The groups of the inputs; false with `error` set when a name is empty or
// repeated or an image is unusable.
bool peg_build_groups(const std::vector<peg_build_input>& inputs, std::vector<peg_group_desc>* groups,
                      std::string* error)
{
    if (inputs.size() > 0xFFFF) {
        return peg_build_fail(error, "too many bitmaps for one peg");
    }
    std::set<std::string> seen;
    for (const peg_build_input& input : inputs) {
        if (input.name.empty()) {
            return peg_build_fail(error, "a bitmap has no name");
        }
        if (!seen.insert(lower(input.name)).second) {
            return peg_build_fail(error, "bitmap name \"" + input.name + "\" is given twice");
        }
        if (input.image.width == 0 || input.image.height == 0 || input.image.width > IMAGE_MAX_SIDE ||
            input.image.height > IMAGE_MAX_SIDE ||
            input.image.pixels.size() != size_t{input.image.width} * input.image.height * 4) {
            return peg_build_fail(error, "bitmap \"" + input.name + "\" has no usable image");
        }
        groups->push_back(peg_build_group(input));
    }
    return true;
}

bool peg_build_write(const std::vector<peg_group_desc>& groups, const std::string& cpu_path,
                     const std::string& gpu_path, std::string* error)
{
    peg_memory memory = peg_memory_header(groups);
    if (!peg_write(cpu_path.c_str(), gpu_path.empty() ? nullptr : gpu_path.c_str(), memory.header())) {
        return peg_build_fail(error, "cannot write " + cpu_path + (gpu_path.empty() ? "" : " / " + gpu_path));
    }
    return true;
}

uint16_t peg_build_side_at(uint16_t side, uint32_t level)
{
    return static_cast<uint16_t>(std::max(side >> level, 1));
}

}  // namespace

bool peg_build(const std::vector<peg_build_input>& inputs, const std::string& cpu_path, const std::string& gpu_path,
               std::string* error)
{
    std::vector<peg_group_desc> groups;
    return peg_build_groups(inputs, &groups, error) && peg_build_write(groups, cpu_path, gpu_path, error);
}

std::string peg_high_mip_name(const std::string& bitmap, const char* extension)
{
    const size_t dot = bitmap.find_last_of('.');
    const size_t slash = bitmap.find_last_of("/\\");
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? bitmap.substr(0, dot) : bitmap) + extension;
}

bool peg_build_split(const std::vector<peg_build_input>& inputs, const std::string& cpu_path,
                     const std::string& gpu_path, const std::string& pair_folder, std::string* error)
{
    std::vector<peg_group_desc> full;
    if (!peg_build_groups(inputs, &full, error)) {
        return false;
    }
    std::vector<peg_group_desc> resident;
    for (const peg_group_desc& group : full) {
        const peg_frame_desc& frame = group.frames[0];
        if (frame.mip_count <= PEG_HIGH_MIP_LEVELS) {
            return peg_build_fail(error, "bitmap \"" + group.name + "\" is too small to split");
        }
        // The resident chain is the full one without its two top levels.
        size_t top_bytes = 0;
        for (uint32_t level = 0; level < PEG_HIGH_MIP_LEVELS; ++level) {
            top_bytes += size_t{peg_build_side_at(frame.width, level)} * peg_build_side_at(frame.height, level) * 4;
        }
        peg_group_desc reduced;
        reduced.name = group.name;
        peg_frame_desc low;
        low.width = peg_build_side_at(frame.width, PEG_HIGH_MIP_LEVELS);
        low.height = peg_build_side_at(frame.height, PEG_HIGH_MIP_LEVELS);
        low.format = frame.format;
        low.mip_count = static_cast<uint8_t>(frame.mip_count - PEG_HIGH_MIP_LEVELS);
        low.flags = PEG_ENTRY_LOW_RES;
        low.pixels.assign(frame.pixels.begin() + static_cast<std::ptrdiff_t>(top_bytes), frame.pixels.end());
        reduced.frames.push_back(std::move(low));
        resident.push_back(std::move(reduced));
        const std::string base = pair_folder.empty() ? std::string() : pair_folder + "/";
        if (!peg_build_write({group}, base + peg_high_mip_name(group.name, PEG_HIGH_CPU_EXTENSION),
                             base + peg_high_mip_name(group.name, PEG_HIGH_GPU_EXTENSION), error)) {
            return false;
        }
    }
    return peg_build_write(resident, cpu_path, gpu_path, error);
}
