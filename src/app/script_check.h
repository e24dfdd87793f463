// The script host section of the self-check.
#pragma once

#include "app/self_check.h"

/// Starts the script host over an 8 MiB script heap from the general heap,
/// mounts the scripts archive (cache/misc.qpf_pc), creates the "game play"
/// state with the system script and the environment, runs a thread that
/// yields across three frames, kills another by its prefix, and loads an
/// endless dynamic-globals text that the instruction budget stops, printing
/// where. Runs after the content section, whose file layer it uses.
void check_scripts(check_counter& c);
