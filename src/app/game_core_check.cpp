// The game core section of the self-check: the start-up's table reads, the
// player profile through its real threads and file, the game calendar, the
// game pause and a frame's render preparation with a post-effect request.
#include "app/game_core_check.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/effects/finalize_render_task.h"
#include "game/gamesave/savegame_files.h"
#include "game/gamewide/bitmap_materials.h"
#include "game/gamewide/game_calendar.h"
#include "game/gamewide/game_pause.h"
#include "game/gamewide/game_render_tasks.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_view.h"
#include "game/gamewide/gameplay_nags.h"
#include "game/gamewide/player_profile.h"
#include "game/gamewide/post_effect_requests.h"
#include "game/interface/display_settings.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/crash/crash.h"
#include "platform/os/os.h"

namespace {

void settle_profile()
{
    while (profile_busy()) {
        thread_wait(profile_io_thread());
        profile_update();
    }
}

void print_date(const char* label, const game_date_time& d)
{
    std::printf("  %s %04u-%02u-%02u %02u:%02u:%02u (weekday %u, moon day %u)\n", label, d.year, d.month + 1u, d.day,
                d.hour, d.minute, d.second, d.weekday, d.moon_day);
}

void check_tables(check_counter& c)
{
    gameplay_nags_load();
    c.report(gameplay_nag_get(NAG_HUMAN_SHIELD).loaded && gameplay_nag_get(NAG_NOTORIETY).loaded,
             "gameplay_nags.xtbl and Gameplay_nag_globals.xtbl give the 20 nags their times");
    static fixed_mempool<16 * 1024> permanent("bitmap materials", 4);
    const bool read = bitmap_materials_load(&permanent);
    const bitmap_material* const glass = bitmap_material_get(bitmap_material_find("Glass - Heavy"));
    report_text(c, read && glass->suffix[0] != '\0', "bitmap_materials.xtbl gives \"glass - heavy\" the suffix \"%s\"",
                glass->suffix);
}

void check_profile(check_counter& c)
{
    save_folder_init();
    thread_table_init(nullptr, nullptr);
    char path[SAVE_PATH_SIZE];
    if (!savegame_file_path(path, sizeof path, PROFILE_FILE_NAME)) {
        c.report(false, "the user's data folder is known");
        return;
    }
    const bool existed = savegame_file_exists(PROFILE_FILE_NAME);
    profile_reload_for_user();
    settle_profile();
    const profile_load_report load = profile_last_load();
    char version[48] = "no options block";
    if (load.block_version != 0) {
        std::snprintf(version, sizeof version, "options block version %u", load.block_version);
    }
    std::printf("  profile %s: %s, %s%s%s\n", path, load.file_read ? "read" : (existed ? "unreadable" : "first run"),
                version, load.converted ? ", converted" : "",
                load.file_damaged ? ", damaged: kept aside as kmzDEF_PROFILE.damaged" : "");
    // A fresh, converted or damaged profile asks to be saved.
    profile_save_if_requested();
    settle_profile();
    report_text(c, profile_is_valid(profile_get()) && savegame_file_exists(PROFILE_FILE_NAME),
                "the player profile is loaded%s and on the disk with options block version %u",
                existed ? "" : " (written on this first run)", profile_block_version(profile_get()));
    profile_shutdown();
}

void check_calendar(check_counter& c)
{
    game_calendar_init();
    const game_date_time start = game_calendar_date();
    print_date("calendar starts", start);
    game_calendar_advance(1.0f / 30.0f, false, false, false);
    const game_date_time next = game_calendar_date();
    print_date("after one frame", next);
    c.report(game_date_time_seconds_between(next, start) == 1, "a 1/30 s frame moves the calendar 1.33 game seconds");
}

// A menu pauses the game (render mode 1) and closing it resumes; a colour
// request of one frame reaches the scene in that frame only.
void check_pause_and_render_tasks(check_counter& c)
{
    game_pause(13, true);
    const bool paused = game_is_paused() && scene_get_render_mode() == 1;
    game_unpause(13);
    c.report(paused && !game_is_paused() && scene_get_render_mode() == 0,
             "the pause menu pauses the game and its scene, and closing it resumes both");
    frame_finalize_level_start();
    post_effect_color_request tint;
    tint.priority = 0;
    tint.red = 0.5f;
    post_effect_request_color(tint);
    frame_render_prepare();
    const float requested = scene_get_color_scale().x;
    frame_render_prepare();
    const float next = scene_get_color_scale().x;
    frame_finalize_level_end();
    report_text(c, requested == 0.5f && next == 1.0f,
                "a frame's colour request reaches the scene for that frame only (red %.2f, then %.2f)",
                double(requested), double(next));
}

}  // namespace

void check_display(check_counter& c, const char* folder, v_allocator* fonts)
{
    // The sample display.ini beside the program, read as the start-up reads
    // it (the machine does not matter: it names its preset).
    const std::string path = std::string(folder != nullptr && folder[0] != '\0' ? folder : ".") + "/display.ini";
    std::vector<char> text(64 * 1024);
    const int64_t size = os_file_read_small(path.c_str(), text.data(), text.size());
    display_settings s;
    const uint8_t preset =
        display_ini_parse(size > 0 ? text.data() : nullptr, size > 0 ? size_t(size) : 0, display_ini_machine{}, &s);
    report_text(c,
                size > 0 && s.full_screen == 0 && s.width == 1280 && s.height == 720 && preset == 2 &&
                    display_settings_skip_intro_video(),
                "display.ini beside the program: windowed %d x %d, preset %u, the logo videos skipped", s.width,
                s.height, unsigned(preset));
    // The interface's fonts the font slots load for languages without a set
    // of their own.
    bool fonts_ok = fonts != nullptr;
    for (const char* name : {"font_body", "font_header_pc", "ug-debug"}) {
        fonts_ok = fonts_ok && font_register(name, fonts, -1) >= 0;
    }
    c.report(fonts_ok, "the interface's sample fonts font_body, font_header_pc and ug-debug register");
    // A crash starts this program from the executable's folder only.
    const std::string dumper =
        std::filesystem::absolute(std::string(folder != nullptr ? folder : ".") + "/crashdumper").string();
    c.report(crash_program_runnable(dumper.c_str()), "the crash report program crashdumper is beside the program");
}

// The scene's numbers the window's render thread draws with.
void check_game_scene(check_counter& c)
{
    const vector3 origin = world_snap_256({1000.5f, 20.0f, -300.2f});
    c.report(origin.x == 768.0f && origin.y == 0.0f && origin.z == -256.0f,
             "the view's origin snaps to 256 (1000.5, 20, -300.2 -> 768, 0, -256)");
    const int32_t ids[4] = {1, 2, 3, -1};
    const float weights[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    float out[4] = {};
    const bool handed = scene_grading_compose(
        ids, weights, [](int32_t) { return false; }, out);
    c.report(handed && out[0] == 0.375f && out[1] == 0.375f && out[2] == 0.25f && out[3] == 0.0f,
             "colour-grading layers compose from the bottom up (0.375, 0.375, 0.25)");
}

void check_game_core(check_counter& c)
{
    check_tables(c);
    check_profile(c);
    check_calendar(c);
    check_pause_and_render_tasks(c);
    check_game_scene(c);
}
