#include "worldpack/worldpack_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/level/stream_grid_format.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "worldpack/worldpack_world.h"

namespace {

/// The parsed table over a copy of the text, in a pool of its own; given
/// back when it goes.
class parsed_table {
public:
    explicit parsed_table(const std::string& text) : m_text(text.begin(), text.end())
    {
        // The tree takes a few times the text: elements and joined texts.
        const uint64_t size = m_text.size() * 8 + 64 * 1024;
        m_block = heap_alloc_locked(size, 16);
        if (m_block != nullptr && !m_text.empty()) {
            m_pool.init(m_block, size, "worldpack source", 8, 0);
            m_table = xml_table_parse_from_memory(m_text.data(), m_text.size(), &m_pool);
        }
    }
    ~parsed_table()
    {
        xml_table_release(m_table);
        m_pool.init(nullptr, 0, "worldpack source", 8, 0);
        heap_free_locked(m_block);
    }
    parsed_table(const parsed_table&) = delete;
    parsed_table& operator=(const parsed_table&) = delete;

    const xml_element* table() const { return m_table; }

private:
    std::vector<char> m_text;
    void* m_block = nullptr;
    mempool m_pool;
    xml_element* m_table = nullptr;
};

bool parse_u64(const char* text, uint64_t* out)
{
    if (text == nullptr) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')) {
        ++end;
    }
    if (end == text || end == nullptr || *end != '\0' || errno != 0 || text[0] == '-') {
        return false;
    }
    *out = v;
    return true;
}

// Calls `take` with each whitespace-separated word of the text; false when
// the text is null or `take` refuses a word.
template <class Take>
bool for_each_word(const char* text, Take take)
{
    if (text == nullptr) {
        return false;
    }
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            ++p;
        }
        if (*p == '\0') {
            return true;
        }
        const char* end = p;
        while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') {
            ++end;
        }
        if (!take(std::string(p, end))) {
            return false;
        }
        p = end;
    }
}

bool parse_floats(const char* text, std::vector<float>* out)
{
    out->clear();
    return for_each_word(text, [&](const std::string& word) {
        char* end = nullptr;
        const float v = std::strtof(word.c_str(), &end);
        out->push_back(v);
        return end == word.c_str() + word.size();
    });
}

bool parse_vector(const char* text, vector3* out)
{
    std::vector<float> v;
    if (!parse_floats(text, &v) || v.size() != 3) {
        return false;
    }
    *out = vector3{v[0], v[1], v[2]};
    return true;
}

bool parse_bytes(const char* text, std::vector<uint8_t>* out)
{
    out->clear();
    return for_each_word(text, [&](const std::string& word) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(word.c_str(), &end, 16);
        out->push_back(static_cast<uint8_t>(v));
        return word.size() <= 2 && end == word.c_str() + word.size();
    });
}

bool read_property(const xml_element* property, worldpack_entry* out, std::string& error)
{
    const char* const key = xml_table_get_text(property, "Key");
    if (key == nullptr || key[0] == '\0') {
        error = "a Property without its Key";
        return false;
    }
    const std::string where = "property \"" + std::string(key) + "\": ";
    const char* const text = xml_table_get_text(property, "Text");
    const char* const bytes = xml_table_get_text(property, "Bytes");
    const char* const floats = xml_table_get_text(property, "Floats");
    const char* const position = xml_table_get_text(property, "Position");
    const char* const orientation = xml_table_get_text(property, "Orientation");
    if (text != nullptr) {
        *out = worldpack_text(key, text);
        return true;
    }
    if (bytes != nullptr) {
        std::vector<uint8_t> b;
        if (!parse_bytes(bytes, &b)) {
            error = where + "Bytes are hexadecimal pairs";
            return false;
        }
        *out = worldpack_bytes(key, b);
        return true;
    }
    if (floats != nullptr) {
        std::vector<float> f;
        if (!parse_floats(floats, &f)) {
            error = where + "Floats are numbers";
            return false;
        }
        *out = worldpack_floats(key, f);
        return true;
    }
    vector3 p{0.0f, 0.0f, 0.0f};
    if (position == nullptr || !parse_vector(position, &p)) {
        error = where + "needs Text, Bytes, Floats or a Position of three numbers";
        return false;
    }
    if (orientation == nullptr) {
        *out = worldpack_position(key, p);
        return true;
    }
    std::vector<float> q;
    if (!parse_floats(orientation, &q) || q.size() != 4) {
        error = where + "an Orientation is four numbers (x y z w)";
        return false;
    }
    *out = worldpack_transform(key, p, quaternion{q[0], q[1], q[2], q[3]});
    return true;
}

