// The bank reader: checks every offset, count, index, reference and number
// of a bank file before anything is registered, and builds the bank's
// tables, its media and its reverb memory in one block. A refused bank
// leaves nothing allocated.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/jolib/util/memory/bytes.h"
#include "platform/audio/audio_internal.h"

using namespace audio_bank;

namespace audio_internal {
namespace {

struct chunk_place {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool present = false;
};

// The tables of the file, located and sized.
struct layout {
    chunk_place name, buss, curv, grps, parm, bind, node, evnt, mdia, strm;
    uint32_t name_count = 0, bus_count = 0, curve_count = 0, group_count = 0, group_state_count = 0;
    uint32_t parameter_count = 0, binding_count = 0, node_count = 0, child_count = 0;
    uint32_t event_count = 0, action_count = 0, media_count = 0, stream_count = 0;
    uint32_t marker_count = 0;
    uint32_t aux_count = 0;
};

struct reader {
    const uint8_t* data;
    size_t size;
    char* error;
    size_t error_size;
    const char* bank_name = "";
    uint32_t bank_id = 0;

    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char what[192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(what, sizeof what, format, args);
        va_end(args);
        std::snprintf(error, error_size, "bank %08X%s%s%s: %s", bank_id, bank_name[0] ? " (" : "", bank_name,
                      bank_name[0] ? ")" : "", what);
        return false;
    }
    uint32_t u32(uint64_t at) const { return get_le32(data + at); }
    float f32(uint64_t at) const { return get_le_f32(data + at); }
};

// The chunk starts with `header` bytes of counts; `records` fixed records
// of `record` bytes follow, then `items` of `item` bytes.
bool table_fits(reader& r, const chunk_place& c, const char* tag, uint32_t header, uint64_t records, uint32_t record,
                uint64_t items, uint32_t item)
{
    const uint64_t need = header + records * record + items * item;
    if (need > c.size) {
        return r.fail("chunk %s: %llu records need %llu bytes, the chunk has %u", tag,
                      static_cast<unsigned long long>(records + items), static_cast<unsigned long long>(need), c.size);
    }
    return true;
}

bool finite_all(reader& r, const char* what, uint32_t id, std::initializer_list<float> values)
{
    for (const float v : values) {
        if (!std::isfinite(v)) {
            return r.fail("%s %08X: a number is not finite", what, id);
        }
    }
    return true;
}

// Bump layout of the bank's block.
struct block_plan {
    size_t at = 0;
    size_t take(size_t bytes)
    {
        const size_t start = at;
        at = (at + bytes + 15) & ~size_t{15};
        return start;
    }
};

template <typename T>
bool sorted_unique(reader& r, T* table, uint32_t count, const char* what)
{
    std::sort(table, table + count, [](const T& a, const T& b) { return a.id < b.id; });
    for (uint32_t i = 1; i < count; ++i) {
        if (table[i].id == table[i - 1].id) {
            return r.fail("two %s have the id %08X", what, table[i].id);
        }
    }
    return true;
}

struct lookup {
    loaded_bank* self;
    loaded_bank* const* others;
    uint32_t other_count;

