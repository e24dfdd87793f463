#include "lib/jolib/font/font_texture.h"

#include <cstdio>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"

int32_t font_texture_load(const char* folder, const char* name, v_allocator* allocator)
{
    if (!bmpman_is_loaded(name)) {
        char base[FONT_TEXTURE_PATH_SIZE];
        char path[FONT_TEXTURE_PATH_SIZE];
        // A texture that is missing or does not load leaves the font with the
        // placeholder bitmap; the font itself is still usable for measuring.
        if (path_strip_extension(base, sizeof base, name) &&
            std::snprintf(path, sizeof path, "%s%s%s", folder, base, ".cvbm_pc") < static_cast<int>(sizeof path) &&
            cfile_exists(path)) {
            peg_load(path, allocator, true);
        }
    }
    return bmpman_get_handle(name);
}

void font_texture_unload(const char* streamed_name, const char* bitmap_name)
{
    if (bmpman_is_loaded(streamed_name)) {
        peg_file_unload(streamed_name);
    } else if (bmpman_is_loaded(bitmap_name)) {
        peg_file_unload(bitmap_name);
    }
}