bool read_object(const xml_element* element, worldpack_object* out, std::string& error)
{
    const char* const class_name = xml_table_get_text(element, "Class");
    if (class_name == nullptr || class_name[0] == '\0') {
        error = "an Object without its Class";
        return false;
    }
    out->class_name = class_name;
    const std::string where = "object of class \"" + out->class_name + "\": ";
    if (!parse_u64(xml_table_get_text(element, "Handle"), &out->handle)) {
        error = where + "Handle is a number";
        return false;
    }
    const char* const parent = xml_table_get_text(element, "Parent");
    if (parent != nullptr && !parse_u64(parent, &out->parent)) {
        error = where + "Parent is a number";
        return false;
    }
    if (const char* const name = xml_table_get_text(element, "Name")) {
        out->name = name;
    }
    for (const xml_element* p = xml_table_find_element(element, "Property"); p != nullptr;
         p = xml_table_find_next_element(element, p, "Property")) {
        worldpack_entry entry;
        if (!read_property(p, &entry, error)) {
            error = where + error;
            return false;
        }
        out->entries.push_back(std::move(entry));
    }
    return true;
}

bool read_float(const xml_element* element, const char* field, float* out, std::string& error)
{
    std::vector<float> v;
    if (!parse_floats(xml_table_get_text(element, field), &v) || v.size() != 1) {
        error = std::string("Grid: ") + field + " is a number";
        return false;
    }
    *out = v[0];
    return true;
}

