// The content tool: builds the formats the game reads from readable sources.
#include <cstdio>
#include <cstring>

#include "content_tool/commands.h"

namespace {

// One line per subcommand.
const content_tool_command g_commands[] = {
    {"qpf", "qpf pack [-v5|-v6] [-c] [-d] <out.qpf_pc> <file>... | qpf list <archive>", qpf_command},
    {"compress", "compress <in> <out>  (compressed block stream)", compress_command},
    {"vfh", "vfh wrap <out> <data file> [dependency name]...  (versioned file header)", vfh_command},
    {"ac", "ac build <out.ac_pc> <content root> <file>...  (asset cache)", ac_command},
    {"asm", "asm build <out.asm_pc> <content root> <list>  (container definitions and .str2_pc)", asm_command},
    {"physdata",
     "physdata <description> <out folder>  (physics samples: file <name> "
     "mopp|blob|static_mesh|collision_file|parking|constraints ...; grammar: tools/physdata/physdata_text.h)",
     physdata_command},
    {"rigc", "rigc <source> <out folder>  (rigs as .rig_pc; grammar: tools/rigc/rigc.h)", rigc_command},
    {"animc", "animc <source> <out folder>  (clips as .anim_pc; grammar: tools/animc/animc.h)", animc_command},
    {"peg", "peg build [-g <out.gpeg_pc>] <out.cpeg_pc> <image.tga|.ppm>[=<name>]...  (peg of B8G8R8A8 bitmaps)",
     peg_command},
    {"vf3", "vf3 build <source> <output folder> [<font name>]  (font and its glyph texture)", vf3_command},
    {"world",
     "world blob|layout <source.xtbl> <out> | world grid [-v4] [-p <package>] <source.xtbl> <out folder> | "
     "world zones [-p <package>] <source.xtbl> <out.qpf_pc> | world build <description.xtbl> <out folder>  "
     "(world object blob, world layout, stream grid with its container definitions, the world packfile of "
     "placeholder zone files, or a whole world; grammar: "
     "tools/worldpack/worldpack_source.h and worldpack_world.h)",
     world_command},
    {"audiobank",
     "audiobank <source or folder> <out folder>  (sound banks <name>.bnk_pc; grammar: "
     "tools/audiobank/audiobank_text.h)",
     audiobank_command},
    {"shaders",
     "shaders <manifest>... <out folder>  (technique .fxo_pc_dx11 and ubershader .ushade_pc files from GLSL; "
     "grammar: tools/content_tool/shaders_command.cpp)",
     shaders_command},
};

void usage()
{
    std::fprintf(stderr, "usage: content_tool <command> [arguments]\n");
    for (const content_tool_command& c : g_commands) {
        std::fprintf(stderr, "  %s\n", c.usage);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage();
        return 2;
    }
    for (const content_tool_command& c : g_commands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            return c.run(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "content_tool: unknown command \"%s\"\n", argv[1]);
    usage();
    return 2;
}
