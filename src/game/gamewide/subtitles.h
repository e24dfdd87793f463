// Subtitles: a spoken line's text wrapped to the screen, cut into timed lines
// and shown as HUD messages. A text may carry its duration at its end as a
// line feed (or the two characters backslash and "n") followed by digits:
// milliseconds. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t SUBTITLE_FIRST_AUTO_ID = 155;
constexpr int32_t SUBTITLE_LAST_AUTO_ID = 10001;
constexpr int32_t SUBTITLE_MAX_LINES = 64;
constexpr int32_t SUBTITLE_LINE_CHARS = 254;
constexpr float SUBTITLE_DEFAULT_DURATION = 3.0f;

// Shows the text for `duration` seconds (0.1 or less: the text's own
// duration suffix, else 3 s) under `id` (0: the next automatic id). Returns
// the duration used; 0 with no text or while subtitles are disabled.
float subtitle_show(const char16_t* text, int32_t value, float duration, int32_t id);
// Removes every HUD message at once, subtitle lines included.
void subtitles_clear();
void subtitles_set_enabled(bool enabled);
bool subtitles_enabled();
// Set by every subtitle_show that had a text.
bool subtitles_requested();
// The width the text is wrapped to on the current screen.
int32_t subtitle_wrap_width();
// Back to the first automatic id, enabled, not requested (tests).
void subtitles_reset();
