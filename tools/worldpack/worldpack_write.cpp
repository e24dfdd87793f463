#include "worldpack/worldpack_write.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "game/level/stream_grid_format.h"
#include "game/level/world_layout.h"
#include "game/objects/object_props.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_blob_format.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

void pad_to(std::vector<uint8_t>& out, uint64_t alignment)
{
    out.resize(align_up(out.size(), alignment), 0);
}

bool is_pointer_key(uint32_t checksum)
{
    for (const object_prop_key* key : object_prop_pointer_keys) {
        if (key->checksum == checksum) {
            return true;
        }
    }
    return false;
}

// The reader's checks of one entry, with a message naming it.
bool check_entry(const worldpack_entry& e, std::string& error)
{
    const std::string what = "entry \"" + e.key + "\"";
    if (is_pointer_key(checksum_stri_value(e.key.c_str()))) {
        error = what + ": the key carries a pointer and is never written";
        return false;
    }
    if (e.data.empty() || e.data.size() > WORLD_RECORD_MAX_ENTRY_BYTES - WORLD_ENTRY_HEADER_SIZE) {
        error = what + ": " + std::to_string(e.data.size()) + " bytes (1 to 65,527)";
        return false;
    }
    if (e.type == OBJECT_PROP_STRING && std::memchr(e.data.data(), 0, e.data.size()) == nullptr) {
        error = what + ": text without its terminating zero";
        return false;
    }
    if ((e.type == OBJECT_PROP_POSITION && e.data.size() < WORLD_ENTRY_POSITION_SIZE) ||
        (e.type == OBJECT_PROP_TRANSFORM && e.data.size() < WORLD_ENTRY_TRANSFORM_SIZE)) {
        error = what + ": too short for its type";
        return false;
    }
    return true;
}

void put_entry(std::vector<uint8_t>& out, uint16_t type, uint32_t key, const std::vector<uint8_t>& data)
{
    const size_t at = out.size();
    out.resize(at + world_entry_length(static_cast<uint32_t>(data.size())), 0);
    put_le16(&out[at + WORLD_ENTRY_OFFSET_TYPE], type);
    put_le16(&out[at + WORLD_ENTRY_OFFSET_SIZE], static_cast<uint16_t>(data.size()));
    put_le32(&out[at + WORLD_ENTRY_OFFSET_KEY], key);
    std::memcpy(&out[at + WORLD_ENTRY_HEADER_SIZE], data.data(), data.size());
}

// One record at the end of `out` (already 16-byte aligned).
bool put_record(std::vector<uint8_t>& out, const worldpack_object& o, std::string& error)
{
    if (o.handle == 0) {
        error = "object of class \"" + o.class_name + "\": handle 0 names no object";
        return false;
    }
    std::vector<uint8_t> entries;
    uint32_t name_offset = 0;
    if (!o.name.empty()) {
        const worldpack_entry name = worldpack_text(object_prop_name_key.name, o.name);
        if (!check_entry(name, error)) {
            return false;
        }
        put_entry(entries, OBJECT_PROP_STRING, object_prop_name_key.checksum, name.data);
        name_offset = WORLD_ENTRY_HEADER_SIZE;
    }
    for (const worldpack_entry& e : o.entries) {
        if (!check_entry(e, error)) {
            error = "object " + std::to_string(o.handle) + ": " + error;
            return false;
        }
        put_entry(entries, e.type, checksum_stri_value(e.key.c_str()), e.data);
    }
    const size_t count = o.entries.size() + (o.name.empty() ? 0 : 1);
    if (entries.size() > WORLD_RECORD_MAX_ENTRY_BYTES || count > 0xFFFF) {
        error = "object " + std::to_string(o.handle) + ": its entries pass 65,535 bytes";
        return false;
    }
    const size_t at = out.size();
    out.resize(at + WORLD_RECORD_HEADER_SIZE, 0);
    put_le64(&out[at + WORLD_RECORD_OFFSET_HANDLE], o.handle);
    put_le64(&out[at + WORLD_RECORD_OFFSET_PARENT], o.parent);
    put_le32(&out[at + WORLD_RECORD_OFFSET_CLASS], checksum_stri_value(o.class_name.c_str()));
    put_le16(&out[at + WORLD_RECORD_OFFSET_ENTRY_COUNT], static_cast<uint16_t>(count));
    put_le16(&out[at + WORLD_RECORD_OFFSET_ENTRY_BYTES], static_cast<uint16_t>(entries.size()));
    put_le16(&out[at + WORLD_RECORD_OFFSET_NAME], static_cast<uint16_t>(name_offset));
    out.insert(out.end(), entries.begin(), entries.end());
    return true;
}

