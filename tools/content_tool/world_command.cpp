// content_tool world: world blobs and world layouts from their readable
// source; the grammar is in worldpack/worldpack_source.h.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/packfile_write.h"
#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_write.h"

int world_command(int argc, char** argv)
{
    // world blob|layout <source> <out>
    const bool blob_kind = argc == 4 && std::strcmp(argv[1], "blob") == 0;
    if (argc != 4 || (!blob_kind && std::strcmp(argv[1], "layout") != 0)) {
        std::fprintf(stderr, "usage: world blob|layout <source.xtbl> <out>\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!read_file(argv[2], &text)) {
        std::fprintf(stderr, "world: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string source(text.begin(), text.end());
    std::vector<uint8_t> bytes;
    std::string error;
    bool ok = false;
    if (blob_kind) {
        worldpack_blob blob;
        ok = worldpack_read_blob(source, blob, error) && worldpack_write(blob, bytes, error);
    } else {
        worldpack_layout layout;
        std::string out;
        ok = worldpack_read_layout(source, layout, error) && worldpack_write_layout(layout, out, error);
        bytes.assign(out.begin(), out.end());
    }
    if (!ok) {
        std::fprintf(stderr, "world: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!write_file(argv[3], bytes)) {
        std::fprintf(stderr, "world: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
