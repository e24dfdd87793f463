// The readable bank source of the content tool's "audiobank" command.
// Whitespace-separated words, one statement per line, `#` to the end of the
// line; wherever an id goes, a name or a raw id "#85C3E987":
//
//   bank <name> [init]
//   bus <name> [parent <bus>] [volume <dB>] [aux <room> <damping> <wet dB>]
//   curve <name> attenuation|obstruction_volume|obstruction_lowpass|parameter <x> <y> ...
//   switch_group <name> <state>... [default <state>]
//   state_group <name> <state>... [default <state>]
//   parameter <name> [default <v>] [range <min> <max>]
//   bind <parameter> <node or bus> volume|pitch|lowpass|send|bus_volume <curve>
//   tone <media> <seconds> sine|sweep|square|noise|click [freq <hz> [<hz at end>]]
//        [amp <0-1>] [rate <hz>] [channels 1|2] [fade <ms>] [seed <n>]
//        [loop [<start s> <end s>]] [marker <seconds> <label>]...
//   sound <node> <media> [bus <bus>] [volume <dB>] [pitch <cents>] [lowpass <0-100>]
//        [loop <n>|inf] [3d <curve>] [priority <0-100>] [send <aux bus> <dB>]
//   random <node> <child>[*<weight>]... [avoid_repeat]
//   sequence <node> <child>...
//   switch <node> <group> <state>=<child>... [default <child>]
//   event <name> play|stop|stop_event|pause|resume|set_state|set_switch|set_parameter
//        <target> [<value>] [delay <ms>] [fade <ms>]      (one line per action)
//
// Every statement after a `bank` line belongs to that bank. All sources of
// one run form one project: names are shared across them, and a bank may
// use the buses, curves, groups and parameters of the run's Init bank.
// Tones are synthesised deterministically: the same sources give the same
// bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct audiobank_source {
    std::string name;  // for messages: "<name>:<line>: ..."
    std::string text;
};

struct audiobank_output {
    std::string file_name;  // "<bank name>.bnk_pc"
    std::vector<uint8_t> bytes;
};

// False with `error` ("file:line: reason") on the first fault; nothing is
// written then.
bool audiobank_from_text(const std::vector<audiobank_source>& sources, std::vector<audiobank_output>& out,
                         std::string& error);

// Every .txt file of the folder (but its CMakeLists.txt), in name order, as
// one project; a path that is not a folder is one source.
bool audiobank_from_path(const std::string& path, std::vector<audiobank_output>& out, std::string& error);