std::vector<uint8_t> float_bytes(const float* values, size_t count)
{
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; ++i) {
        put_le_f32(&bytes[i * 4], values[i]);
    }
    return bytes;
}

}  // namespace

worldpack_entry worldpack_text(const std::string& key, const std::string& text)
{
    worldpack_entry e{OBJECT_PROP_STRING, key, std::vector<uint8_t>(text.begin(), text.end())};
    e.data.push_back(0);
    return e;
}

worldpack_entry worldpack_bytes(const std::string& key, const std::vector<uint8_t>& bytes)
{
    return worldpack_entry{OBJECT_PROP_DATA, key, bytes};
}

worldpack_entry worldpack_floats(const std::string& key, const std::vector<float>& values)
{
    return worldpack_entry{OBJECT_PROP_DATA, key, float_bytes(values.data(), values.size())};
}

worldpack_entry worldpack_position(const std::string& key, const vector3& position)
{
    const float v[3] = {position.x, position.y, position.z};
    return worldpack_entry{OBJECT_PROP_POSITION, key, float_bytes(v, 3)};
}

worldpack_entry worldpack_transform(const std::string& key, const vector3& position, const quaternion& orientation)
{
    const float v[7] = {position.x, position.y, position.z, orientation.x, orientation.y, orientation.z, orientation.w};
    return worldpack_entry{OBJECT_PROP_TRANSFORM, key, float_bytes(v, 7)};
}

bool worldpack_write(const worldpack_blob& blob, std::vector<uint8_t>& out, std::string& error)
{
    std::vector<uint8_t> bytes = out;
    const size_t start = bytes.size();
    bytes.resize(start + WORLD_BLOB_HEADER_SIZE, 0);
    std::memcpy(&bytes[start + WORLD_BLOB_OFFSET_MAGIC], WORLD_BLOB_MAGIC, sizeof(WORLD_BLOB_MAGIC));
    put_le32(&bytes[start + WORLD_BLOB_OFFSET_VERSION], WORLD_BLOB_VERSION);
    put_le32(&bytes[start + WORLD_BLOB_OFFSET_RECORD_COUNT], static_cast<uint32_t>(blob.objects.size()));
    put_le32(&bytes[start + WORLD_BLOB_OFFSET_HANDLE_COUNT], static_cast<uint32_t>(blob.handles.size()));
    pad_to(bytes, WORLD_BLOB_ALIGN);
    if (!blob.handles.empty()) {
        for (const uint64_t handle : blob.handles) {
            if (handle == 0) {
                error = "handle table: handle 0 names no object";
                return false;
            }
            const size_t at = bytes.size();
            bytes.resize(at + WORLD_BLOB_HANDLE_SIZE);
            put_le64(&bytes[at], handle);
        }
        pad_to(bytes, WORLD_BLOB_ALIGN);
    }
    for (const worldpack_object& o : blob.objects) {
        pad_to(bytes, WORLD_RECORD_ALIGN);
        if (!put_record(bytes, o, error)) {
            return false;
        }
    }
    out.swap(bytes);
    return true;
}

