// The readable bank source of the content tool's "audiobank" command.
// Whitespace-separated words, one statement per line, `#` to the end of the
// line; wherever an id goes, a name or a raw id "#85C3E987":
//
//   dlc <k>                       (first in its source: its banks and pairs
//                                  go to "dlc<k>_audio_banks.xtbl" and
//                                  "dlc<k>_audio_info.vad_pc")
//   bank <name> [init] [boot] [ram] [cacheable] [ram_size <bytes>] [voice]
//        [language <LANG>]...     (a copy of the bank's files as NAME_LANG)
//   bus <name> [parent <bus>] [volume <dB>] [aux <room> <damping> <wet dB>]
//   curve <name> attenuation|obstruction_volume|obstruction_lowpass|parameter <x> <y> ...
//   switch_group <name> <state>... [default <state>]
//   state_group <name> <state>... [default <state>]
//   parameter <name> [default <v>] [range <min> <max>]
//   bind <parameter> <node or bus> volume|pitch|lowpass|send|bus_volume <curve>
//   tone <media> <seconds> sine|sweep|square|noise|click [freq <hz> [<hz at end>]]
//        [amp <0-1>] [rate <hz>] [channels 1|2] [fade <ms>] [seed <n>]
//        [loop [<start s> <end s>]] [marker <seconds> <label>]...
//        [stream] [codec pcm|opus [<kbps>]]
//   wav <media> <file.wav beside the source> [loop ...] [marker ...] [stream] [codec ...]
//   sound <node> <media> [bus <bus>] [volume <dB>] [pitch <cents>] [lowpass <0-100>]
//        [loop <n>|inf] [3d <curve>] [priority <0-100>] [send <aux bus> <dB>]
//   random <node> <child>[*<weight>]... [avoid_repeat]
//   sequence <node> <child>...
//   switch <node> <group> <state>=<child>... [default <child>]
//   external_source <node> <cookie>
//   input_source <node>
//   voice_line <line> <streamed media> event <play event>
//        [subtitle <language 0-13> <variant 1|2> "<text>"]...
//   pair <play event> <stop event>
//   event <name> play|stop|stop_event|pause|resume|set_state|set_switch|set_parameter
//        <target> [<value>] [delay <ms>] [fade <ms>]      (one line per action)
//
// Every statement after a `bank` line belongs to that bank. All sources of
// one run form one project: names are shared across them, and a bank may
// use the buses, curves, groups and parameters of the run's Init bank.
// Tones are synthesised deterministically: the same sources give the same
// bytes on every run. Streamed media go to the bank's media file
// "NAME_media.bnk_pc" (a voice line's media under the line's id, with its
// voice data), the bank's sounds name them in its STRM chunk. Every run
// also writes the bank table "audio_banks.xtbl" and the audio info file
// "audio_info.vad_pc" (and their DLC copies).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct audiobank_source {
    std::string name;  // for messages: "<name>:<line>: ..."
    std::string text;
};

struct audiobank_output {
    std::string file_name;  // "<bank name>.bnk_pc", media files, tables
    std::vector<uint8_t> bytes;
};

// False with `error` ("file:line: reason") on the first fault; nothing is
// written then.
bool audiobank_from_text(const std::vector<audiobank_source>& sources, std::vector<audiobank_output>& out,
                         std::string& error);

// Every .txt file of the folder (but its CMakeLists.txt), in name order, as
// one project; a path that is not a folder is one source.
bool audiobank_from_path(const std::string& path, std::vector<audiobank_output>& out, std::string& error);
