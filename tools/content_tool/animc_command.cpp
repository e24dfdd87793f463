// content_tool animc: clip data (.anim_pc) from a readable source; the
// grammar is in animc/animc.h.
#include "animc/animc.h"
#include "content_tool/commands.h"
#include "content_tool/compile_source.h"

int animc_command(int argc, char** argv)
{
    return compile_source<animc_clip>("animc", argc, argv, animc_parse_file, animc_write, animc_file_name);
}