bool read_int(const xml_element* element, const char* field, int32_t* out, std::string& error)
{
    uint64_t v = 0;
    if (!parse_u64(xml_table_get_text(element, field), &v) || v > 0x7FFFFFFF) {
        error = std::string("Grid: ") + field + " is a count";
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool worldpack_read_blob(const std::string& text, worldpack_blob& out, std::string& error)
{
    out = worldpack_blob{};
    const parsed_table parsed(text);
    const xml_element* const table = parsed.table();
    if (table == nullptr) {
        error = "not a table (<root><Table>...</Table></root>)";
        return false;
    }
    for (const xml_element* o = xml_table_find_element(table, "Object"); o != nullptr;
         o = xml_table_find_next_element(table, o, "Object")) {
        worldpack_object object;
        if (!read_object(o, &object, error)) {
            error = "Object " + std::to_string(out.objects.size() + 1) + ": " + error;
            return false;
        }
        out.objects.push_back(std::move(object));
    }
    if (const xml_element* const handles = xml_table_find_element(table, "Handles")) {
        for (const xml_element* h = xml_table_find_element(handles, "Handle"); h != nullptr;
             h = xml_table_find_next_element(handles, h, "Handle")) {
            uint64_t handle = 0;
            if (!parse_u64(h->text, &handle)) {
                error = "Handles: every Handle is a number";
                return false;
            }
            out.handles.push_back(handle);
        }
    }
    return true;
}

bool worldpack_read_grid(const std::string& text, worldpack_grid& out, std::string& error)
{
    out = worldpack_grid{};
    const parsed_table parsed(text);
    const xml_element* const table = parsed.table();
    const xml_element* const grid = table != nullptr ? xml_table_find_element(table, "Grid") : nullptr;
    if (grid == nullptr) {
        error = "no Grid in the table";
        return false;
    }
    if (!read_float(grid, "Zone_Width", &out.zone_width, error) ||
        !read_float(grid, "Zone_Height", &out.zone_height, error) ||
        !read_int(grid, "Num_Zones_X", &out.columns, error) || !read_int(grid, "Num_Zones_Z", &out.rows, error) ||
        !read_float(grid, "Max_City_X", &out.max_city_x, error) ||
        !read_float(grid, "Max_City_Y", &out.max_city_y, error) ||
        !read_float(grid, "Max_City_Z", &out.max_city_z, error)) {
        return false;
    }
    for (const xml_element* z = xml_table_find_element(table, "Zone"); z != nullptr;
         z = xml_table_find_next_element(table, z, "Zone")) {
        const char* const name = xml_table_get_text(z, "Name");
        if (name == nullptr || name[0] == '\0') {
            error = "a Zone without its Name";
            return false;
        }
        out.zones.emplace_back(name);
        const char* const cell_text = xml_table_get_text(z, "Cell");
        if (cell_text == nullptr) {
            continue;
        }
        worldpack_grid_cell cell;
        cell.zone = name;
        unsigned layer = 0;
        unsigned table_index = 0;
        unsigned entry = 0;
        unsigned column = 0;
        unsigned row = 0;
        char extra = 0;
        if (std::sscanf(cell_text, "%u %u %u %u %u %c", &layer, &table_index, &entry, &column, &row, &extra) != 5 ||
            layer > STREAM_GRID_LAYER_MAX || table_index >= STREAM_GRID_TABLES ||
            entry >= (table_index == 0 ? STREAM_GRID_TABLE0_ENTRIES : STREAM_GRID_SUBTABLE_ENTRIES) || column > 255 ||
            row > 255) {
            error = "Zone \"" + cell.zone + "\": Cell is layer (0-5), table (0-5), entry, column and row";
            return false;
        }
        cell.layer = static_cast<uint16_t>(layer);
        cell.table = static_cast<uint16_t>(table_index);
        cell.entry = static_cast<uint16_t>(entry);
        cell.column = static_cast<uint8_t>(column);
        cell.row = static_cast<uint8_t>(row);
        if (const char* const slot = xml_table_get_text(z, "Slot"); slot != nullptr) {
            uint64_t value = 0;
            if (!parse_u64(slot, &value) || value >= STREAM_GRID_NEXT_SLOT) {
                error = "Zone \"" + cell.zone + "\": Slot is a slot index below 65,535";
                return false;
            }
            cell.slot = static_cast<uint16_t>(value);
        }
        if (const char* const package = xml_table_get_text(z, "Package"); package != nullptr) {
            cell.package = package;
        }
        out.cells.push_back(cell);
    }
    for (const xml_element* t = xml_table_find_element(table, "Trigger"); t != nullptr;
         t = xml_table_find_next_element(table, t, "Trigger")) {
        worldpack_trigger trigger;
        const char* const name = xml_table_get_text(t, "Name");
        if (name == nullptr || name[0] == '\0') {
            error = "a Trigger without its Name";
            return false;
        }
        trigger.name = name;
        if (!parse_vector(xml_table_get_text(t, "Min"), &trigger.min) ||
            !parse_vector(xml_table_get_text(t, "Max"), &trigger.max)) {
            error = "Trigger \"" + trigger.name + "\": Min and Max are three numbers each";
            return false;
        }
        for (const xml_element* d = xml_table_find_element(t, "Depends"); d != nullptr;
             d = xml_table_find_next_element(t, d, "Depends")) {
            if (d->text == nullptr) {
                error = "Trigger \"" + trigger.name + "\": an empty Depends";
                return false;
            }
            trigger.depends.emplace_back(d->text);
        }
        out.triggers.push_back(std::move(trigger));
    }
    return true;
}

bool worldpack_read_layout(const std::string& text, worldpack_layout& out, std::string& error)
{
    out = worldpack_layout{};
    const parsed_table parsed(text);
    const xml_element* const table = parsed.table();
    const xml_element* const layout = table != nullptr ? xml_table_find_element(table, "Layout") : nullptr;
    if (layout == nullptr) {
        error = "no Layout in the table";
        return false;
    }
    for (const xml_element* k = layout->child; k != nullptr; k = k->next) {
        out.values.emplace_back(k->name, k->text != nullptr ? k->text : "");
    }
    return true;
}

bool worldpack_stream_grid_of(const worldpack_grid& grid, const std::string& package, worldpack_stream_grid& out,
                              std::string& error)
{
    out = worldpack_stream_grid{};
    for (const worldpack_grid_cell& cell : grid.cells) {
        if (cell.package != package) {
            continue;
        }
        while (out.blocks.size() <= cell.layer) {
            out.blocks.emplace_back();
            out.blocks.back().layer = static_cast<uint16_t>(out.blocks.size() - 1);
        }
        std::vector<worldpack_grid_table>& tables = out.blocks[cell.layer].tables;
        auto table = std::find_if(tables.begin(), tables.end(),
                                  [&](const worldpack_grid_table& t) { return t.index == cell.table; });
        if (table == tables.end()) {
            tables.emplace_back().index = cell.table;
            table = tables.end() - 1;
        }
        auto record = std::find_if(table->records.begin(), table->records.end(),
                                   [&](const worldpack_grid_record& r) { return r.entry == cell.entry; });
        if (record == table->records.end()) {
            table->records.push_back(worldpack_grid_entry(cell.entry, cell.layer, cell.column, cell.row, {}));
            record = table->records.end() - 1;
        }
        record->names.push_back({cell.zone, cell.slot});
    }
    if (out.blocks.empty()) {
        error = package.empty() ? "no zone of the base game has a Cell" : "no zone of " + package + " has a Cell";
        return false;
    }
    // Records in entry order, as the positional version needs them.
    for (worldpack_grid_block& block : out.blocks) {
        for (worldpack_grid_table& table : block.tables) {
            std::stable_sort(
                table.records.begin(), table.records.end(),
                [](const worldpack_grid_record& a, const worldpack_grid_record& b) { return a.entry < b.entry; });
        }
    }
    return true;
}

namespace {

bool read_u32(const xml_element* element, const char* field, uint32_t* out)
{
    uint64_t v = 0;
    if (!parse_u64(xml_table_get_text(element, field), &v) || v > 0xFFFFFFFFu) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

bool read_indices(const char* text, std::vector<uint32_t>* out)
{
    out->clear();
    return for_each_word(text, [&](const std::string& word) {
        uint64_t v = 0;
        if (!parse_u64(word.c_str(), &v) || v > 0xFFFFFFFFu) {
            return false;
        }
        out->push_back(static_cast<uint32_t>(v));
        return true;
    });
}

bool read_placement(const xml_element* p, worldpack_zone_placement* out, std::string& error)
{
    const char* const name = xml_table_get_text(p, "Name");
    const char* const mesh = xml_table_get_text(p, "Mesh");
    if (!parse_u64(xml_table_get_text(p, "Key"), &out->key) || name == nullptr || mesh == nullptr ||
        !parse_vector(xml_table_get_text(p, "Position"), &out->position)) {
        error = "a Placement needs its Key, Name, Mesh and Position";
        return false;
    }
    out->name = name;
    out->mesh = mesh;
    if (const char* const q = xml_table_get_text(p, "Orientation")) {
        std::vector<float> v;
        if (!parse_floats(q, &v) || v.size() != 4) {
            error = "placement " + out->name + ": Orientation is four numbers";
            return false;
        }
        out->orientation = quaternion{v[0], v[1], v[2], v[3]};
    }
    if (xml_table_get_text(p, "Flags") != nullptr && !read_u32(p, "Flags", &out->flags)) {
        error = "placement " + out->name + ": Flags is a number";
        return false;
    }
    return true;
}

// A box given by its Centre and Half extents.
bool read_box(const xml_element* e, vector3* centre, vector3* half)
{
    return parse_vector(xml_table_get_text(e, "Centre"), centre) && parse_vector(xml_table_get_text(e, "Half"), half);
}

// `count` numbers from the element `field` into `out`; an absent element
// leaves `out` as it is. `present` tells whether the element was there.
bool read_optional_numbers(const xml_element* e, const char* field, size_t count, float* out, bool* present)
{
    const char* const text = xml_table_get_text(e, field);
    std::vector<float> v;
    *present = text != nullptr;
    if (text == nullptr) {
        return true;
    }
    if (!parse_floats(text, &v) || v.size() != count) {
        return false;
    }
    std::copy(v.begin(), v.end(), out);
    return true;
}

bool read_optional_frame(const xml_element* e, const char* pivot, const char* rotation, vector3* p, quaternion* q)
{
    float v[3] = {p->x, p->y, p->z};
    float r[4] = {q->x, q->y, q->z, q->w};
    bool present = false;
    if (!read_optional_numbers(e, pivot, 3, v, &present) || !read_optional_numbers(e, rotation, 4, r, &present)) {
        return false;
    }
    *p = vector3{v[0], v[1], v[2]};
    *q = quaternion{r[0], r[1], r[2], r[3]};
    return true;
}

// A mover constraint template: its kind, the kind's parameters, whether it
// breaks or bends, and the frames in the two bodies.
bool read_constraint(const xml_element* e, physdata_constraint_template* out, std::string& error)
{
    physdata_constraint_template t;
    uint32_t kind = 0;
    if (!read_u32(e, "Kind", &kind) || kind > 2) {
        error = "Constraint: Kind is 0 (hinge), 1 (limited hinge) or 2 (ragdoll)";
        return false;
    }
    t.kind = static_cast<int32_t>(kind);
    const size_t param_count = kind == 1 ? 3 : (kind == 2 ? 6 : 0);
    std::vector<float> params;
    const char* const params_text = xml_table_get_text(e, "Params");
    if ((params_text != nullptr && !parse_floats(params_text, &params)) || params.size() != param_count) {
        error = "Constraint: Params are " + std::to_string(param_count) + " numbers for kind " + std::to_string(kind);
        return false;
    }
    std::copy(params.begin(), params.end(), t.params);
    bool breakable = false;
    bool malleable = false;
    if (!read_optional_numbers(e, "Breakable", 1, &t.threshold, &breakable) ||
        !read_optional_numbers(e, "Malleable", 1, &t.strength, &malleable)) {
        error = "Constraint: Breakable (the threshold) and Malleable (the strength) are numbers";
        return false;
    }
    t.flags = (breakable ? 1u : 0u) | (malleable ? 2u : 0u);
    if (!read_optional_frame(e, "PivotA", "RotationA", &t.pivot_a, &t.rotation_a) ||
        !read_optional_frame(e, "PivotB", "RotationB", &t.pivot_b, &t.rotation_b)) {
        error = "Constraint: pivots are three numbers, rotations four (x y z w)";
        return false;
    }
    *out = t;
    return true;
}

bool read_content(const xml_element* c, worldpack_zone* z, std::string& error)
{
    uint32_t type = 0;
    if (!read_u32(c, "Type", &type) || type > 0xFF) {
        error = "Type is the zone headers' type byte";
        return false;
    }
    z->type = static_cast<uint8_t>(type);
    for (const xml_element* e = c->child; e != nullptr; e = e->next) {
        const std::string tag = e->name != nullptr ? e->name : "";
        if (tag == "Placement") {
            worldpack_zone_placement p;
            if (!read_placement(e, &p, error)) {
                return false;
            }
            z->placements.push_back(std::move(p));
        } else if (tag == "Batch") {
            std::vector<uint32_t> batch;
            if (!read_indices(e->text, &batch)) {
                error = "Batch is a list of placement indices";
                return false;
            }
            z->collision_batches.push_back(std::move(batch));
        } else if (tag == "Link") {
            std::vector<uint32_t> links;
            if (!read_indices(e->text, &links)) {
                error = "Link is a placement index";
                return false;
            }
            z->links.insert(z->links.end(), links.begin(), links.end());
        } else if (tag == "Water") {
            worldpack_zone_water w;
            if (!read_box(e, &w.centre, &w.half_extents) ||
                (xml_table_get_text(e, "Kind") != nullptr && !read_u32(e, "Kind", &w.surface_kind))) {
                error = "Water needs its Centre and Half (and a numeric Kind)";
                return false;
            }
            z->water.push_back(w);
        } else if (tag == "Fading") {
            uint64_t v = 0;
            if (!parse_u64(e->text, &v)) {
                error = "Fading is 0 or 1";
                return false;
            }
            z->fading_grid = v != 0;
        } else if (tag == "Ground") {
            std::vector<float> v;
            if (!parse_floats(e->text, &v) || v.size() != 12) {
                error = "Ground is four corners of three numbers";
                return false;
            }
            for (size_t i = 0; i < 12; i += 3) {
                z->ground.push_back(vector3{v[i], v[i + 1], v[i + 2]});
            }
        } else if (tag == "Parking") {
            worldpack_zone_parking p;
            if (!read_box(e, &p.centre, &p.half_extents)) {
                error = "Parking needs its Centre and Half";
                return false;
            }
            z->parking.push_back(p);
        } else if (tag == "Constraint") {
            physdata_constraint_template t;
            if (!read_constraint(e, &t, error)) {
                return false;
            }
            z->constraint_templates.push_back(t);
        } else if (tag == "Object") {
            worldpack_object object;
            if (!read_object(e, &object, error)) {
                return false;
            }
            z->objects.objects.push_back(std::move(object));
        } else if (tag == "Handles") {
            for (const xml_element* h = xml_table_find_element(e, "Handle"); h != nullptr;
                 h = xml_table_find_next_element(e, h, "Handle")) {
                uint64_t handle = 0;
                if (!parse_u64(h->text, &handle)) {
                    error = "Handles: every Handle is a number";
                    return false;
                }
                z->objects.handles.push_back(handle);
            }
        } else if (tag != "Type") {
            error = "Content has no element " + tag;
            return false;
        }
    }
    return true;
}

}  // namespace

bool worldpack_read_world(const std::string& name, const std::string& text, worldpack_world& out, std::string& error)
{
    worldpack_world w;
    w.name = name;
    if (!worldpack_read_grid(text, w.grid, error)) {
        return false;
    }
    const parsed_table parsed(text);
    const xml_element* const table = parsed.table();
    if (xml_table_find_element(table, "Layout") != nullptr && !worldpack_read_layout(text, w.layout, error)) {
        return false;
    }
    if (const char* const single = xml_table_get_text(table, "Single")) {
        w.single_zone = std::strcmp(single, "0") != 0;
    }
    for (const xml_element* m = xml_table_find_element(table, "Mesh"); m != nullptr;
         m = xml_table_find_next_element(table, m, "Mesh")) {
        if (m->text == nullptr || m->text[0] == '\0') {
            error = "a Mesh without its name";
            return false;
        }
        w.meshes.emplace_back(m->text);
    }
    for (const xml_element* z = xml_table_find_element(table, "Zone"); z != nullptr;
         z = xml_table_find_next_element(table, z, "Zone")) {
        const xml_element* const content = xml_table_find_element(z, "Content");
        if (content == nullptr) {
            continue;
        }
        worldpack_zone zone;
        zone.name = xml_table_get_text(z, "Name");
        if (!read_content(content, &zone, error)) {
            error = "zone " + zone.name + ": " + error;
            return false;
        }
        w.zones.push_back(std::move(zone));
    }
    out = std::move(w);
    return true;
}
