#include "game/interface/display_settings.h"

#include <cstring>
#include <vector>

#include "game/gamewide/render_settings.h"
#include "lib/render_lib_pc/rl_gpu_vendor.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace {

constexpr char k_display_ini[] = "display.ini";
// Far more than the file the options screen writes; a larger file is read
// up to here.
constexpr size_t k_display_ini_max_bytes = 1u << 20;

struct display_switches {
    bool hdr_enabled = false;
    bool verify_resolution = true;
    bool letterbox_eyefinity = true;
    bool skip_intro_video = false;
    uint8_t input_auto_detect = 1;
};

display_switches g_switches;
uint8_t g_preset_current = 0;

display_settings make_preset(bool vsync, uint8_t aa, uint8_t aniso, uint8_t scene, uint8_t shadow, bool sslr,
                             uint8_t ssao, bool film_grain, bool motion_blur, uint8_t dof, uint8_t fog)
{
    display_settings p;
    p.vsync = vsync ? 1 : 0;
    p.aa_level = aa;
    p.aniso_level = aniso;
    std::memset(p.scene_detail, scene, sizeof p.scene_detail);
    p.shadow_detail = shadow;
    p.sslr = sslr ? 1 : 0;
    p.ssao_level = ssao;
    p.film_grain = film_grain ? 1 : 0;
    p.motion_blur = motion_blur ? 1 : 0;
    p.dof_level = dof;
    p.volumetric_fog = fog;
    return p;
}

// The lines of the file as the reader sees them: at most 255 characters
// each, a longer line continuing as the next one.
class ini_lines {
public:
    ini_lines(const char* text, size_t size) : text_(text), size_(text != nullptr ? size : 0) {}

    void rewind() { at_ = 0; }

    // The next line into `line` (terminated); false at the end of the file.
    bool next(char line[DISPLAY_INI_LINE_CHARS + 1])
    {
        if (at_ >= size_) {
            return false;
        }
        size_t n = 0;
        while (at_ < size_) {
            const char c = text_[at_];
            if (c == '\n' || c == '\r') {
                ++at_;
                break;
            }
            if (n == DISPLAY_INI_LINE_CHARS) {
                break;  // the rest is the next line
            }
            line[n++] = c;
            ++at_;
        }
        line[n] = '\0';
        return true;
    }

private:
    const char* text_;
    size_t size_;
    size_t at_ = 0;
};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The value of the first line that starts with the key (case ignored over
// the key's length), after its blanks and equals signs; null when no line
// does.
const char* find_value(ini_lines& lines, const char* key, char line[DISPLAY_INI_LINE_CHARS + 1])
{
    const size_t key_length = std::strlen(key);
    lines.rewind();
    while (lines.next(line)) {
        if (std::strlen(line) < key_length || !equal_ignoring_case(line, key, key_length)) {
            continue;
        }
        const char* value = line + key_length;
        while (*value == ' ' || *value == '=') {
            ++value;
        }
        return value;
    }
    return nullptr;
}

// Decimal with leading white space and a sign; stops at the first other
// character; no digits give 0. Wraps like the 32-bit value it fills.
int32_t parse_int(const char* s)
{
    while (*s == ' ' || *s == '\t') {
        ++s;
    }
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    uint32_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        value = value * 10u + uint32_t(*s - '0');
    }
    return int32_t(negative ? 0u - value : value);
}

bool parse_bool(const char* s)
{
    return std::strcmp(s, "1") == 0 || (std::strlen(s) == 4 && equal_ignoring_case(s, "true", 4));
}

struct ini_reader {
    ini_lines lines;
    char line[DISPLAY_INI_LINE_CHARS + 1];

    void read_int(const char* key, int32_t* out)
    {
        if (const char* value = find_value(lines, key, line)) {
            *out = parse_int(value);
        }
    }
    void read_byte(const char* key, uint8_t* out)
    {
        if (const char* value = find_value(lines, key, line)) {
            *out = uint8_t(parse_int(value) & 0xFF);
        }
    }
    void read_bool(const char* key, uint8_t* out)
    {
        if (const char* value = find_value(lines, key, line)) {
            *out = parse_bool(value) ? 1 : 0;
        }
    }
    void read_bool(const char* key, bool* out)
    {
        if (const char* value = find_value(lines, key, line)) {
            *out = parse_bool(value);
        }
    }
    void read_percent(const char* key, float* out)
    {
        if (const char* value = find_value(lines, key, line)) {
            *out = float(parse_int(value)) / 100.0f;
        }
    }
    void read_float(const char* key, float* out)
    {
        if (const char* value = find_value(lines, key, line)) {
            *out = float(parse_int(value));
        }
    }
};

// The quality fields a preset replaces.
void take_preset_values(const display_settings& preset, display_settings* out)
{
    out->vsync = preset.vsync;
    out->aa_level = preset.aa_level;
    out->aniso_level = preset.aniso_level;
    std::memcpy(out->scene_detail, preset.scene_detail, sizeof out->scene_detail);
    out->shadow_detail = preset.shadow_detail;
    out->sslr = preset.sslr;
    out->ssao_level = preset.ssao_level;
    out->film_grain = preset.film_grain;
    out->motion_blur = preset.motion_blur;
    out->dof_level = preset.dof_level;
    out->volumetric_fog = preset.volumetric_fog;
}

}  // namespace

const display_settings& display_preset_get(uint8_t preset)
{
    static const display_settings k_presets[4] = {
        make_preset(false, 1, 2, 1, 1, false, 1, false, false, 1, 2),
        make_preset(false, 3, 3, 2, 2, false, 3, false, false, 2, 2),
        make_preset(true, 3, 4, 3, 2, true, 3, true, true, 3, 3),
        make_preset(true, 3, 5, 3, 3, true, 4, true, true, 4, 4),
    };
    return preset == 1 || preset == 3 || preset == 4 ? k_presets[preset - 1] : k_presets[1];
}