bool worldpack_write_layout(const worldpack_layout& layout, std::string& out, std::string& error)
{
    std::string text = "<root>\n  <Table>\n";
    for (size_t i = 0; i < layout.values.size(); ++i) {
        const auto& [key, value] = layout.values[i];
        const auto known = std::find_if(std::begin(WORLD_LAYOUT_KEYS), std::end(WORLD_LAYOUT_KEYS),
                                        [&](const char* k) { return key == k; });
        if (known == std::end(WORLD_LAYOUT_KEYS)) {
            error = "layout: \"" + key + "\" is not a layout key";
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (layout.values[j].first == key) {
                error = "layout: \"" + key + "\" is given twice";
                return false;
            }
        }
        if (value.find_first_of("<&") != std::string::npos) {
            error = "layout: the text of \"" + key + "\" holds markup";
            return false;
        }
        text += "    <" + key + ">" + value + "</" + key + ">\n";
    }
    out += text + "  </Table>\n</root>\n";
    return true;
}

namespace {

void grid_u8(std::vector<uint8_t>& out, uint8_t value)
{
    out.push_back(value);
}

void grid_u16(std::vector<uint8_t>& out, uint16_t value)
{
    const size_t at = out.size();
    out.resize(at + 2);
    put_le16(&out[at], value);
}

void grid_u32(std::vector<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    put_le32(&out[at], value);
}

// What version 4 cannot say: a layer out of order, a second table or one of
// another index, records out of entry order, a slot that is not the next.
bool check_simple_grid(const worldpack_stream_grid& grid, std::string& error)
{
    for (size_t position = 0; position < grid.blocks.size(); ++position) {
        const worldpack_grid_block& block = grid.blocks[position];
        if (block.layer != position) {
            error = "version 4: block " + std::to_string(position) + " holds layer " + std::to_string(block.layer);
            return false;
        }
        if (block.tables.size() > 1 || (!block.tables.empty() && block.tables[0].index != 0)) {
            error = "version 4: layer " + std::to_string(block.layer) + " has tables other than table 0";
            return false;
        }
        const std::vector<worldpack_grid_record>* records = block.tables.empty() ? nullptr : &block.tables[0].records;
        for (size_t at = 1; records != nullptr && at < records->size(); ++at) {
            if ((*records)[at].entry <= (*records)[at - 1].entry) {
                error = "version 4: layer " + std::to_string(block.layer) + " lists its entries out of order";
                return false;
            }
        }
        for (size_t at = 0; records != nullptr && at < records->size(); ++at) {
            for (const worldpack_grid_name& name : (*records)[at].names) {
                if (name.slot != STREAM_GRID_NEXT_SLOT) {
                    error = "version 4: \"" + name.container + "\" names a slot";
                    return false;
                }
            }
        }
    }
    return true;
}

void put_grid_record(std::vector<uint8_t>& out, const worldpack_grid_record& record, bool with_slots)
{
    grid_u16(out, record.layer);
    grid_u8(out, record.column);
    grid_u8(out, record.row);
    grid_u16(out, static_cast<uint16_t>(record.names.size()));
    for (const worldpack_grid_name& name : record.names) {
        grid_u16(out, static_cast<uint16_t>(name.container.size()));
        out.insert(out.end(), name.container.begin(), name.container.end());
        if (with_slots) {
            grid_u16(out, name.slot);
        }
    }
}

}  // namespace

worldpack_grid_record worldpack_grid_entry(uint16_t entry, uint16_t layer, uint8_t column, uint8_t row,
                                           const std::vector<std::string>& names, uint16_t slot)
{
    worldpack_grid_record record;
    record.entry = entry;
    record.layer = layer;
    record.column = column;
    record.row = row;
    for (const std::string& name : names) {
        record.names.push_back({name, slot});
    }
    return record;
}

