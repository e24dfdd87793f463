// The UI system's host interface: the tables of functions through which the
// UI calls back into the game (texts, drawing, resources, videos, strings,
// sounds and document notices). The game installs them before kael_init; an
// entry left null makes the UI skip that call, and each entry point below
// calls its entry only when the table and the entry exist.
#pragma once

#include <cstddef>
#include <cstdint>

struct kael_document;
struct vector2;

/// The game's texts and symbols.
struct kael_services_table {
    const char16_t* (*text_by_key)(const char* key) = nullptr;  // localized text, or null
    const char16_t* (*text_by_hash)(uint32_t hash) = nullptr;   // by the tag's hash, or null
    int32_t (*id_by_name)(const char* name) = nullptr;
    // A game symbol inside a text (an outfit, the other co-op player), or null.
    const char16_t* (*symbol_text)(const char16_t* name, int32_t length) = nullptr;
    uint32_t (*upper_case)(uint32_t code) = nullptr;
};

/// Drawing. Transforms are 2x3 (six floats, two columns and the
/// translation); rectangles and sizes are pixels.
struct kael_draw_table {
    void (*begin_document)(float scale_x, float scale_y) = nullptr;
    void (*set_color)(const uint8_t* rgba) = nullptr;
    void (*set_render_flags)(uint32_t flags) = nullptr;
    void (*flush)() = nullptr;
    void (*set_scissor)(const int32_t* left_top_right_bottom) = nullptr;
    void (*reset_scissor)() = nullptr;
    void (*set_blend_mode)(uint32_t mode) = nullptr;
    void (*set_byte_state)(uint8_t value) = nullptr;
    void (*draw_bitmap)(int32_t bitmap, const float* transform, const vector2* pen, const int32_t* source_origin,
                        const int32_t* source_size) = nullptr;
    void (*draw_arc)(int32_t bitmap, const float* transform, const vector2* pen, const int32_t* source_origin,
                     const int32_t* source_size, float start_angle, float end_angle, int32_t wedges) = nullptr;
    // Colours north-west, north-east, south-west, south-east (three floats
    // each), then the four alphas in that order.
    void (*draw_gradient)(int32_t bitmap, const float* transform, const vector2* pen, const int32_t* source_origin,
                          const int32_t* source_size, const float* color_nw, const float* color_ne,
                          const float* color_sw, const float* color_se, float alpha_nw, float alpha_ne, float alpha_sw,
                          float alpha_se) = nullptr;
    void (*draw_text)(int32_t font, const char16_t* units, int32_t start, int32_t count, const float* transform,
                      const vector2* pen, uint8_t kerning) = nullptr;
    void (*draw_line)(const vector2* a, const vector2* b) = nullptr;
    void (*draw_triangle)(const vector2* a, const vector2* b, const vector2* c) = nullptr;
    void (*draw_video)(int32_t video) = nullptr;
    void (*draw_minimap)(const vector2* centre, float width, float height, float zoom, float alpha) = nullptr;
    void (*draw_minimap_overlay)(void* element) = nullptr;
    void (*draw_pause_map)(const vector2* north_west, const vector2* south_east, float alpha) = nullptr;
};

/// Bitmaps, fonts and sounds the game loads by name. Host ids: -1 for no
/// bitmap or font, 0xFFFF for no sound.
struct kael_resource_table {
    int32_t (*load_bitmap)(const char* name) = nullptr;
    int32_t (*load_bitmap_notify)(const char* name, void (*loaded)(void* context, int32_t bitmap),
                                  void* context) = nullptr;
    // Pixels; the game answers 10 x 10 for bitmap -1.
    bool (*bitmap_size)(int32_t* width, int32_t* height, int32_t bitmap) = nullptr;
    void (*release_bitmap)(int32_t bitmap) = nullptr;
    int32_t (*load_font)(const char* name) = nullptr;
    bool (*font_check)(const char* name) = nullptr;
    // 1: lines of this font may break between any two characters.
    bool (*font_flag)(uint8_t* flag, int32_t font) = nullptr;
    // Pixels, with the kerning pair of the next character.
    bool (*char_advance)(int32_t* advance, char16_t character, char16_t next, int32_t font) = nullptr;
    bool (*font_line_height)(int32_t* height, int32_t font) = nullptr;
    void (*release_font)(int32_t font) = nullptr;
    uint32_t (*load_sound)(const char* name) = nullptr;
    void (*release_sound)(uint32_t sound) = nullptr;
};

