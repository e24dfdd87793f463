// The recorder backend (audio_select_backend(audio_backend::recorder)): no
// sound. Every sound-engine call appends one line with its arguments to a
// log (game objects by the name they were registered with) and answers a
// scripted result (default: success; PostEvent hands out increasing playing
// ids). It never calls back on its own: a test delivers the notices of a
// post or a bank, and drives the installed resolver and hook as the engine
// would, when it chooses. Any thread; callbacks run on the caller.
#pragma once

#include <cstdint>
#include <string>

#include "platform/audio/audio.h"

// Forgets the log, the scripts, the objects, posts and pending banks.
void audio_recorder_reset();
// The log so far, one line per call.
std::string audio_recorder_log();
void audio_recorder_clear_log();
// Silent: calls are still answered, scripted and counted, but write no line
// (for benchmarks of the callers, whose cost a formatted line per call
// would hide). Reset ends it.
void audio_recorder_set_silent(bool silent);
// Calls answered since the last reset, logged or not.
uint64_t audio_recorder_calls();
// The next `count` calls named `call` (as logged, e.g. "SoundEngine::PostEvent")
// answer `result` (for PostEvent: the playing id, 0 a refusal); count 0:
// every following call.
void audio_recorder_script(const char* call, int64_t result, uint32_t count = 1);

// Notices of a post (false when that post is unknown or has ended, or when
// it did not ask for that kind). The end removes the post.
bool audio_recorder_deliver_duration(AkPlayingID playing_id, float duration_ms);
bool audio_recorder_deliver_marker(AkPlayingID playing_id, uint32_t position_frames, const char* label);
bool audio_recorder_deliver_end(AkPlayingID playing_id);
// The result of the oldest pending LoadBank or UnloadBank of that bank.
bool audio_recorder_deliver_bank(AkBankID bank, AKRESULT result);

// The installed resolver and the device's hook, driven as the engine does.
AKRESULT audio_recorder_open(AkFileID file, AkFileDesc* out);
// Starts a read; its completion is logged when it comes ("transfer <position>
// <size> -> <result>"). Answers the hook's Read result.
AKRESULT audio_recorder_read(AkFileDesc& file, uint64_t position, uint32_t size, void* buffer);
// Cancels the in-flight read at `position`; false when none.
bool audio_recorder_cancel(AkFileDesc& file, uint64_t position);
// Reads in flight (started, not completed).
uint32_t audio_recorder_reads_in_flight();
AKRESULT audio_recorder_close(AkFileDesc& file);