bool worldpack_write_grid(const worldpack_stream_grid& grid, uint32_t version, std::vector<uint8_t>& out,
                          std::string& error)
{
    if (version != STREAM_GRID_VERSION && version != STREAM_GRID_VERSION_SIMPLE) {
        error = "grid version " + std::to_string(version) + " (4 or 5)";
        return false;
    }
    for (const worldpack_grid_block& block : grid.blocks) {
        for (const worldpack_grid_table& table : block.tables) {
            for (const worldpack_grid_record& record : table.records) {
                if (record.names.size() > 0xFFFF) {
                    error = "an entry with more than 65,535 names";
                    return false;
                }
                for (const worldpack_grid_name& name : record.names) {
                    if (name.container.size() > 0xFFFF) {
                        error = "a container name longer than 65,535 bytes";
                        return false;
                    }
                }
            }
        }
    }
    const bool simple = version == STREAM_GRID_VERSION_SIMPLE;
    if (simple && !check_simple_grid(grid, error)) {
        return false;
    }
    std::vector<uint8_t> file;
    grid_u32(file, version);
    grid_u32(file, static_cast<uint32_t>(grid.blocks.size()));
    for (const worldpack_grid_block& block : grid.blocks) {
        if (simple) {
            const worldpack_grid_table empty;
            const worldpack_grid_table& table = block.tables.empty() ? empty : block.tables[0];
            // Positional: one present flag per entry up to the highest.
            const uint32_t positions = table.records.empty() ? 0u : table.records.back().entry + 1u;
            grid_u32(file, positions);
            size_t next = 0;
            for (uint32_t position = 0; position < positions; ++position) {
                const bool present = table.records[next].entry == position;
                grid_u8(file, present ? 1 : 0);
                if (present) {
                    put_grid_record(file, table.records[next++], false);
                }
            }
            continue;
        }
        grid_u16(file, block.layer);
        grid_u16(file, static_cast<uint16_t>(block.tables.size()));
        for (const worldpack_grid_table& table : block.tables) {
            grid_u32(file, static_cast<uint32_t>(table.records.size()));
            grid_u16(file, table.index);
            for (const worldpack_grid_record& record : table.records) {
                grid_u16(file, record.entry);
                put_grid_record(file, record, true);
            }
        }
    }
    out.insert(out.end(), file.begin(), file.end());
    return true;
}

std::string worldpack_zone_file_name(const std::string& world, const std::string& package, const std::string& zone)
{
    return world + "~f" + (package.empty() ? "" : package + "_") + zone + ".czn_pc";
}

bool worldpack_zone_files(const std::string& world, const std::string& package, const std::vector<std::string>& zones,
                          std::vector<worldpack_zone_file>& out, std::string& error)
{
    constexpr size_t name_max = 63;
    std::vector<worldpack_zone_file> files;
    for (const std::string& zone : zones) {
        const std::string cpu = worldpack_zone_file_name(world, package, zone);
        if (zone.empty() || world.empty() || cpu.size() > name_max) {
            error = "zone file name \"" + cpu + "\" is empty or longer than 63 characters";
            return false;
        }
        const std::string text = "placeholder of zone " + zone + "\n";
        files.push_back({cpu, std::vector<uint8_t>(text.begin(), text.end())});
        files.push_back({cpu.substr(0, cpu.size() - 7) + ".gzn_pc", std::vector<uint8_t>(16, 0)});
    }
    out.insert(out.end(), files.begin(), files.end());
    return true;
}

worldpack_stream_grid worldpack_city_stream_grid(int columns, int rows)
{
    auto cell = [](int column, int row) {
        char name[24];  // two ints of any size
        std::snprintf(name, sizeof(name), "%02d%02d", column, row);
        return std::string(name);
    };
    worldpack_stream_grid grid;
    grid.blocks.resize(5);
    for (uint16_t layer = 0; layer < 5; ++layer) {
        grid.blocks[layer].layer = layer;
        grid.blocks[layer].tables.resize(1);
    }
    grid.blocks[0].tables[0].records.push_back(worldpack_grid_entry(0, 0, 0, 0, {"awld_compact"}));
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            grid.blocks[3].tables[0].records.push_back(
                worldpack_grid_entry(static_cast<uint16_t>(row * columns + column), 3, static_cast<uint8_t>(column),
                                     static_cast<uint8_t>(row), {cell(column, row)}));
        }
    }
    for (int row = 0; row < rows * 2; ++row) {
        for (int column = 0; column < columns * 2; ++column) {
            const int quarter = (row % 2) * 2 + column % 2;
            grid.blocks[4].tables[0].records.push_back(worldpack_grid_entry(
                static_cast<uint16_t>(row * columns * 2 + column), 4, static_cast<uint8_t>(column),
                static_cast<uint8_t>(row), {cell(column / 2, row / 2) + "h" + std::to_string(quarter)}));
        }
    }
    return grid;
}