/// The game's video player, as the video element drives it.
struct kael_video_table {
    // The video id, 0 on failure.
    int32_t (*open)(const char* name, bool looped, int32_t x, int32_t y, int32_t width, int32_t height,
                    const char* end_event, const char* frame_event, int32_t frame_event_number) = nullptr;
    void (*close)(int32_t video, void* record) = nullptr;
    void (*pause)(int32_t video) = nullptr;
    void (*resume)(int32_t video) = nullptr;
    void (*seek)(int32_t video, int32_t frame) = nullptr;
    int32_t (*current_frame)(int32_t video) = nullptr;
    void (*set_end_event)(int32_t video, const char* name) = nullptr;
    void (*set_frame_event)(int32_t video, const char* name) = nullptr;
    void (*set_frame_event_number)(int32_t video, int32_t number) = nullptr;
};

/// Where the UI keeps the names of document resources: allocate resizes an
/// old block, or makes a new one for null.
struct kael_string_allocator {
    void* (*allocate)(void* old_block, size_t size) = nullptr;
    void (*free)(void* block) = nullptr;
};

/// UI sounds.
struct kael_audio_table {
    // True with the playing id when the sound started.
    bool (*play)(uint32_t sound, uint32_t* playing) = nullptr;
    void (*stop)(uint32_t playing) = nullptr;
    bool (*is_playing)(uint32_t playing) = nullptr;
};

using kael_document_callback = void (*)(kael_document* document);

// Installing copies the table; null removes it.
void kael_set_services_table(const kael_services_table* table);
void kael_set_draw_table(const kael_draw_table* table);
void kael_set_resource_table(const kael_resource_table* table);
void kael_set_video_table(const kael_video_table* table);
void kael_set_string_allocator(const kael_string_allocator* table);
void kael_set_audio_table(const kael_audio_table* table);
/// Called with a document just before it is unloaded.
void kael_set_document_unloading_callback(kael_document_callback callback);
/// Called with a document after a script asked to unload it.
void kael_set_document_unload_request_callback(kael_document_callback callback);

/// The installed tables (null when not installed).
const kael_services_table* kael_services();
const kael_draw_table* kael_draw();
const kael_resource_table* kael_resources();
const kael_video_table* kael_videos();
const kael_string_allocator* kael_strings();
const kael_audio_table* kael_audio();
/// True when every table kael_init needs is installed: services, draw,
/// resources, videos and audio.
bool kael_host_tables_ready();

// ---- entry points ----

const char16_t* kael_text_by_key(const char* key);
const char16_t* kael_text_by_hash(uint32_t hash);
int32_t kael_id_by_name(const char* name);
const char16_t* kael_symbol_text(const char16_t* name, int32_t length);
/// The game's upper case; without it, codes below 256 by the Windows-1252
/// map and others unchanged.
uint32_t kael_upper_case(uint32_t code);
void* kael_string_alloc(size_t size);
void kael_string_free(void* block);
void kael_document_unloading(kael_document* document);
void kael_document_unload_requested(kael_document* document);

/// Each channel (0 to 1) times 255, truncated to a byte, to the draw table.
void kael_set_color(float red, float green, float blue, float alpha);
/// The calling thread's last render-state flags (0 at first).
uint32_t kael_get_render_flags();
/// Sends the flags to the draw table only when they differ from the
/// calling thread's last ones, then keeps them.
void kael_set_render_flags(uint32_t flags);