uint8_t display_ini_parse(const char* text, size_t size, const display_ini_machine& machine, display_settings* out)
{
    *out = display_settings{};
    take_preset_values(display_preset_get(2), out);
    display_switches& sw = g_switches;
    sw.hdr_enabled = false;
    sw.verify_resolution = true;
    sw.letterbox_eyefinity = true;
    sw.input_auto_detect = 1;
    int32_t preset_value = 0;

    ini_reader r{ini_lines(text, size), {}};
    r.read_int("DisplayIndex", &out->display_index);
    r.read_int("ResolutionWidth", &out->width);
    r.read_int("ResolutionHeight", &out->height);
    r.read_int("RefreshRate", &out->refresh_rate);
    r.read_bool("Fullscreen", &out->full_screen);
    r.read_bool("HdrEnabled", &sw.hdr_enabled);
    r.read_bool("VerifyResolution", &sw.verify_resolution);
    r.read_int("Preset", &preset_value);
    r.read_byte("AA_Level", &out->aa_level);
    r.read_byte("AnisoLevel", &out->aniso_level);
    uint8_t scene = out->scene_detail[0];
    r.read_byte("SceneDetail", &scene);
    std::memset(out->scene_detail, scene, sizeof out->scene_detail);
    r.read_byte("ShadowDetail", &out->shadow_detail);
    r.read_bool("SSLR", &out->sslr);
    r.read_byte("SSAO_Level", &out->ssao_level);
    r.read_bool("FilmGrain", &out->film_grain);
    r.read_percent("Sharpen", &out->sharpen);
    r.read_bool("MotionBlur", &out->motion_blur);
    r.read_byte("DepthOfField", &out->dof_level);
    r.read_byte("VolumetricFog", &out->volumetric_fog);
    r.read_float("HdrDisplayBrightness", &out->hdr_display_brightness);
    r.read_float("HdrUiBrightness", &out->hdr_ui_brightness);
    r.read_percent("HdrSaturation", &out->hdr_saturation);
    r.read_percent("HdrVibrance", &out->hdr_vibrance);
    r.read_bool("VSync", &out->vsync);
    r.read_bool("LetterboxEyefinity", &sw.letterbox_eyefinity);
    if (!sw.skip_intro_video) {
        r.read_bool("SkipIntroVideo ", &sw.skip_intro_video);
    }
    r.read_bool("InputDeviceAutoDetect", &sw.input_auto_detect);
    out->loaded = 1;

    uint8_t preset = uint8_t(preset_value & 0xFF);
    bool ultra_wide = false;
    if (preset < 1 || preset > DISPLAY_PRESET_CUSTOM) {
        preset = machine.recommended_preset;
        ultra_wide = machine.screen_height > 0 && float(machine.screen_width) / float(machine.screen_height) > 2.4f;
    }
    if (preset != DISPLAY_PRESET_CUSTOM) {
        take_preset_values(display_preset_get(preset), out);
        if (ultra_wide && preset > 1) {
            preset = DISPLAY_PRESET_CUSTOM;
        }
    }
    if (out->full_screen != 0) {
        sw.verify_resolution = true;
    }
    return preset;
}

display_ini_machine display_ini_machine_now()
{
    display_ini_machine machine;
    os_primary_screen_size(&machine.screen_width, &machine.screen_height);
    machine.recommended_preset = rl_gpu_tier_from_name(nullptr);
    return machine;
}

void display_settings_push(const display_settings& s)
{
    render_settings_push_detail(s);
    render_set_film_grain(s.film_grain != 0);
    render_set_sharpen(s.sharpen);
    render_request_motion_blur(s.motion_blur != 0);
    render_set_dof_level(s.dof_level);
    render_set_volumetric_fog(s.volumetric_fog);
    render_set_vsync(RENDER_VSYNC_GAMEPLAY, s.vsync != 0);
    render_set_hdr_display_brightness(s.hdr_display_brightness);
    render_set_hdr_ui_brightness(s.hdr_ui_brightness);
    render_set_hdr_saturation(s.hdr_saturation);
    render_set_hdr_vibrance(s.hdr_vibrance);
}

void display_ini_read(display_settings* out)
{
    std::vector<char> text(k_display_ini_max_bytes);
    const int64_t read = os_file_read_small(k_display_ini, text.data(), text.size());
    const uint8_t preset = display_ini_parse(read > 0 ? text.data() : nullptr, read > 0 ? size_t(read) : 0,
                                             display_ini_machine_now(), out);
    g_preset_current = preset;
    display_settings_push(*out);
}

uint8_t display_preset_current()
{
    return g_preset_current;
}

void display_preset_set_current(uint8_t preset)
{
    g_preset_current = preset;
}

bool display_settings_hdr_enabled()
{
    return g_switches.hdr_enabled;
}

bool display_settings_verify_resolution()
{
    return g_switches.verify_resolution;
}

bool display_settings_letterbox_eyefinity()
{
    return g_switches.letterbox_eyefinity;
}

bool display_settings_skip_intro_video()
{
    return g_switches.skip_intro_video;
}

void display_settings_set_skip_intro_video(bool on)
{
    g_switches.skip_intro_video = on;
}

uint8_t display_settings_input_auto_detect()
{
    return g_switches.input_auto_detect;
}

void display_settings_set_input_auto_detect(uint8_t on)
{
    g_switches.input_auto_detect = on != 0 ? 1 : 0;
}
