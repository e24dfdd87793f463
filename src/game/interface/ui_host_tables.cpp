#include "game/interface/ui_host_tables.h"

#include <cstdio>

#include "game/interface/localization/localization.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/interfacelib/kael_host.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/lualib/lua_scripts/script_heap.h"

namespace {

constexpr int32_t k_ui_host_missing_bitmap_size = 10;

}  // namespace

const char16_t* ui_host_text_by_key(const char* key)
{
    return key != nullptr ? localization_get_string_w(key, nullptr) : nullptr;
}

const char16_t* ui_host_text_by_hash(uint32_t hash)
{
    const char16_t* const text = localization_lookup_crc_or_error(hash);
    return text == LOCALIZATION_UNRECOGNIZED_HASH ? nullptr : text;
}

int32_t ui_host_load_bitmap(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    char file_name[128];
    const int written = std::snprintf(file_name, sizeof file_name, "%s.tga", name);
    if (written < 0 || static_cast<size_t>(written) >= sizeof file_name) {
        return -1;
    }
    const int32_t handle = bmpman_find_handle(file_name);
    return handle >= 0 && !bmpman_is_missing(handle) ? handle : -1;
}

bool ui_host_bitmap_size(int32_t* width, int32_t* height, int32_t bitmap)
{
    uint16_t w = 0;
    uint16_t h = 0;
    const bool known = bitmap != -1 && bmpman_get_size(bitmap, &w, &h);
    *width = known ? w : k_ui_host_missing_bitmap_size;
    *height = known ? h : k_ui_host_missing_bitmap_size;
    return true;
}

bool ui_host_play_sound(uint32_t sound, uint32_t* playing)
{
    uint32_t id = 0;
    if (audiolib_play_event_at(sound, nullptr, &id) != 0 || id == 0) {
        return false;
    }
    *playing = id;
    return true;
}

void ui_host_stop_sound(uint32_t playing)
{
    audiolib_stop_playing(&playing);
}

bool ui_host_sound_playing(uint32_t playing)
{
    return audiolib_is_playing(playing);
}

void* ui_host_string_alloc(void* old_block, size_t size)
{
    return script_heap_realloc(old_block, size);
}

void ui_host_string_free(void* block)
{
    script_heap_free(block);
}

void ui_host_tables_install()
{
    kael_services_table services;
    services.text_by_key = ui_host_text_by_key;
    services.text_by_hash = ui_host_text_by_hash;
    kael_set_services_table(&services);

    const kael_draw_table draw;
    kael_set_draw_table(&draw);

    kael_resource_table resources;
    resources.load_bitmap = ui_host_load_bitmap;
    resources.bitmap_size = ui_host_bitmap_size;
    kael_set_resource_table(&resources);

    const kael_video_table videos;
    kael_set_video_table(&videos);

    kael_audio_table audio;
    audio.play = ui_host_play_sound;
    audio.stop = ui_host_stop_sound;
    audio.is_playing = ui_host_sound_playing;
    kael_set_audio_table(&audio);

    kael_string_allocator strings;
    strings.allocate = ui_host_string_alloc;
    strings.free = ui_host_string_free;
    kael_set_string_allocator(&strings);
}
