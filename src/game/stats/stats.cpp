#include "game/stats/stats.h"

#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/player_profile.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/interface/localization/localization.h"
#include "lib/jolib/util/strings/wide_string.h"
#include "platform/os/os.h"

namespace {

// Guards the pages while the stats read or write them.
os_critical_section g_stats_lock;
uint32_t g_updates[STAT_ROW_COUNT];
uint32_t g_entries_read = 0;
bool g_damaged = false;

}  // namespace

void stat_update(int32_t row, const void*)
{
    if (row >= 0 && row < STAT_ROW_COUNT) {
        ++g_updates[row];
    }
}

void stats_read_from_profile()
{
    bool damaged = false;
    {
        const os_critical_section_scope hold(g_stats_lock);
        const player_profile* const profile = profile_get();
        profile_stats_cursor cursor{};
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        g_entries_read = 0;
        while (profile_stats_next(profile, &cursor, &entry, &length)) {
            ++g_entries_read;
        }
        damaged = cursor.damaged;
    }
    if (damaged) {
        g_damaged = true;
        stats_write_to_profile();
    }
}

bool stats_damaged()
{
    return g_damaged;
}

void stats_show_damaged_notice()
{
    if (!g_damaged || cutscene_is_active()) {
        return;
    }
    stats_damaged_dialog_show();
    g_damaged = false;
}

void stats_damaged_dialog_show()
{
    char title[128];
    char text[256];
    // The dialog boxes take narrow texts.
    string_narrow(title, localization_get_string_w("STATS_CORRUPT_TITLE", u"DAMAGED GAMER PROFILE STATS"),
                  sizeof title);
    string_narrow(text,
                  localization_get_string_w("STATS_CORRUPT_BODY",
                                            u"Your stats were damaged and must be reset.\n"
                                            u"This will not affect any Achievements you may "
                                            u"have earned."),
                  sizeof text);
    dialog_box_create_ok(title, text);
}

void stats_write_to_profile()
{
    const os_critical_section_scope hold(g_stats_lock);
    player_profile* const profile = profile_get();
    if (!profile_is_valid(profile)) {
        return;
    }
    profile_stats_writer writer;
    profile_stats_begin(&writer, profile);
    profile_set_save_requested(profile, true);
    profile_set_options_dirty(profile, true);
}

uint32_t stat_update_count(int32_t row)
{
    return row >= 0 && row < STAT_ROW_COUNT ? g_updates[row] : 0;
}

uint32_t stats_entries_read()
{
    return g_entries_read;
}

void stats_reset_record()
{
    for (uint32_t& count : g_updates) {
        count = 0;
    }
    g_entries_read = 0;
    g_damaged = false;
}

void stats_damaged_set(bool damaged)
{
    g_damaged = damaged;
}
