#include "physdata/physdata_text.h"
#include "platform/physics/physics_data.h"
#include "platform/physics/physics_fixture.h"

namespace {

const char* const k_sample = R"(
# Every kind of file once.
file code.mopp mopp 301 2 8
file blob.bin blob -1 -1 -1  1 1 1  5
file ground.scm static_mesh
    v 4  -5 0 -5  5 0 -5  5 0 5  -5 0 5
    t 2  0 2 1  0 3 2
    code 16
file props/crate.cf collision_file 7 0x1234 2
    entry inertia 2 0 0  0 2 0  0 0 2  com 0 0.5 0  pieces 1
        9 v 4  0 0 0  1 0 0  0 1 0  0 0 1
          t 1  0 1 2
          k 1  0 1 2 3
        shape box 0.5 0.5 0.5 0.005
    entry inertia 1 0 0  0 1 0  0 0 1  com 0 0 0  pieces 0
        shape tree 4 list 2
            filter 0xC006C mesh 0 0.05 1 v 3  0 0 0  1 0 0  0 0 1  t 1  0 2 1 0x0105
            translate 0 1 0 capsule 0 0 0  0 1 0  0.25
file zone/parking.pb parking tree 4 list 2
    transform 4 0 0  0 0 0 1  17 box 1 1 2 0
    transform -4 0 0  0 0 0 1  17 box 1 1 2 0
file zone/joints.cnt constraints
    templates 2
        limited -1 1 5 break 200 frames 0 0 0 1  0 1 0  0 0 0 1  0 -1 0
        ragdoll -0.5 0.5 0.7 -0.2 0.2 0 malleable 0.5 frames 0 0 0 1 0 0 0 0 0 0 1 0 0 0
    instances 2  0x10 0 1  0x20 0x30 0
    lists 3  2 0 1  none  0
)";

const physdata_text_file* find(const std::vector<physdata_text_file>& files, const std::string& name)
{
    for (const physdata_text_file& f : files) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

TEST(physdata_text, every_kind_of_file_reads_back_through_its_reader)
{
    std::vector<physdata_text_file> files;
    std::string error;
    ASSERT_TRUE(physdata_from_text(k_sample, files, error)) << error;
    ASSERT_EQ(files.size(), 6u);

    std::vector<uint8_t> bytes = find(files, "code.mopp")->bytes;
    hkp_mopp_code code;
    ASSERT_TRUE(hkp_mopp_block_read(bytes.data(), bytes.size(), code));
    EXPECT_EQ(code.build_type, BUILD_NOT_SET);
    EXPECT_EQ(code.code_size, 8u);
    EXPECT_EQ(code.code[7], 7u);

    bytes = find(files, "blob.bin")->bytes;
    size_t cursor = 0;
    hkp_collision_blob blob;
    ASSERT_TRUE(hkp_collision_blob_read(bytes.data(), bytes.size(), cursor, blob));
    EXPECT_EQ(blob.size, 5u);
    EXPECT_EQ(blob.b.z, 1.0f);

    bytes = find(files, "ground.scm")->bytes;
    cursor = 0;
    hkp_static_mesh mesh;
    ASSERT_TRUE(hkp_static_mesh_read(bytes.data(), bytes.size(), cursor, mesh));
    EXPECT_EQ(mesh.index_count, 6u);
    hk_ref<hkpShape> ground(hkp_static_mesh_build_shape(mesh, hk_default_mesh_radius));
    ASSERT_NE(ground.get(), nullptr);

    bytes = find(files, "props/crate.cf")->bytes;
    hkp_collision_file file;
    ASSERT_TRUE(hkp_collision_file_read(bytes.data(), bytes.size(), file));
    hk_ref<hkpShape> list(file.shape);
    EXPECT_EQ(file.value, 0x1234u);
    ASSERT_EQ(file.entries.size(), 2u);
    ASSERT_EQ(file.entries[0].pieces.size(), 1u);
    EXPECT_EQ(file.entries[0].pieces[0].surface_id, 9u);
    EXPECT_EQ(file.entries[0].pieces[0].tetrahedron_count, 1u);
    EXPECT_EQ(file.entries[0].inertia.fvec.z, 2.0f);
    const auto* second = static_cast<const hkpListShape*>(list.get())->child(1);
    ASSERT_EQ(second->type(), HK_SHAPE_MOPP);
    const auto* inner = static_cast<const hkpListShape*>(hk_shape_container_root(second));
    EXPECT_EQ(inner->child_filter_info(0), 0xC006Cu);
    EXPECT_EQ(static_cast<const hkpExtendedMeshShape*>(inner->child(0))->triangle_attribute(0), 0x0105u);

    bytes = find(files, "zone/parking.pb")->bytes;
    hkpShape* parked = nullptr;
    size_t consumed = 0;
    ASSERT_TRUE(hkp_parking_blob_read(bytes.data(), bytes.size(), parked, consumed));
    hk_ref<hkpShape> parking(parked);
    EXPECT_EQ(hk_shape_container_root(parked)->child_count(), 2u);

    // The three constraint blocks follow one another.
    bytes = find(files, "zone/joints.cnt")->bytes;
    hkp_cntd_view templates;
    ASSERT_TRUE(hkp_cntd_read(bytes.data(), bytes.size(), templates));
    ASSERT_EQ(templates.templates.size(), 2u);
    EXPECT_EQ(templates.templates[0].flags, 1u);
    EXPECT_EQ(templates.templates[0].threshold, 200.0f);
    EXPECT_EQ(templates.templates[1].flags, 2u);
    EXPECT_EQ(templates.templates[1].params[5], 0.01f);  // no friction given
    size_t at = templates.block_size;
    hkp_cnti_view instances;
    ASSERT_TRUE(hkp_cnti_read(bytes.data() + at, bytes.size() - at, 2, instances));
    EXPECT_EQ(instances.record(1).object_b, 0x30u);
    at += instances.block_size;
    hkp_cntl_view lists;
    ASSERT_TRUE(hkp_cntl_read(bytes.data() + at, bytes.size() - at, instances, lists));
    EXPECT_EQ(lists.present, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(lists.lists[0], (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(at + lists.block_size, bytes.size());
}

TEST(physdata_text, bad_descriptions_are_refused_with_their_line)
{
    struct bad {
        const char* text;
        const char* message;
    };
    std::string deep = "file deep parking ";
    for (int i = 0; i < 20; ++i) {
        deep += "list 1 ";
    }
    deep += "sphere 1";
    const bad cases[] = {
        {"file a.bin mopp 301 1", "at the end"},
        {"file a.bin\nmopp 301 x 4", "line 2: a whole number"},
        {"file ../a.bin mopp 301 1 4", "relative file name"},
        {"file /tmp/a.bin mopp 301 1 4", "relative file name"},
        {"file a/./b mopp 301 1 4", "relative file name"},
        {"file a.bin parking cube 1", "a shape expected"},
        {"file a.bin parking sphere nan", "a finite number"},
        {"file a.bin static_mesh v 1 0 0 0 t 1 0 0 70000 code 1", "up to 65535"},
        {"file a.bin constraints templates 1 spring frames", "hinge, limited or ragdoll"},
        {"file a.bin mopp 301 1 4 extra", "\"file\" expected"},
        {deep.c_str(), "nested too deep"},
    };
    for (const bad& c : cases) {
        std::vector<physdata_text_file> files;
        std::string error;
        EXPECT_FALSE(physdata_from_text(c.text, files, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(files.empty());
    }
}

}  // namespace
