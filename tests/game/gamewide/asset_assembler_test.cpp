// The asset assembler over the real streaming system, from files the content
// tool's writers make: a mesh whose versioned header lists its textures,
// its companion peg, the texture pegs, and a prepared definition file.
#include "game/gamewide/asset_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "content_write/peg_write.h"
#include "content_write/vfh_write.h"
#include "game/level/resident_bitmaps.h"
#include "lib/jolib/stream2/stream2_prim.h"
#include "lib/jolib/stream2/stream2_test_support.h"

namespace {

// Loads a peg prim as the game's peg prims are: the description fixed up
// over its blocks.
bool peg_load_counting(const char* name, stream2_container* c, void* cpu, uint64_t cpu_size, void* gpu,
                       uint64_t gpu_size)
{
    return peg_header_fixup(cpu, cpu_size, gpu, gpu_size, true, name) &&
           counting_load(name, c, cpu, cpu_size, gpu, gpu_size);
}

constexpr uint8_t MESH_PRIM = 19;
constexpr uint8_t PEG_PRIM = ASSET_PRIM_TYPE_PEG;

struct prim_seen {
    std::string name;
    uint8_t type;
    uint8_t group;
    bool enabled;
    bool operator==(const prim_seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const prim_seen& p)
{
    return out << p.name << " type " << int{p.type} << " group " << int{p.group} << (p.enabled ? "" : " (not loaded)");
}

std::vector<prim_seen> prims_of(const stream2_container* c)
{
    std::vector<prim_seen> seen;
    for (int32_t i = 0; i < c->prim_count; ++i) {
        const stream2_prim* const p = stream2_container_prim(c, i);
        seen.push_back({p->name, p->prim_type, p->group, stream2_container_prim_enabled(c, i)});
    }
    std::sort(seen.begin(), seen.end(), [](const prim_seen& a, const prim_seen& b) { return a.name < b.name; });
    return seen;
}

class asset_assembler_test : public stream2_fixture {
protected:
    void SetUp() override
    {
        stream2_fixture::SetUp();
        resident_bitmaps_reset();
        stream2_prim_type_desc mesh;
        mesh.id = MESH_PRIM;
        mesh.name = "Static Mesh";
        mesh.cpu_extension[0] = ".cmesh_pc";
        mesh.load = counting_load;
        mesh.unload = counting_unload;
        ASSERT_TRUE(stream2_prim_type_register(&mesh, &permanent));
        stream2_prim_type_desc peg;
        peg.id = PEG_PRIM;
        peg.name = "Peg";
        peg.cpu_extension[0] = ".cpeg_pc";
        peg.gpu_extension[0] = ".gpeg_pc";
        peg.cpu_extension[1] = ".cvbm_pc";
        peg.gpu_extension[1] = ".gvbm_pc";
        peg.load = peg_load_counting;
        peg.unload = counting_unload;
        peg.cpu_alignment = 16;
        peg.gpu_alignment = 16;
        peg.flags = STREAM2_PTYPE_GPU_BLOCK;
        ASSERT_TRUE(stream2_prim_type_register(&peg, &permanent));

        work_block.resize(4u << 20);
        work.init(work_block.data(), work_block.size(), "work", 16, 0);
        output_block.resize(1u << 20);
        output.init(output_block.data(), output_block.size(), "peg output", 16, 0);

        // The mesh lists its textures, two of them names that would leave
        // the content folder.
        write_file("car.cmesh_pc", vfh_write({"wheel.tga", "body.cvbm_pc", "../escape.tga", "/abs.cvbm_pc"}, {1, 2}));
        write_peg("car.cpeg_pc", "car_paint.tga");
        write_peg("wheel.cvbm_pc", "wheel.tga");
        write_peg("body.cvbm_pc", "body.tga");
    }
    void TearDown() override
    {
        resident_bitmaps_reset();
        stream2_fixture::TearDown();
    }

    // A peg of one 4x4 bitmap, in the two-file form.
    void write_peg(const std::string& cpu, const std::string& bitmap)
    {
        std::vector<peg_group_desc> groups(1);
        groups[0].name = bitmap;
        peg_frame_desc frame;
        frame.width = 4;
        frame.height = 4;
        frame.pixels.assign(64, 0x7F);
        groups[0].frames.push_back(frame);
        peg_memory memory = peg_memory_header(groups);
        std::string gpu = cpu;
        gpu[gpu.size() - 7] = 'g';  // .cpeg_pc -> .gpeg_pc, .cvbm_pc -> .gvbm_pc
        ASSERT_TRUE(peg_write(cpu.c_str(), gpu.c_str(), memory.header()));
    }

    asset_assembly_params assembly(bool assembling = false, bool assembled = false)
    {
        asset_assembly_params p;
        p.name = "car_asm";
        p.work = &work;
        p.records = &records;
        p.assembling = assembling;
        p.assembled = assembled;
        p.must_exist = true;
        p.peg_output = &output;
        return p;
    }

    static asset_file_params mesh_file(int32_t package = -1)
    {
        asset_file_params f;
        f.path = "car.cmesh_pc";
        f.prim_type = MESH_PRIM;
        f.description = "car";
        f.companion_peg = true;
        f.texture_list = true;
        f.package = package;
        return f;
    }

