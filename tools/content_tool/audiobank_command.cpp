// content_tool audiobank: sound banks from readable sources; the grammar is
// in audiobank/audiobank_text.h. A folder argument takes every source in
// it as one project.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "audiobank/audiobank_text.h"
#include "content_tool/commands.h"
#include "content_write/packfile_write.h"

int audiobank_command(int argc, char** argv)
{
    // audiobank <source or folder> <output folder>
    if (argc != 3) {
        std::fprintf(stderr, "usage: audiobank <source or folder> <output folder>\n");
        return 2;
    }
    std::vector<audiobank_output> banks;
    std::string error;
    if (!audiobank_from_path(argv[1], banks, error)) {
        std::fprintf(stderr, "audiobank: %s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);
    for (const audiobank_output& b : banks) {
        const std::filesystem::path path = std::filesystem::path(argv[2]) / b.file_name;
        if (!write_file(path.string(), b.bytes)) {
            std::fprintf(stderr, "audiobank: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}
