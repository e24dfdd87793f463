// Writes the seed corpus of the world blob fuzz target: the sample blob
// (data/world/blob3.xtbl) written by worldpack, a blob with every entry
// type, and damaged variants of the sample made at the offsets of the
// format header.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/gamelib/world/world_blob_format.h"
#include "lib/jolib/util/memory/bytes.h"
#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_write.h"

namespace {

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> write(const worldpack_blob& blob)
{
    std::vector<uint8_t> bytes;
    std::string error;
    worldpack_write(blob, bytes, error);
    return bytes;
}

// The offset of the record region of a blob at offset 0.
size_t region_of(const std::vector<uint8_t>& b)
{
    const uint32_t handles = get_le32(&b[WORLD_BLOB_OFFSET_HANDLE_COUNT]);
    size_t at = align_up(WORLD_BLOB_HEADER_SIZE, WORLD_BLOB_ALIGN);
    return handles > 0 ? align_up(at + handles * WORLD_BLOB_HANDLE_SIZE, WORLD_BLOB_ALIGN) : at;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const auto source = std::filesystem::path(__FILE__).parent_path() / "../../data/world/blob3.xtbl";
    worldpack_blob sample;
    std::string error;
    if (!worldpack_read_blob(read_text(source), sample, error)) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    const std::vector<uint8_t> f1 = write(sample);
    bool ok = !f1.empty() && write_seed(*folder, "blob3.fbow", f1);

    worldpack_blob every;
    worldpack_object o;
    o.handle = 0x42;
    o.class_name = "door";
    o.name = "every_type";
    o.entries = {worldpack_text("t", "text"), worldpack_bytes("b", {1, 2, 3}), worldpack_floats("f", {1.0f, 2.0f}),
                 worldpack_position("p", vector3{1.0f, 2.0f, 3.0f}),
                 worldpack_transform("q", vector3{1.0f, 2.0f, 3.0f}, quaternion{0.0f, 0.0f, 0.0f, 1.0f})};
    every.objects = {o};
    ok &= write_seed(*folder, "every_type.fbow", write(every));

    const size_t record = region_of(f1);
    struct variant {
        const char* name;
        size_t at;
        uint64_t value;
        int width;
    };
    const variant variants[] = {
        {"record_count.fbow", WORLD_BLOB_OFFSET_RECORD_COUNT, 0xFFFFFFFF, 4},
        {"handle_count.fbow", WORLD_BLOB_OFFSET_HANDLE_COUNT, 1000, 4},
        {"entry_bytes.fbow", record + WORLD_RECORD_OFFSET_ENTRY_BYTES, 0xFFFF, 2},
        {"entry_count.fbow", record + WORLD_RECORD_OFFSET_ENTRY_COUNT, 7, 2},
        {"name_offset.fbow", record + WORLD_RECORD_OFFSET_NAME, 3, 2},
        {"entry_size.fbow", record + WORLD_RECORD_HEADER_SIZE + WORLD_ENTRY_OFFSET_SIZE, 0, 2},
        {"handle_zero.fbow", record + WORLD_RECORD_OFFSET_HANDLE, 0, 8},
        {"parent_loop.fbow", record + WORLD_RECORD_OFFSET_PARENT, 0x0000000100000003, 8},
    };
    for (const variant& v : variants) {
        std::vector<uint8_t> b = f1;
        for (int i = 0; i < v.width; ++i) {
            b[v.at + i] = static_cast<uint8_t>(v.value >> (8 * i));
        }
        ok &= write_seed(*folder, v.name, b);
    }
    ok &= write_seed(*folder, "cut.fbow", std::vector<uint8_t>(f1.begin(), f1.begin() + record + 20));
    return ok ? 0 : 1;
}
