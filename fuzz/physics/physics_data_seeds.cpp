// Writes valid physics data blocks of every kind into the folder given on the
// command line: the seed corpus shared by the physics data fuzz targets (each
// target also sees the other formats' blocks, which it must refuse cleanly).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "physdata/physdata_write.h"
#include "platform/physics/physics_data.h"

namespace {

bool reads_as_mopp(std::vector<uint8_t> b)
{
    hkp_mopp_code code;
    return hkp_mopp_block_read(b.data(), b.size(), code);
}

bool reads_as_blob(std::vector<uint8_t> b)
{
    size_t at = 0;
    hkp_collision_blob blob;
    return hkp_collision_blob_read(b.data(), b.size(), at, blob);
}

bool reads_as_static_mesh(std::vector<uint8_t> b)
{
    size_t at = 0;
    hkp_static_mesh mesh;
    if (!hkp_static_mesh_read(b.data(), b.size(), at, mesh)) {
        return false;
    }
    hkpShape* shape = hkp_static_mesh_build_shape(mesh, hk_default_convex_radius);
    if (shape != nullptr) {
        shape->remove_reference();
    }
    return shape != nullptr;
}

bool reads_as_collision_file(std::vector<uint8_t> b)
{
    hkp_collision_file file;
    if (!hkp_collision_file_read(b.data(), b.size(), file)) {
        return false;
    }
    if (file.shape != nullptr) {
        file.shape->remove_reference();
    }
    return true;
}

bool reads_as_parking_blob(std::vector<uint8_t> b)
{
    hkpShape* shape = nullptr;
    size_t consumed = 0;
    bool const ok = hkp_parking_blob_read(b.data(), b.size(), shape, consumed);
    if (shape != nullptr) {
        shape->remove_reference();
    }
    return ok && shape != nullptr;
}

bool reads_as_template(std::vector<uint8_t> b)
{
    size_t at = 0;
    hkp_constraint_template t;
    return hkp_constraint_template_read(b.data(), b.size(), at, t) && at == b.size();
}

bool reads_as_constraint_blocks(std::vector<uint8_t> b)
{
    hkp_cntd_view templates;
    hkp_cnti_view instances;
    hkp_cntl_view lists;
    if (!hkp_cntd_read(b.data(), b.size(), templates)) {
        return false;
    }
    size_t at = templates.block_size;
    if (!hkp_cnti_read(b.data() + at, b.size() - at, static_cast<uint32_t>(templates.templates.size()), instances)) {
        return false;
    }
    at += instances.block_size;
    return hkp_cntl_read(b.data() + at, b.size() - at, instances, lists);
}

/// Saves a seed after checking that the reader its name starts with takes
/// it: a refused seed would only exercise the first checks.
bool save(const std::filesystem::path& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    struct reader {
        const char* prefix;
        bool (*read)(std::vector<uint8_t>);
    };
    const reader readers[] = {
        {"mopp", reads_as_mopp},
        {"blob", reads_as_blob},
        {"static_mesh", reads_as_static_mesh},
        {"collision_file", reads_as_collision_file},
        {"parking", reads_as_parking_blob},
        {"constraint_template", reads_as_template},
        {"constraint_blocks", reads_as_constraint_blocks},
    };
    for (const reader& r : readers) {
        if (name.rfind(r.prefix, 0) == 0 && !r.read(bytes)) {
            std::fprintf(stderr, "%s: the reader refuses the written block\n", name.c_str());
            return false;
        }
    }
    return write_seed(dir, name, bytes.data(), bytes.size());
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<std::filesystem::path> const folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::filesystem::path const& dir = *folder;
    std::vector<uint8_t> const code{0x11, 0x22, 0x33, 0x44, 0x55};
    std::vector<uint8_t> const mopp300 = physdata_write_mopp_block(300, {1, 2, 3, 0.5f}, 1, code);
    std::vector<uint8_t> const mopp301 = physdata_write_mopp_block(301, {0, 0, 0, 1}, 0, code);

    bool ok = true;
    ok &= save(dir, "mopp_300", mopp300);
    ok &= save(dir, "mopp_301", mopp301);
    ok &= save(dir, "blob", physdata_write_collision_blob(mopp301, {-1, -2, -3}, {4, 5, 6}));
    ok &= save(dir, "blob_empty", physdata_write_collision_blob({}, {0, 0, 0}, {0, 0, 0}));
    ok &=
        save(dir, "static_mesh",
             physdata_write_static_mesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2}, mopp301));
    ok &= save(dir, "static_mesh_five",
               physdata_write_static_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 1, 2}},
                                          {0, 2, 1, 1, 2, 3, 3, 4, 1}, mopp300));

    physdata_piece piece;
    piece.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    piece.triangles = {0, 1, 2, 0, 1, 3, 0, 2, 3, 1, 2, 3};
    piece.tetrahedra = {0, 1, 2, 3};
    piece.surface_id = 9;
    physdata_collision_entry first;
    first.center_of_mass = {0, 0.5f, 0};
    first.pieces = {piece, physdata_piece{}};
    first.shape = physdata_box({1, 1, 1}, 0.01f);
    physdata_collision_entry second;
    second.shape = physdata_capsule({0, 0, 0}, {0, 1, 0}, 0.2f);
    ok &= save(dir, "collision_file", physdata_write_collision_file(8, 5, {first, second}));
    ok &= save(dir, "collision_file_plain", physdata_write_collision_file(7, 0, {second}));

    std::vector<physdata_shape> spots;
    spots.push_back(physdata_transform(physdata_box({1, 1, 2}, 0), {4, 0, 0}, {0, 0, 0, 1}, 17));
    spots.push_back(physdata_transform(physdata_box({1, 1, 2}, 0), {-4, 0, 0}, {0, 0.6f, 0, 0.8f}, 17));
    ok &= save(dir, "parking_blob", physdata_write_parking_blob(physdata_tree(physdata_list(std::move(spots)), code)));

    physdata_constraint_template hinge;
    hinge.pivot_a = {0, 1, 0};
    physdata_constraint_template limited;
    limited.kind = 1;
    limited.flags = 3;
    limited.params[0] = -1;
    limited.params[1] = 1;
    limited.threshold = 50;
    limited.strength = 0.5f;
    physdata_constraint_template ragdoll;
    ragdoll.kind = 2;
    ragdoll.flags = 1;
    ragdoll.params[5] = 2;
    std::vector<uint8_t> const cntd = physdata_write_cntd({hinge, limited, ragdoll});
    std::vector<uint8_t> const cnti = physdata_write_cnti({{0x10, 0, 0}, {0x20, 0x30, 2}, {0x40, 0, 1}});
    std::vector<uint8_t> const cntl = physdata_write_cntl({{true, {0, 2}}, {false, {}}, {true, {1}}, {true, {}}});
    ok &= save(dir, "constraint_template", physdata_write_constraint_template(limited));
    ok &= save(dir, "constraint_blocks", concat({cntd, cnti, cntl}));
    return ok ? 0 : 1;
}