    std::vector<uint8_t> work_block;
    std::vector<uint8_t> output_block;
    mempool work;
    mempool output;
};

TEST_F(asset_assembler_test, normal_mode_puts_the_file_its_peg_and_its_textures_in_the_container)
{
    // "body" is in an always-loaded peg.
    peg_memory resident = peg_memory_header({peg_group_desc{"body.tga", 0, {peg_frame_desc{}}}});
    preload_names_add_listing(resident.header());

    const uint64_t before = work.used_bytes();
    ASSERT_TRUE(asset_assembler_begin(assembly()));
    asset_container_params c;
    c.name = "car";
    c.type = TEST_CONTAINER;
    c.default_package = 5;
    c.expected_prims = 16;
    ASSERT_TRUE(asset_assembler_container_begin(c));
    EXPECT_EQ(asset_assembler_add_file(mesh_file(300)), nullptr);  // refused before anything is added
    ASSERT_NE(asset_assembler_add_file(mesh_file()), nullptr);
    stream2_container* const container = asset_assembler_open_container(asset_open_params{});
    ASSERT_NE(container, nullptr);
    const std::vector<prim_seen> expected = {
        {"body.cvbm_pc", PEG_PRIM, 5, false},  // always loaded: listed, never loaded
        {"car.cmesh_pc", MESH_PRIM, 5, true},
        {"car.cpeg_pc", PEG_PRIM, 5, true},
        {"wheel.cvbm_pc", PEG_PRIM, 5, true},
    };
    EXPECT_EQ(prims_of(container), expected);

    // Package -1 with no default is package 0.
    c.name = "car2";
    c.default_package = -1;
    ASSERT_TRUE(asset_assembler_container_begin(c));
    asset_file_params plain;
    plain.path = "car.cmesh_pc";
    plain.prim_type = MESH_PRIM;
    ASSERT_NE(asset_assembler_add_file(plain), nullptr);
    stream2_container* const second = asset_assembler_open_container(asset_open_params{});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(prims_of(second), (std::vector<prim_seen>{{"car.cmesh_pc", MESH_PRIM, 0, true}}));

    asset_end_params end;
    EXPECT_TRUE(asset_assembler_end(&end));
    EXPECT_EQ(work.used_bytes(), before);
}

TEST_F(asset_assembler_test, assembling_writes_a_preload_peg_beside_the_assembly_and_loads_it)
{
    const uint64_t before = work.used_bytes();
    ASSERT_TRUE(asset_assembler_begin(assembly(true)));
    asset_container_params c;
    c.name = "car";
    c.type = TEST_CONTAINER;
    c.preload = true;
    ASSERT_TRUE(asset_assembler_container_begin(c));
    ASSERT_NE(asset_assembler_add_file(mesh_file()), nullptr);
    stream2_container* const container = asset_assembler_open_container(asset_open_params{});
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(prims_of(container), (std::vector<prim_seen>{{"car.cmesh_pc", MESH_PRIM, 0, true}}));

    asset_end_params end;
    end.put_into_container = true;
    end.mark_resident = true;
    end.container_type = TEST_CONTAINER;
    end.peg_prim_type = PEG_PRIM;
    ASSERT_TRUE(asset_assembler_end(&end)) << asset_assembler_messages();
    EXPECT_TRUE(std::filesystem::exists(root / "car_asm.cpeg_pc"));
    EXPECT_TRUE(std::filesystem::exists(root / "car_asm.gpeg_pc"));
    ASSERT_NE(end.container, nullptr);
    EXPECT_EQ(stream2_container_get_status(end.container), STREAM2_STATUS_LOADED);
    EXPECT_EQ(std::count(g_prim_log.order.begin(), g_prim_log.order.end(), "car_asm.cpeg_pc"), 1);
    // The three bitmaps are one peg now, and resident.
    peg_header* const written = peg_file_load("car_asm.cpeg_pc", &temp);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->group_count, 3);
    for (const char* name : {"wheel", "body", "car_paint"}) {
        EXPECT_TRUE(resident_bitmap_contains(name)) << name;
    }
    EXPECT_EQ(work.used_bytes(), before);
}

TEST_F(asset_assembler_test, assembled_mode_finds_files_in_the_prepared_container)
{
    stream2_write_container prepared;
    prepared.name = "car";
    prepared.type = "test container";
    stream2_write_prim mesh;
    mesh.name = "car.cmesh_pc";
    mesh.prim_type = "Static Mesh";
    mesh.cpu_size = std::filesystem::file_size(root / "car.cmesh_pc");
    prepared.prims.push_back(mesh);
    write_definitions("car_asm.asm_pc", {prepared});

    ASSERT_TRUE(asset_assembler_begin(assembly(false, true)));
    asset_container_params c;
    c.name = "car";
    ASSERT_TRUE(asset_assembler_container_begin(c));
    stream2_prim* const prim = asset_assembler_add_file(mesh_file());
    ASSERT_NE(prim, nullptr);
    EXPECT_STREQ(prim->name, "car.cmesh_pc");
    stream2_container* const container = asset_assembler_open_container(asset_open_params{});
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->prim_count, 1);  // nothing was added
    c.name = "missing";
    EXPECT_FALSE(asset_assembler_container_begin(c));
    asset_end_params end;
    EXPECT_TRUE(asset_assembler_end(&end));
}

TEST_F(asset_assembler_test, end_gives_the_work_allocator_back_after_a_failed_begin)
{
    const uint64_t before = work.used_bytes();
    asset_assembly_params p = assembly(true);
    p.peg_output = nullptr;
    EXPECT_FALSE(asset_assembler_begin(p));
    asset_end_params end;
    asset_assembler_end(&end);
    EXPECT_EQ(work.used_bytes(), before);

    // A name that does not fit is refused, never cut.
    const std::string long_name(70, 'n');
    p = assembly();
    p.name = long_name.c_str();
    EXPECT_FALSE(asset_assembler_begin(p));
    asset_assembler_end(&end);
    EXPECT_EQ(work.used_bytes(), before);
}

}  // namespace
