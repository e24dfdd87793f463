#include "lib/render_lib/rl_texture_file_name.h"

#include <strings.h>

#include <cstring>

#include "lib/jolib/cfile/cfile.h"

namespace {

// Normal-map references whose file is the same name as a ".tga".
constexpr const char* k_texture_name_exceptions[] = {
    "a14_mainwdec1.tgn",      "a20_main_decal_d.tgn",  "b14_boards_b_wo.tgn",   "bar_02_dif.tgn",
    "bullethit_me01.tgn",     "co_wood_med04.tgn",     "concreteb01_sp.tgn",    "g07_signedge_pl.tgn",
    "g16_marble_co.tgn",      "g16_woodtrim_wo.tgn",   "grid-grey.tgn",         "liq_ddceiling01_co.tgn",
    "liq_ddcounter02_co.tgn", "misc-white.tgn",        "stent_woodtrim_wo.tgn", "ter_trash_gv.tgn",
    "tl_grill_mesh_03s.tgn",  "transparent_alpha.tgn", "trfcsignage_decal.tgn", "tt_metal02s_me.tgn",
    "tw_brix3_co.tgn",        "white_flat.tgn",
};

// Tried in this order: "_nmp.tgn" must come before "nmp.tgn".
constexpr const char* k_normal_map_suffixes[] = {
    "_n.tgn",  "_nm.tgn",     "_nor.tgn",  "_nrm.tgn", "_norm.tgn", "_nr.tgn",
    "_no.tgn", "_normal.tgn", "_bump.tgn", "_bu.tgn",  "_nmp.tgn",  "nmp.tgn",
};

bool texture_name_is_exception(const char* name)
{
    for (const char* exception : k_texture_name_exceptions) {
        if (strcasecmp(name, exception) == 0) {
            return true;
        }
    }
    return false;
}

// The length of the name without its normal-map suffix: the first suffix
// that ends it, else the last four characters (a shorter name stays whole).
size_t texture_name_stem(const char* name, size_t length)
{
    for (const char* suffix : k_normal_map_suffixes) {
        const size_t suffix_length = std::strlen(suffix);
        if (suffix_length <= length && strcasecmp(name + length - suffix_length, suffix) == 0) {
            return length - suffix_length;
        }
    }
    return length >= 4 ? length - 4 : length;
}

void texture_name_copy(const char* name, char* out, size_t size)
{
    const size_t length = std::strlen(name);
    if (length >= size) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, name, length + 1);
}

}  // namespace

void rl_texture_file_name(const char* name, char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    if (name == nullptr) {
        out[0] = '\0';
        return;
    }
    const size_t length = std::strlen(name);
    // The test is case-sensitive: "wall.TGN" is left as it is.
    if (length == 0 || name[length - 1] != 'n') {
        texture_name_copy(name, out, size);
        return;
    }
    if (texture_name_is_exception(name)) {
        if (!path_set_extension(out, size, name, ".tga")) {
            out[0] = '\0';
        }
        return;
    }
    static constexpr char k_suffix[] = "_n.tga";
    const size_t stem = texture_name_stem(name, length);
    if (stem + sizeof k_suffix > size) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, name, stem);
    std::memcpy(out + stem, k_suffix, sizeof k_suffix);
}
