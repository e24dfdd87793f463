// content_tool rigc: rig blocks (.rig_pc) from a readable source; the
// grammar is in rigc/rigc.h.
#include "content_tool/commands.h"
#include "content_tool/compile_source.h"
#include "rigc/rigc.h"

int rigc_command(int argc, char** argv)
{
    return compile_source<rigc_rig>("rigc", argc, argv, rigc_parse_file, rigc_write, rigc_file_name);
}
