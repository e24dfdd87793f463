// Writes valid shape trees of every kind into the folder given on the command
// line: the seed corpus of the shape tree fuzz target.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "physdata/physdata_write.h"
#include "platform/physics/physics_shape_format.h"

namespace {

// Saves a tree after checking that the reader accepts it: a refused seed
// would only exercise the first check.
bool save(const std::filesystem::path& dir, const std::string& name, const physdata_shape& shape)
{
    std::vector<uint8_t> const bytes = physdata_write_shape(shape);
    hkpShape* read = hkp_shape_tree_read(bytes.data(), bytes.size(), nullptr);
    if (read == nullptr) {
        std::fprintf(stderr, "%s: the reader refuses the written tree\n", name.c_str());
        return false;
    }
    read->remove_reference();
    return write_seed(dir, name, bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<std::filesystem::path> const folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::filesystem::path const& dir = *folder;

    physdata_subpart quad;
    quad.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    quad.indices = {0, 2, 1, 0, 3, 2};
    quad.attributes = {0x0105, 0x0207};

    bool ok = true;
    ok &= save(dir, "sphere", physdata_sphere(0.5f));
    ok &= save(dir, "box", physdata_box({1, 2, 3}, 0.005f));
    ok &= save(dir, "capsule", physdata_capsule({0, 0, 0}, {0, 1.5f, 0}, 0.3f));
    ok &= save(dir, "cylinder", physdata_cylinder({0, 0, 0}, {1, 0, 0}, 0.4f, 0.005f));
    ok &= save(dir, "convex",
               physdata_convex_vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{{0, -1, 0}, 0}}, 0.01f));
    ok &= save(dir, "translate", physdata_translate(physdata_sphere(0.25f), {0, 1, 0}));
    ok &= save(dir, "mesh_tree", physdata_tree(physdata_mesh({quad, quad}, 12, 0.05f), {1, 2, 3, 4}));
    std::vector<physdata_shape> children;
    children.push_back(physdata_transform(physdata_box({1, 1, 1}, 0), {3, 0, 0}, {0, 0, 0, 1}, 9));
    children.back().filter_info = 0xC006C;
    children.push_back(physdata_mesh({quad}, 0, 0.05f));
    children.push_back(physdata_list({physdata_sphere(1.0f), physdata_sphere(2.0f)}));
    ok &= save(dir, "list_tree", physdata_tree(physdata_list(std::move(children)), {0}));
    return ok ? 0 : 1;
}
