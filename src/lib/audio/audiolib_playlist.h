// The "Playlist Process": the task of the main audio thread that turns the
// records of the audio call interface into kit calls, steps every play node
// through its states, applies the kit's notices to the nodes and destroys
// released objects. Also the dispatch of voice data buffers.
#pragma once

#include <cstdint>

struct audiolib_callback_record;
struct audiolib_sound_object_data;

// Start-up: empties the records, reads the base audio info file and adds the
// task; true when added (and when already started).
bool audiolib_playlist_init();
bool audiolib_playlist_started();
// The task body; always 0.
uint8_t audiolib_playlist_process(void* user, uint32_t now_ms, uint32_t elapsed_ms);
// Shutdown: stops every node and releases every object, waiting until all
// are gone.
void audiolib_playlist_shutdown();
// A callback record of type 4 to 8 (callback thread).
void audiolib_on_node_event(const audiolib_callback_record& record);
// A voice data buffer of `size` bytes; malformed buffers are ignored.
void audiolib_dispatch_voice_data(const uint8_t* buffer, uint32_t size);
// The object update (library lock held): when its timer has fired, sends
// its positions, occlusion, auxiliary sends and distance; 0, -99 or -302.
int32_t audiolib_object_update(audiolib_sound_object_data* object);
