#include "lib/interfacelib/kael_host.h"

#include "lib/jolib/util/strings/wide_string.h"

namespace {

// One installed copy of a table, or none.
template <class table>
struct kael_host_slot {
    table copy;
    bool installed = false;

    void set(const table* from)
    {
        installed = from != nullptr;
        copy = installed ? *from : table{};
    }
    const table* get() const { return installed ? &copy : nullptr; }
};

kael_host_slot<kael_services_table> g_kael_services;
kael_host_slot<kael_draw_table> g_kael_draw;
kael_host_slot<kael_resource_table> g_kael_resources;
kael_host_slot<kael_video_table> g_kael_videos;
kael_host_slot<kael_string_allocator> g_kael_strings;
kael_host_slot<kael_audio_table> g_kael_audio;
kael_document_callback g_kael_unloading = nullptr;
kael_document_callback g_kael_unload_requested = nullptr;

// The render-state flags last sent to the draw table, per thread: the main
// thread's UI and the render thread's document drawing keep their own.
thread_local uint32_t t_kael_render_flags = 0;

uint8_t kael_color_byte(float value)
{
    const float scaled = value * 255.0f;
    // Out of range (and NaN) is held at the ends rather than converted.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

void kael_set_services_table(const kael_services_table* table)
{
    g_kael_services.set(table);
}

void kael_set_draw_table(const kael_draw_table* table)
{
    g_kael_draw.set(table);
}

void kael_set_resource_table(const kael_resource_table* table)
{
    g_kael_resources.set(table);
}

void kael_set_video_table(const kael_video_table* table)
{
    g_kael_videos.set(table);
}

void kael_set_string_allocator(const kael_string_allocator* table)
{
    g_kael_strings.set(table);
}

void kael_set_audio_table(const kael_audio_table* table)
{
    g_kael_audio.set(table);
}

void kael_set_document_unloading_callback(kael_document_callback callback)
{
    g_kael_unloading = callback;
}

void kael_set_document_unload_request_callback(kael_document_callback callback)
{
    g_kael_unload_requested = callback;
}

const kael_services_table* kael_services()
{
    return g_kael_services.get();
}

const kael_draw_table* kael_draw()
{
    return g_kael_draw.get();
}

const kael_resource_table* kael_resources()
{
    return g_kael_resources.get();
}

const kael_video_table* kael_videos()
{
    return g_kael_videos.get();
}

const kael_string_allocator* kael_strings()
{
    return g_kael_strings.get();
}

const kael_audio_table* kael_audio()
{
    return g_kael_audio.get();
}

bool kael_host_tables_ready()
{
    return g_kael_services.installed && g_kael_draw.installed && g_kael_resources.installed &&
           g_kael_videos.installed && g_kael_audio.installed;
}

const char16_t* kael_text_by_key(const char* key)
{
    const kael_services_table* s = kael_services();
    return s != nullptr && s->text_by_key != nullptr ? s->text_by_key(key) : nullptr;
}

const char16_t* kael_text_by_hash(uint32_t hash)
{
    const kael_services_table* s = kael_services();
    return s != nullptr && s->text_by_hash != nullptr ? s->text_by_hash(hash) : nullptr;
}

int32_t kael_id_by_name(const char* name)
{
    const kael_services_table* s = kael_services();
    return s != nullptr && s->id_by_name != nullptr ? s->id_by_name(name) : 0;
}

const char16_t* kael_symbol_text(const char16_t* name, int32_t length)
{
    const kael_services_table* s = kael_services();
    return s != nullptr && s->symbol_text != nullptr ? s->symbol_text(name, length) : nullptr;
}

uint32_t kael_upper_case(uint32_t code)
{
    const kael_services_table* s = kael_services();
    if (s != nullptr && s->upper_case != nullptr) {
        return s->upper_case(code);
    }
    return code < 256 ? char_upper(static_cast<char16_t>(code)) : code;
}

void* kael_string_alloc(size_t size)
{
    const kael_string_allocator* a = kael_strings();
    return a != nullptr && a->allocate != nullptr ? a->allocate(nullptr, size) : nullptr;
}

void kael_string_free(void* block)
{
    const kael_string_allocator* a = kael_strings();
    if (a != nullptr && a->free != nullptr && block != nullptr) {
        a->free(block);
    }
}

void kael_document_unloading(kael_document* document)
{
    if (g_kael_unloading != nullptr) {
        g_kael_unloading(document);
    }
}

void kael_document_unload_requested(kael_document* document)
{
    if (g_kael_unload_requested != nullptr) {
        g_kael_unload_requested(document);
    }
}

void kael_set_color(float red, float green, float blue, float alpha)
{
    const kael_draw_table* d = kael_draw();
    if (d == nullptr || d->set_color == nullptr) {
        return;
    }
    const uint8_t rgba[4] = {kael_color_byte(red), kael_color_byte(green), kael_color_byte(blue),
                             kael_color_byte(alpha)};
    d->set_color(rgba);
}

uint32_t kael_get_render_flags()
{
    return t_kael_render_flags;
}

void kael_set_render_flags(uint32_t flags)
{
    if (flags == t_kael_render_flags) {
        return;
    }
    const kael_draw_table* d = kael_draw();
    if (d != nullptr && d->set_render_flags != nullptr) {
        d->set_render_flags(flags);
    }
    t_kael_render_flags = flags;
}
