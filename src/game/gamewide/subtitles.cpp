#include "game/gamewide/subtitles.h"

#include <limits>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/language.h"
#include "game/interface/hud/hud_messages.h"
#include "lib/interfacelib/kael_screen.h"
#include "lib/jolib/font/font.h"

namespace {

// The language whose subtitles are set larger.
constexpr int32_t LANGUAGE_LARGE_SUBTITLES = 11;

bool g_enabled = true;
bool g_requested = false;
int32_t g_subtitles_next_id = SUBTITLE_FIRST_AUTO_ID;

bool is_space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool is_digit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int32_t length_of(const char16_t* text)
{
    int32_t n = 0;
    while (text[n] != 0 && n < std::numeric_limits<int32_t>::max()) {
        ++n;
    }
    return n;
}

// Where the duration suffix of text[0, end) starts (its line feed or its
// backslash), and its digits' value in ms (a run too long for an int is
// clamped); -1 when the text has none.
int32_t find_suffix(const char16_t* text, int32_t end, int64_t* ms)
{
    while (end > 0 && is_space(text[end - 1])) {
        --end;
    }
    int32_t digits = end;
    while (digits > 0 && is_digit(text[digits - 1])) {
        --digits;
    }
    if (digits == end) {
        return -1;
    }
    int32_t start = -1;
    if (digits >= 1 && text[digits - 1] == u'\n') {
        start = digits - 1;
    } else if (digits >= 2 && text[digits - 2] == u'\\' && text[digits - 1] == u'n') {
        start = digits - 2;
    }
    if (start < 0) {
        return -1;
    }
    int64_t value = 0;
    for (int32_t i = digits; i < end; ++i) {
        value = value * 10 + (text[i] - u'0');
        if (value > std::numeric_limits<int32_t>::max()) {
            value = std::numeric_limits<int32_t>::max();
        }
    }
    *ms = value;
    return start;
}

}  // namespace

int32_t subtitle_wrap_width()
{
    const kael_screen_size* const screen = kael_screen_size_get();
    float width = static_cast<float>(screen->width);
    const int32_t layout = kael_get_aspect_class();
    if (layout == 2) {
        width /= 3.0f;
    } else if (layout != -1) {
        width = 16.0f * static_cast<float>(screen->height) / 9.0f;
    }
    if (cutscene_is_playing()) {
        width *= 0.75f;
    } else if (screen->width >= 1.5f * static_cast<float>(screen->height)) {
        width *= 0.53f;
    } else {
        width *= 0.4f;
    }
    return static_cast<int32_t>(width) * 9;
}

float subtitle_show(const char16_t* text, int32_t value, float duration, int32_t id)
{
    if (text == nullptr) {
        return 0.0f;
    }
    g_requested = true;
    if (!g_enabled) {
        return 0.0f;
    }
    const int32_t length = length_of(text);
    if (duration <= 0.1f) {
        int64_t ms = 0;
        duration = find_suffix(text, length, &ms) >= 0 ? static_cast<float>(ms) / 1000.0f : SUBTITLE_DEFAULT_DURATION;
    }
    if (id == 0) {
        id = g_subtitles_next_id;
        g_subtitles_next_id =
            g_subtitles_next_id >= SUBTITLE_LAST_AUTO_ID ? SUBTITLE_FIRST_AUTO_ID : g_subtitles_next_id + 1;
    }

    const float font_scale = kael_scale_y(language_get() == LANGUAGE_LARGE_SUBTITLES ? 0.9f : 0.7f);
    int32_t line_lengths[SUBTITLE_MAX_LINES];
    int32_t line_starts[SUBTITLE_MAX_LINES];
    // Text beyond the 64th line is dropped by the wrapper.
    int32_t lines = font_wrap_wide_text(line_lengths, line_starts, text, subtitle_wrap_width(), SUBTITLE_MAX_LINES, 0,
                                        FONT_DEFAULT, 3.0f * font_scale);
    if (lines > 0) {
        const int32_t last = lines - 1;
        const int32_t start = line_starts[last];
        int64_t ms = 0;
        if (start > 0 && text[start - 1] == u'\n' && is_digit(text[start])) {
            --lines;  // the suffix's own line
        } else {
            const int32_t cut = find_suffix(text, start + line_lengths[last], &ms);
            if (cut >= start && text[cut] == u'\\') {
                line_lengths[last] = cut - start;
            }
        }
    }

    const int32_t spread = lines - 2;
    for (int32_t i = 0; i < lines; ++i) {
        hud_message_params params;
        params.time = lines < 4 ? duration
                                : static_cast<float>(i + 1 < spread ? i + 1 : spread) * duration /
                                      static_cast<float>(spread > 1 ? spread : 1);
        params.value = value;
        params.id = id;
        params.kind = HUD_MESSAGE_KIND_SUBTITLE;
        char16_t line[SUBTITLE_LINE_CHARS + 1];
        const int32_t count = line_lengths[i] < SUBTITLE_LINE_CHARS ? line_lengths[i] : SUBTITLE_LINE_CHARS;
        for (int32_t c = 0; c < count; ++c) {
            line[c] = text[line_starts[i] + c];
        }
        line[count] = 0;
        hud_message_show(line, nullptr, params);
    }
    return duration;
}

void subtitles_clear()
{
    hud_messages_clear(0);
}

void subtitles_set_enabled(bool enabled)
{
    g_enabled = enabled;
}

bool subtitles_enabled()
{
    return g_enabled;
}

bool subtitles_requested()
{
    return g_requested;
}

void subtitles_reset()
{
    g_enabled = true;
    g_requested = false;
    g_subtitles_next_id = SUBTITLE_FIRST_AUTO_ID;
}
