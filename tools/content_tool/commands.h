// Subcommands of the content tool. Each takes the arguments after its name
// (argv[0] is the subcommand's own name) and returns the exit status.
#pragma once

using content_tool_run = int (*)(int argc, char** argv);

struct content_tool_command {
    const char* name;
    const char* usage;
    content_tool_run run;
};

int qpf_command(int argc, char** argv);
int compress_command(int argc, char** argv);
int vfh_command(int argc, char** argv);
int ac_command(int argc, char** argv);
int physdata_command(int argc, char** argv);
int peg_command(int argc, char** argv);
int vf3_command(int argc, char** argv);
int asm_command(int argc, char** argv);
int rigc_command(int argc, char** argv);
int world_command(int argc, char** argv);
int audiobank_command(int argc, char** argv);
int animc_command(int argc, char** argv);
int shaders_command(int argc, char** argv);