    // In this bank, else in a loaded Init bank (noting that this bank uses it).
    template <typename T>
    T* find(T* loaded_bank::*table, uint32_t loaded_bank::*count, uint32_t id) const
    {
        if (T* t = bank_find(self->*table, self->*count, id)) {
            return t;
        }
        for (uint32_t i = 0; i < other_count; ++i) {
            loaded_bank* b = others[i];
            if (!b->init) {
                continue;
            }
            if (T* t = bank_find(b->*table, b->*count, id)) {
                bool noted = false;
                for (uint32_t k = 0; k < self->uses_bank_count; ++k) {
                    noted |= self->uses_bank[k] == b->id;
                }
                if (!noted && self->uses_bank_count < 4) {
                    self->uses_bank[self->uses_bank_count++] = b->id;
                }
                return t;
            }
        }
        return nullptr;
    }
};

// Height of the container tree under `n`; refuses cycles and depth > 16.
bool check_tree(reader& r, bank_node* n, uint32_t depth)
{
    if (n->mark == 2) {
        return true;
    }
    if (n->mark == 1) {
        return r.fail("node %08X contains itself", n->id);
    }
    if (depth > k_max_node_depth) {
        return r.fail("node %08X: containers nested deeper than %u", n->id, k_max_node_depth);
    }
    n->mark = 1;
    for (uint32_t i = 0; i < n->child_count; ++i) {
        if (!check_tree(r, n->children[i].node, depth + 1)) {
            return false;
        }
    }
    n->mark = 2;
    return true;
}

bool read_directory(reader& r, layout& l)
{
    if (r.size < k_header_size) {
        return r.fail("%zu bytes: shorter than the 32-byte header", r.size);
    }
    if (r.u32(0) != k_magic) {
        return r.fail("not a bank (magic)");
    }
    if (r.u32(4) != k_version) {
        return r.fail("version %u, expected %u", r.u32(4), k_version);
    }
    if (r.u32(20) != r.size) {
        return r.fail("the header says %u bytes, the file has %zu", r.u32(20), r.size);
    }
    const uint32_t count = r.u32(16);
    if (count > k_max_chunks) {
        return r.fail("%u chunks, at most %u", count, k_max_chunks);
    }
    const uint64_t directory_end = k_header_size + uint64_t{count} * k_dir_entry_size;
    if (directory_end > r.size) {
        return r.fail("the chunk directory passes the end of the file");
    }
    chunk_place* places[] = {&l.name, &l.buss, &l.curv, &l.grps, &l.parm, &l.bind, &l.node, &l.evnt, &l.mdia, &l.strm};
    const uint32_t tags[] = {k_tag_name, k_tag_buss, k_tag_curv, k_tag_grps, k_tag_parm,
                             k_tag_bind, k_tag_node, k_tag_evnt, k_tag_mdia, k_tag_strm};
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t d = k_header_size + uint64_t{i} * k_dir_entry_size;
        const uint32_t tag = r.u32(d);
        const uint32_t offset = r.u32(d + 4);
        const uint32_t size = r.u32(d + 8);
        if (offset % k_chunk_align != 0 || offset < directory_end || uint64_t{offset} + size > r.size) {
            return r.fail("chunk %u (offset %u, %u bytes) is not aligned inside the file after the directory", i,
                          offset, size);
        }
        for (uint32_t k = 0; k < count; ++k) {
            const uint64_t e = k_header_size + uint64_t{k} * k_dir_entry_size;
            const uint32_t o2 = r.u32(e + 4);
            const uint32_t s2 = r.u32(e + 8);
            if (k != i && size > 0 && s2 > 0 && offset < uint64_t{o2} + s2 && o2 < uint64_t{offset} + size) {
                return r.fail("chunks %u and %u overlap", i, k);
            }
        }
        for (uint32_t t = 0; t < std::size(tags); ++t) {
            if (tag != tags[t]) {
                continue;
            }
            if (places[t]->present) {
                return r.fail("chunk tag %08X appears twice", tag);
            }
            *places[t] = chunk_place{offset, size, true};
        }
    }
    return true;
}

uint32_t count_at(reader& r, const chunk_place& c, uint32_t index)
{
    return c.present && c.size >= (index + 1) * 4 ? r.u32(c.offset + index * 4) : 0;
}

bool count_tables(reader& r, layout& l)
{
    struct one {
        chunk_place* c;
        const char* tag;
        uint32_t header;
        uint32_t* records;
        uint32_t record;
        uint32_t* items;
        uint32_t item;
    };
    const one tables[] = {
        {&l.name, "NAME", 4, &l.name_count, k_name_record, nullptr, 0},
        {&l.buss, "BUSS", 4, &l.bus_count, k_bus_record, nullptr, 0},
        {&l.curv, "CURV", 4, &l.curve_count, k_curve_record, nullptr, 0},
        {&l.grps, "GRPS", 8, &l.group_count, k_group_record, &l.group_state_count, k_group_state_record},
        {&l.parm, "PARM", 4, &l.parameter_count, k_parameter_record, nullptr, 0},
        {&l.bind, "BIND", 4, &l.binding_count, k_binding_record, nullptr, 0},
        {&l.node, "NODE", 8, &l.node_count, k_node_record, &l.child_count, k_child_record},
        {&l.evnt, "EVNT", 8, &l.event_count, k_event_record, &l.action_count, k_action_record},
        {&l.mdia, "MDIA", 4, &l.media_count, k_media_record, nullptr, 0},
        {&l.strm, "STRM", 4, &l.stream_count, k_stream_record, nullptr, 0},
    };
    for (const one& t : tables) {
        if (!t.c->present) {
            continue;
        }
        if (t.c->size < t.header) {
            return r.fail("chunk %s is shorter than its counts", t.tag);
        }
        *t.records = count_at(r, *t.c, 0);
        if (t.items != nullptr) {
            *t.items = count_at(r, *t.c, 1);
        }
        if (!table_fits(r, *t.c, t.tag, t.header, *t.records, t.record, t.items ? *t.items : 0, t.item)) {
            return false;
        }
    }
    return true;
}

// Checks one media blob; adds its PCM and marker needs to the layout.
bool check_media(reader& r, layout& l, uint32_t index, uint32_t* pcm_offset, uint32_t* data_size)
{
    const uint64_t rec = l.mdia.offset + 4 + uint64_t{index} * k_media_record;
    const uint32_t id = r.u32(rec);
    const uint32_t offset = r.u32(rec + 4);
    const uint32_t size = r.u32(rec + 8);
    const uint64_t table_end = l.mdia.offset + 4 + uint64_t{l.media_count} * k_media_record;
    if (offset < table_end || uint64_t{offset} + size > uint64_t{l.mdia.offset} + l.mdia.size) {
        return r.fail("media %08X: blob at %u (%u bytes) lies outside the media chunk", id, offset, size);
    }
    media_info m{};
    char why[160];
    if (!media_header_check(r.data + offset, size, size, &m, why, sizeof why)) {
        return r.fail("media %08X: %s", id, why);
    }
    // PCM samples are read in place: 16-bit aligned in the file buffer.
    if (m.codec == k_codec_pcm16 && (offset + m.data_offset) % 2 != 0) {
        return r.fail("media %08X: PCM data at an odd byte", id);
    }
    if (m.codec == k_codec_opus &&
        !opus_packets_check(r.data + offset + m.data_offset, m.data_size, m, why, sizeof why)) {
        return r.fail("media %08X: %s", id, why);
    }
    const uint32_t markers = m.marker_count;
    const uint32_t bytes = m.data_size;
    l.marker_count += markers;
    *pcm_offset = offset;
    *data_size = bytes;
    return true;
}

}  // namespace

float bank_curve::eval(float v) const
{
    if (v <= x[0]) {
        return y[0];
    }
    for (uint32_t i = 1; i < count; ++i) {
        if (v <= x[i]) {
            const float t = (v - x[i - 1]) / (x[i] - x[i - 1]);
            return y[i - 1] + (y[i] - y[i - 1]) * t;
        }
    }
    return y[count - 1];
}

loaded_bank* bank_parse(uint8_t* data, size_t size, AkMemPoolId pool, loaded_bank* const* others, uint32_t other_count,
                        char* error, size_t error_size)
{
    reader r{data, size, error, error_size};
    if (size >= 12) {
        r.bank_id = get_le32(data + 8);
    }
    layout l;
    if (!read_directory(r, l) || !count_tables(r, l)) {
        return nullptr;
    }
    // Names first, so later messages can say which bank.
    const char* own_name = "";
    for (uint32_t i = 0; i < l.name_count; ++i) {
        const uint64_t at = l.name.offset + 4 + uint64_t{i} * k_name_record;
        if (std::memchr(data + at + 4, 0, k_name_length) == nullptr) {
            r.fail("name %u has no terminator", i);
            return nullptr;
        }
        if (r.u32(at) == r.bank_id && own_name[0] == '\0') {
            own_name = reinterpret_cast<const char*>(data + at + 4);
        }
    }
    r.bank_name = own_name;
    for (uint32_t i = 0; i < l.bus_count; ++i) {
        l.aux_count += (r.u32(l.buss.offset + 4 + uint64_t{i} * k_bus_record + 12) & k_bus_flag_aux) ? 1 : 0;
    }
    for (uint32_t i = 0; i < l.media_count; ++i) {
        uint32_t o = 0;
        uint32_t s = 0;
        if (!check_media(r, l, i, &o, &s)) {
            return nullptr;
        }
    }

    // One block for everything.
    block_plan plan;
    const size_t at_bank = plan.take(sizeof(loaded_bank));
    const size_t at_bus = plan.take(sizeof(bank_bus) * l.bus_count);
    const size_t at_curve = plan.take(sizeof(bank_curve) * l.curve_count);
    const size_t at_group = plan.take(sizeof(bank_group) * l.group_count);
    const size_t at_states = plan.take(4 * size_t{l.group_state_count});
    const size_t at_param = plan.take(sizeof(bank_parameter) * l.parameter_count);
    const size_t at_bind = plan.take(sizeof(bank_binding) * l.binding_count);
    const size_t at_node = plan.take(sizeof(bank_node) * l.node_count);
    const size_t at_child = plan.take(sizeof(bank_child) * l.child_count);
    const size_t at_event = plan.take(sizeof(bank_event) * l.event_count);
    const size_t at_action = plan.take(sizeof(bank_action) * l.action_count);
    const size_t at_media = plan.take(sizeof(bank_media) * l.media_count);
    const size_t at_marker = plan.take(sizeof(bank_marker) * l.marker_count);
    const size_t at_stream = plan.take(4 * size_t{l.stream_count});
    const size_t at_aux = plan.take((reverb_bytes() + 256 * 2 * sizeof(float) + 16) * l.aux_count);
    auto* block = static_cast<uint8_t*>(memory_alloc(plan.at, pool));
    if (block == nullptr) {
        r.fail("%zu bytes cannot be had from %s", plan.at, pool >= 0 ? "its pool" : "the allocate hook");
        return nullptr;
    }
    std::memset(block, 0, plan.at);
    auto* bank = new (block + at_bank) loaded_bank{};
    bank->id = r.bank_id;
    bank->init = (r.u32(12) & k_flag_init_bank) != 0;
    std::snprintf(bank->name, sizeof bank->name, "%s", own_name);
    bank->pool = pool;
    bank->bytes = plan.at;
    bank->file = data;
    bank->buses = reinterpret_cast<bank_bus*>(block + at_bus);
    bank->bus_count = l.bus_count;
    bank->curves = reinterpret_cast<bank_curve*>(block + at_curve);
    bank->curve_count = l.curve_count;
    bank->groups = reinterpret_cast<bank_group*>(block + at_group);
    bank->group_count = l.group_count;
    auto* states = reinterpret_cast<uint32_t*>(block + at_states);
    bank->parameters = reinterpret_cast<bank_parameter*>(block + at_param);
    bank->parameter_count = l.parameter_count;
    bank->bindings = reinterpret_cast<bank_binding*>(block + at_bind);
    bank->binding_count = l.binding_count;
    bank->nodes = reinterpret_cast<bank_node*>(block + at_node);
    bank->node_count = l.node_count;
    auto* children = reinterpret_cast<bank_child*>(block + at_child);
    bank->events = reinterpret_cast<bank_event*>(block + at_event);
    bank->event_count = l.event_count;
    auto* actions = reinterpret_cast<bank_action*>(block + at_action);
    bank->media = reinterpret_cast<bank_media*>(block + at_media);
    bank->media_count = l.media_count;
    auto* markers = reinterpret_cast<bank_marker*>(block + at_marker);
    auto* streams = reinterpret_cast<uint32_t*>(block + at_stream);
    bank->streams = streams;
    bank->stream_count = l.stream_count;
    uint8_t* aux = block + at_aux;

    const auto refuse = [&]() -> loaded_bank* {
        memory_free(block, pool);
        return nullptr;
    };

    // Plain records: copy, check numbers, sort by id.
    for (uint32_t i = 0; i < l.bus_count; ++i) {
        const uint64_t a = l.buss.offset + 4 + uint64_t{i} * k_bus_record;
        bank_bus& b = bank->buses[i];
        b.id = r.u32(a);
        b.parent_id = r.u32(a + 4);
        b.volume_db = r.f32(a + 8);
        b.aux = (r.u32(a + 12) & k_bus_flag_aux) != 0;
        b.room = r.f32(a + 16);
        b.damping = r.f32(a + 20);
        b.wet_db = r.f32(a + 24);
        if (!finite_all(r, "bus", b.id, {b.volume_db, b.room, b.damping, b.wet_db})) {
            return refuse();
        }
    }
    for (uint32_t i = 0; i < l.curve_count; ++i) {
        const uint64_t a = l.curv.offset + 4 + uint64_t{i} * k_curve_record;
        bank_curve& c = bank->curves[i];
        c.id = r.u32(a);
        c.kind = r.u32(a + 4);
        c.count = r.u32(a + 8);
        if (c.kind >= k_curve_kind_count) {
            r.fail("curve %08X: unknown kind %u", c.id, c.kind);
            return refuse();
        }
        if (c.count < 2 || c.count > k_max_curve_points) {
            r.fail("curve %08X: %u points (2-32)", c.id, c.count);
            return refuse();
        }
        for (uint32_t p = 0; p < c.count; ++p) {
            c.x[p] = r.f32(a + 12 + p * 8);
            c.y[p] = r.f32(a + 16 + p * 8);
            if (!finite_all(r, "curve", c.id, {c.x[p], c.y[p]})) {
                return refuse();
            }
            if (p > 0 && !(c.x[p] > c.x[p - 1])) {
                r.fail("curve %08X: x does not increase at point %u", c.id, p);
                return refuse();
            }
        }
    }
    for (uint32_t i = 0; i < l.group_state_count; ++i) {
        states[i] = r.u32(l.grps.offset + 8 + uint64_t{l.group_count} * k_group_record + uint64_t{i} * 4);
    }
    for (uint32_t i = 0; i < l.group_count; ++i) {
        const uint64_t a = l.grps.offset + 8 + uint64_t{i} * k_group_record;
        bank_group& g = bank->groups[i];
        g.id = r.u32(a);
        g.kind = r.u32(a + 4);
        g.default_state = r.u32(a + 8);
        const uint32_t first = r.u32(a + 12);
        g.state_count = r.u32(a + 16);
        if (g.kind > 1) {
            r.fail("group %08X: unknown kind %u", g.id, g.kind);
            return refuse();
        }
        if (uint64_t{first} + g.state_count > l.group_state_count) {
            r.fail("group %08X: states %u+%u outside the table of %u", g.id, first, g.state_count, l.group_state_count);
            return refuse();
        }
        g.states = states + first;
    }
    for (uint32_t i = 0; i < l.parameter_count; ++i) {
        const uint64_t a = l.parm.offset + 4 + uint64_t{i} * k_parameter_record;
        bank_parameter& p = bank->parameters[i];
        p = bank_parameter{r.u32(a), r.f32(a + 4), r.f32(a + 8), r.f32(a + 12)};
        if (!finite_all(r, "parameter", p.id, {p.default_value, p.min, p.max})) {
            return refuse();
        }
        if (p.min > p.max) {
            r.fail("parameter %08X: range %g-%g is empty", p.id, static_cast<double>(p.min),
                   static_cast<double>(p.max));
            return refuse();
        }
    }
    for (uint32_t i = 0; i < l.event_count; ++i) {
        const uint64_t a = l.evnt.offset + 8 + uint64_t{i} * k_event_record;
        bank_event& e = bank->events[i];
        e.id = r.u32(a);
        const uint32_t first = r.u32(a + 4);
        e.action_count = r.u32(a + 8);
        if (uint64_t{first} + e.action_count > l.action_count) {
            r.fail("event %08X: actions %u+%u outside the table of %u", e.id, first, e.action_count, l.action_count);
            return refuse();
        }
        e.actions = actions + first;
    }
    for (uint32_t i = 0; i < l.action_count; ++i) {
        const uint64_t a = l.evnt.offset + 8 + uint64_t{l.event_count} * k_event_record + uint64_t{i} * k_action_record;
        bank_action& x = actions[i];
        x = bank_action{r.u32(a), r.u32(a + 4), r.u32(a + 8), r.f32(a + 12), r.u32(a + 16), r.u32(a + 20)};
        if (x.kind >= k_action_kind_count) {
            r.fail("action %u: unknown kind %u", i, x.kind);
            return refuse();
        }
        if (!finite_all(r, "action on", x.target, {x.value})) {
            return refuse();
        }
    }
    uint32_t marker_at = 0;
    for (uint32_t i = 0; i < l.media_count; ++i) {
        const uint64_t rec = l.mdia.offset + 4 + uint64_t{i} * k_media_record;
        const uint8_t* b = data + r.u32(rec + 4);
        bank_media& m = bank->media[i];
        m.id = r.u32(rec);
        char why[8];
        media_header_check(b, r.u32(rec + 8), r.u32(rec + 8), &m.info, why, sizeof why);  // checked above
        m.channels = m.info.channels;
        m.rate = m.info.rate;
        m.frames = m.info.frames;
        m.loop_start = m.info.loop_start;
        m.loop_end = m.info.loop_end;
        m.marker_count = m.info.marker_count;
        m.markers = markers + marker_at;
        // Playback walks the cue points in order.
        media_markers_read(b, m.info, markers + marker_at);
        marker_at += m.marker_count;
        m.blob = b;
        m.blob_size = r.u32(rec + 8);
        m.pcm = m.info.codec == k_codec_pcm16 ? reinterpret_cast<const int16_t*>(b + m.info.data_offset) : nullptr;
    }
    for (uint32_t i = 0; i < l.stream_count; ++i) {
        streams[i] = r.u32(l.strm.offset + 4 + uint64_t{i} * k_stream_record);
        if (streams[i] == 0) {
            r.fail("streamed media %u has the id 0", i);
            return refuse();
        }
    }
    std::sort(streams, streams + l.stream_count);
    if (!sorted_unique(r, bank->buses, bank->bus_count, "buses") ||
        !sorted_unique(r, bank->curves, bank->curve_count, "curves") ||
        !sorted_unique(r, bank->groups, bank->group_count, "groups") ||
        !sorted_unique(r, bank->parameters, bank->parameter_count, "parameters") ||
        !sorted_unique(r, bank->events, bank->event_count, "events") ||
        !sorted_unique(r, bank->media, bank->media_count, "media")) {
        return refuse();
    }

    // Nodes: copy raw ids into the pointer fields' places after sorting.
    struct raw_node {
        uint32_t parent, bus, attenuation, aux_bus, media, group, default_child, first_child;
    };
    for (uint32_t i = 0; i < l.node_count; ++i) {
        const uint64_t a = l.node.offset + 8 + uint64_t{i} * k_node_record;
        bank_node& n = bank->nodes[i];
        n.id = r.u32(a);
        n.kind = r.u32(a + 4);
        n.volume_db = r.f32(a + 16);
        n.pitch_cents = r.f32(a + 20);
        n.lowpass = r.f32(a + 24);
        n.loop_count = r.u32(a + 28);
        n.flags = r.u32(a + 32);
        n.priority = r.u32(a + 40);
        n.aux_level_db = r.f32(a + 48);
        n.child_count = r.u32(a + 68);
        // The record's index rides in sequence_next until the links resolve.
        n.sequence_next = i;
        if (n.kind >= k_node_kind_count) {
            r.fail("node %08X: unknown kind %u", n.id, n.kind);
            return refuse();
        }
        if (!finite_all(r, "node", n.id, {n.volume_db, n.pitch_cents, n.lowpass, n.aux_level_db})) {
            return refuse();
        }
        if (n.priority > 100 || n.lowpass < 0 || n.lowpass > 100 || std::fabs(n.pitch_cents) > 4800) {
            r.fail("node %08X: priority, low-pass or pitch out of range", n.id);
            return refuse();
        }
        const uint32_t first = r.u32(a + 64);
        if (uint64_t{first} + n.child_count > l.child_count) {
            r.fail("node %08X: children %u+%u outside the table of %u", n.id, first, n.child_count, l.child_count);
            return refuse();
        }
        if (n.kind != static_cast<uint32_t>(node_kind::random) &&
            n.kind != static_cast<uint32_t>(node_kind::sequence) &&
            n.kind != static_cast<uint32_t>(node_kind::switch_container) && n.child_count != 0) {
            r.fail("node %08X: a sound or source has no children", n.id);
            return refuse();
        }
        n.children = children + first;
    }
    if (!sorted_unique(r, bank->nodes, bank->node_count, "nodes")) {
        return refuse();
    }
    const lookup find{bank, others, other_count};
    for (uint32_t i = 0; i < bank->bus_count; ++i) {
        bank_bus& b = bank->buses[i];
        if (b.parent_id != 0) {
            b.parent = find.find(&loaded_bank::buses, &loaded_bank::bus_count, b.parent_id);
            if (b.parent == nullptr) {
                r.fail("bus %08X: parent bus %08X is in no loaded bank", b.id, b.parent_id);
                return refuse();
            }
        }
        if (b.aux) {
            const size_t one = reverb_bytes() + 256 * 2 * sizeof(float) + 16;
            b.reverb = reinterpret_cast<reverb_state*>(aux);
            b.aux_in = reinterpret_cast<float*>(aux + ((reverb_bytes() + 15) & ~size_t{15}));
            reverb_init(b.reverb, b.room, b.damping);
            aux += one;
        }
    }
    for (uint32_t i = 0; i < bank->bus_count; ++i) {
        uint32_t steps = 0;
        for (const bank_bus* b = &bank->buses[i]; b != nullptr; b = b->parent) {
            if (++steps > k_max_node_depth) {
                r.fail("bus %08X: parents loop or nest deeper than %u", bank->buses[i].id, k_max_node_depth);
                return refuse();
            }
        }
    }
    for (uint32_t i = 0; i < bank->node_count; ++i) {
        bank_node& n = bank->nodes[i];
        const uint64_t a = l.node.offset + 8 + uint64_t{n.sequence_next} * k_node_record;
        n.sequence_next = 0;
        const uint32_t parent = r.u32(a + 8);
        const uint32_t bus = r.u32(a + 12);
        const uint32_t attenuation = r.u32(a + 36);
        const uint32_t aux_bus = r.u32(a + 44);
        const uint32_t media = r.u32(a + 52);
        const uint32_t group = r.u32(a + 56);
        const uint32_t default_child = r.u32(a + 60);
        if (parent != 0 && (n.parent = bank_find(bank->nodes, bank->node_count, parent)) == nullptr) {
            r.fail("node %08X: parent %08X is not in the bank", n.id, parent);
            return refuse();
        }
        if (bus != 0 && (n.bus = find.find(&loaded_bank::buses, &loaded_bank::bus_count, bus)) == nullptr) {
            r.fail("node %08X: bus %08X is in no loaded bank", n.id, bus);
            return refuse();
        }
        if (attenuation != 0 &&
            (n.attenuation = find.find(&loaded_bank::curves, &loaded_bank::curve_count, attenuation)) == nullptr) {
            r.fail("node %08X: curve %08X is in no loaded bank", n.id, attenuation);
            return refuse();
        }
        if (aux_bus != 0 && (n.aux_bus = find.find(&loaded_bank::buses, &loaded_bank::bus_count, aux_bus)) == nullptr) {
            r.fail("node %08X: aux bus %08X is in no loaded bank", n.id, aux_bus);
            return refuse();
        }
        if (n.kind == static_cast<uint32_t>(node_kind::sound) &&
            (n.media = bank_find(bank->media, bank->media_count, media)) == nullptr) {
            if (std::binary_search(streams, streams + l.stream_count, media)) {
                n.stream_file = media;
            } else {
                r.fail("node %08X: media %08X is not in the bank", n.id, media);
                return refuse();
            }
        }
        if (n.kind == static_cast<uint32_t>(node_kind::external_source)) {
            n.cookie = media;
        }
        if (n.kind == static_cast<uint32_t>(node_kind::switch_container) &&
            (n.group = find.find(&loaded_bank::groups, &loaded_bank::group_count, group)) == nullptr) {
            r.fail("node %08X: group %08X is in no loaded bank", n.id, group);
            return refuse();
        }
        for (uint32_t c = 0; c < n.child_count; ++c) {
            const uint64_t ca = l.node.offset + 8 + uint64_t{l.node_count} * k_node_record +
                                static_cast<uint64_t>(n.children - children + c) * k_child_record;
            bank_child& child = n.children[c];
            child.node = bank_find(bank->nodes, bank->node_count, r.u32(ca));
            child.value = r.u32(ca + 4);
            if (child.node == nullptr) {
                r.fail("node %08X: child %08X is not in the bank", n.id, r.u32(ca));
                return refuse();
            }
        }
        if (default_child != 0 &&
            (n.default_child = bank_find(bank->nodes, bank->node_count, default_child)) == nullptr) {
            r.fail("node %08X: default child %08X is not in the bank", n.id, default_child);
            return refuse();
        }
    }
    for (uint32_t i = 0; i < bank->node_count; ++i) {
        bank_node& n = bank->nodes[i];
        uint32_t steps = 0;
        for (const bank_node* p = &n; p != nullptr; p = p->parent) {
            if (++steps > k_max_node_depth) {
                r.fail("node %08X: parents loop or nest deeper than %u", n.id, k_max_node_depth);
                return refuse();
            }
        }
        if (!check_tree(r, &n, 0)) {
            return refuse();
        }
        if (n.default_child != nullptr && !check_tree(r, n.default_child, 1)) {
            return refuse();
        }
        // The bus is the node's own or its nearest ancestor's.
        for (const bank_node* p = &n; p != nullptr && n.bus == nullptr; p = p->parent) {
            n.bus = p->bus;
        }
    }
    for (uint32_t i = 0; i < bank->node_count; ++i) {
        const bank_node* d = bank->nodes[i].default_child;
        if (d != nullptr && d == &bank->nodes[i]) {
            r.fail("node %08X contains itself", d->id);
            return refuse();
        }
    }
    for (uint32_t i = 0; i < l.binding_count; ++i) {
        const uint64_t a = l.bind.offset + 4 + uint64_t{i} * k_binding_record;
        bank_binding& b = bank->bindings[i];
        b.parameter = r.u32(a);
        b.target = r.u32(a + 4);
        b.property = r.u32(a + 8);
        const uint32_t curve = r.u32(a + 12);
        if (b.property >= k_bind_property_count) {
            r.fail("binding %u: unknown property %u", i, b.property);
            return refuse();
        }
        b.curve = find.find(&loaded_bank::curves, &loaded_bank::curve_count, curve);
        b.parameter_record = find.find(&loaded_bank::parameters, &loaded_bank::parameter_count, b.parameter);
        if (b.curve == nullptr) {
            r.fail("binding %u: curve %08X is in no loaded bank", i, curve);
            return refuse();
        }
        if (b.parameter_record == nullptr) {
            r.fail("binding %u: parameter %08X is in no loaded bank", i, b.parameter);
            return refuse();
        }
        if (b.property == static_cast<uint32_t>(bind_property::bus_volume)) {
            b.bus = find.find(&loaded_bank::buses, &loaded_bank::bus_count, b.target);
        } else {
            b.node = bank_find(bank->nodes, bank->node_count, b.target);
        }
        if (b.bus == nullptr && b.node == nullptr) {
            r.fail("binding %u: target %08X is in no loaded bank", i, b.target);
            return refuse();
        }
    }
    std::sort(bank->bindings, bank->bindings + bank->binding_count,
              [](const bank_binding& x, const bank_binding& y) { return x.target < y.target; });
    for (uint32_t i = 0; i < bank->binding_count; ++i) {
        bank_binding& b = bank->bindings[i];
        if (b.node != nullptr) {
            if (b.node->bindings == nullptr) {
                b.node->bindings = &b;
            }
            ++b.node->binding_count;
        }
    }
    // Event targets must be known: nodes in this bank, groups and
    // parameters here or in an Init bank, events anywhere loaded.
    for (uint32_t i = 0; i < l.action_count; ++i) {
        const bank_action& x = actions[i];
        const auto kind = static_cast<action_kind>(x.kind);
        bool known = true;
        if (kind == action_kind::play || kind == action_kind::stop || kind == action_kind::pause ||
            kind == action_kind::resume) {
            known = bank_find(bank->nodes, bank->node_count, x.target) != nullptr;
        } else if (kind == action_kind::set_state || kind == action_kind::set_switch) {
            known = find.find(&loaded_bank::groups, &loaded_bank::group_count, x.target) != nullptr;
        } else if (kind == action_kind::set_parameter) {
            known = find.find(&loaded_bank::parameters, &loaded_bank::parameter_count, x.target) != nullptr;
        }
        if (!known) {
            r.fail("action %u: target %08X is in no loaded bank", i, x.target);
            return refuse();
        }
    }
    return bank;
}

void bank_free(loaded_bank* bank)
{
    if (bank != nullptr) {
        memory_free(bank->file, bank->pool);
        memory_free(bank, bank->pool);
    }
}

}  // namespace audio_internal
