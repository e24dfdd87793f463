#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "stream2_test_support.h"
#include "support/debug_capture.h"

namespace {

class stream2_asm_test : public stream2_fixture {};

stream2_write_prim prim(const std::string& name, const std::string& type, uint64_t cpu, uint64_t gpu = 0,
                        uint8_t flags = 0)
{
    stream2_write_prim p;
    p.name = name;
    p.prim_type = type;
    p.allocator = "test allocator";
    p.cpu_size = cpu;
    p.gpu_size = gpu;
    p.flags = flags;
    return p;
}

stream2_write_container container(const std::string& name, std::vector<stream2_write_prim> prims, bool packed = false)
{
    stream2_write_container c;
    c.name = name;
    c.type = "test container";
    c.packed = packed;
    c.prims = std::move(prims);
    return c;
}

TEST_F(stream2_asm_test, packed_and_loose_give_the_load_functions_the_same_bytes)
{
    const std::vector<uint8_t> one = pattern_bytes(100, 1);
    const std::vector<uint8_t> two_cpu = pattern_bytes(64, 2);
    const std::vector<uint8_t> two_gpu = pattern_bytes(256, 3);
    write_file("l1.bin", one);
    write_file("l2.ctest", two_cpu);
    write_file("l2.gtest", two_gpu);

    stream2_write_container loose =
        container("loose_c", {prim("l1.bin", "test prim", 100), prim("l2.ctest", "test pair", 64, 256, 0x04)});
    // The record of p1 states a stale size: the packed-size table holds the
    // stored one, which the load must use.
    stream2_write_container packed =
        container("packed_c", {prim("p1.bin", "test prim", 7), prim("p2.ctest", "test pair", 64, 256, 0x04)}, true);
    packed.prims[0].cpu_data = one;
    packed.prims[1].cpu_data = two_cpu;
    packed.prims[1].gpu_data = two_gpu;
    packed.user_data = {1, 2, 3};
    write_definitions("defs.asm_pc", {loose, packed});

    ASSERT_TRUE(load_definition("defs.asm_pc"));
    stream2_container* const l = stream2_container_find("loose_c");
    stream2_container* const p = stream2_container_find("packed_c");
    ASSERT_NE(l, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->flags & STREAM2_PACKED, 0);
    EXPECT_NE(p->flags & STREAM2_HAS_OVERRIDES, 0);
    EXPECT_EQ(p->override_count, 1);
    ASSERT_EQ(p->user_data_size, 3u);
    EXPECT_EQ(static_cast<const uint8_t*>(p->user_data)[2], 3);

    ASSERT_TRUE(stream2_container_request(l));
    ASSERT_TRUE(stream2_container_request(p));
    settle();
    ASSERT_EQ(stream2_container_get_status(l), STREAM2_STATUS_LOADED);
    ASSERT_EQ(stream2_container_get_status(p), STREAM2_STATUS_LOADED);
    EXPECT_EQ(g_prim_log.cpu["loose_c/l1.bin"], one);
    EXPECT_EQ(g_prim_log.cpu["packed_c/p1.bin"], one);
    EXPECT_EQ(g_prim_log.cpu["loose_c/l2.ctest"], two_cpu);
    EXPECT_EQ(g_prim_log.cpu["packed_c/p2.ctest"], two_cpu);
    EXPECT_EQ(g_prim_log.gpu["loose_c/l2.ctest"], two_gpu);
    EXPECT_EQ(g_prim_log.gpu["packed_c/p2.ctest"], two_gpu);

    // Once unloaded the prim has its own (recorded) size back.
    stream2_container_release(p);
    stream2_container_release(l);
    settle();
    EXPECT_EQ(stream2_container_find_prim(p, "p1.bin")->cpu_size, 7u);
    EXPECT_EQ(allocator.outstanding, 0);
    EXPECT_EQ(stream2_prim_free_slots(), STREAM2_PRIM_SLOT_COUNT);
}

TEST_F(stream2_asm_test, packed_containers_load_with_names_of_any_kept_length)
{
    // The packed data's file name is the container name and ".str2_pc": a
    // name of the longest length a definition keeps must still fit.
    const size_t lengths[] = {54, 55, 56, STREAM2_ASM_NAME_MAX};
    std::vector<stream2_write_container> packed;
    for (const size_t length : lengths) {
        std::string name = "n" + std::to_string(length) + "_";
        name.append(length - name.size(), 'x');
        stream2_write_container c =
            container(name, {prim("p" + std::to_string(length) + ".bin", "test prim", 40)}, true);
        c.prims[0].cpu_data = pattern_bytes(40, static_cast<uint8_t>(length));
        packed.push_back(c);
    }
    write_definitions("long_names.asm_pc", packed);
    ASSERT_TRUE(load_definition("long_names.asm_pc"));
    for (const stream2_write_container& c : packed) {
        SCOPED_TRACE(c.name.size());
        stream2_container* const found = stream2_container_find(c.name.c_str());
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(stream2_container_request(found));
        settle();
        ASSERT_EQ(stream2_container_get_status(found), STREAM2_STATUS_LOADED);
        EXPECT_EQ(g_prim_log.cpu[c.name + "/" + c.prims[0].name], c.prims[0].cpu_data);
        stream2_container_release(found);
        settle();
    }
    EXPECT_TRUE(g_stream2_errors.empty());
    EXPECT_EQ(allocator.outstanding, 0);
}

TEST_F(stream2_asm_test, keep_overrides_leaves_a_live_container_alone)
{
    // The record states 7 bytes; the stored data (the packed-size table)
    // first holds 100, then 50.
    stream2_write_container packed = container("kept_c", {prim("k1.bin", "test prim", 7)}, true);
    packed.prims[0].cpu_data = pattern_bytes(100, 1);
    write_definitions("k.asm_pc", {packed});
    ASSERT_TRUE(load_definition("k.asm_pc"));
    stream2_container* const c = stream2_container_find("kept_c");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->override_count, 1);
    ASSERT_EQ(c->overrides[0].cpu_size, 100u);

    packed.prims[0].cpu_data = pattern_bytes(50, 1);
    write_definitions("k.asm_pc", {packed});
    stream2_definition_source source;
    source.path = "k.asm_pc";
    source.record_allocator = &records;
    source.temp_allocator = &temp;
    source.required = 1;
    source.keep_overrides = 1;
    ASSERT_TRUE(stream2_container_load_definition(&source));
    ASSERT_EQ(c->override_count, 1);
    EXPECT_EQ(c->overrides[0].cpu_size, 100u);

    source.keep_overrides = 0;
    ASSERT_TRUE(stream2_container_load_definition(&source));
    ASSERT_EQ(c->override_count, 1);
    EXPECT_EQ(c->overrides[0].cpu_size, 50u);
}

TEST_F(stream2_asm_test, packed_size_that_cannot_be_applied_fails_instead_of_overrunning)
{
    // The table says 100 bytes, the record 7. With every shared slot taken
    // the prim is placed with its own 7 bytes: reading 100 there would run
    // over the allocation.
    stream2_write_container packed = container("tight_c", {prim("t1.bin", "test prim", 7)}, true);
    packed.prims[0].cpu_data = pattern_bytes(100, 1);
    write_definitions("t.asm_pc", {packed});
    ASSERT_TRUE(load_definition("t.asm_pc"));
    stream2_container* const c = stream2_container_find("tight_c");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->override_count, 1);

    std::vector<stream2_prim> holders(STREAM2_PRIM_SLOT_COUNT);
    for (stream2_prim& h : holders) {
        h.slot = STREAM2_PRIM_SLOT_NONE;
        stream2_prim_use_slot(&h, 1, 0);
    }
    ASSERT_EQ(stream2_prim_free_slots(), 0u);
    ASSERT_TRUE(stream2_container_request(c));
    {
        debug_error_capture capture;
        settle();
        EXPECT_TRUE(capture.refused_once("tight_c", "stored size of prim t1.bin could not be placed"));
    }
    EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_FAILED);
    EXPECT_EQ(g_prim_log.loads, 0);
    stream2_container_release(c);
    settle();
    for (stream2_prim& h : holders) {
        stream2_prim_return_slot(&h);
    }

    // With a slot free the same container loads the stored bytes.
    ASSERT_TRUE(stream2_container_request(c));
    settle();
    ASSERT_EQ(stream2_container_get_status(c), STREAM2_STATUS_LOADED);
    EXPECT_EQ(g_prim_log.cpu["tight_c/t1.bin"], pattern_bytes(100, 1));
    stream2_container_release(c);
    settle();
    EXPECT_EQ(allocator.outstanding, 0);
}

TEST_F(stream2_asm_test, packed_data_shorter_than_its_record_fails_the_load)
{
    stream2_write_container packed = container("short_c", {prim("s1.bin", "test prim", 10)}, true);
    packed.prims[0].cpu_data = pattern_bytes(10, 1);
    write_definitions("short.asm_pc", {packed});
    ASSERT_TRUE(load_definition("short.asm_pc"));
    // The packed file loses its tail after the definition was read.
    std::filesystem::resize_file(root / "short_c.str2_pc", 8);
    stream2_container* const c = stream2_container_find("short_c");
    ASSERT_TRUE(stream2_container_request(c));
    debug_error_capture capture;
    settle();
    EXPECT_TRUE(capture.refused_once("short_c", "packed data lies past the end of short_c.str2_pc"));
    ASSERT_EQ(g_stream2_errors.size(), 1u) << "the error hook hears it too";
    EXPECT_EQ(g_stream2_errors[0], capture.lines.substr(0, capture.lines.size() - 1));
    EXPECT_EQ(stream2_container_get_status(c), STREAM2_STATUS_FAILED);
    EXPECT_EQ(g_prim_log.loads, 0);
}

TEST_F(stream2_asm_test, verify_mode_detects_a_changed_prim)
{
    write_file("v1.bin", pattern_bytes(10, 1));
    write_file("v2.bin", pattern_bytes(20, 2));
    const stream2_write_container original =
        container("verified", {prim("v1.bin", "test prim", 10), prim("v2.bin", "test prim", 20)});
    write_definitions("v.asm_pc", {original});
    ASSERT_TRUE(load_definition("v.asm_pc"));
    EXPECT_TRUE(load_definition("v.asm_pc", true));

    struct change {
        const char* name;
        void (*apply)(stream2_write_container*);
        const char* refusal;
    };
    const change changes[] = {
        {"renamed prim", [](stream2_write_container* c) { c->prims[1].name = "v3.bin"; },
         "prim 1 of container verified differs (v2.bin defined, v3.bin read)"},
        {"other prim type", [](stream2_write_container* c) { c->prims[0].prim_type = "test pair"; },
         "prim 0 of container verified differs"},
        {"other allocator", [](stream2_write_container* c) { c->prims[0].allocator = "other allocator"; },
         "prim 0 of container verified differs"},
        {"other group", [](stream2_write_container* c) { c->prims[0].group = 4; }, "prim 0 of container verified"},
        {"one prim less", [](stream2_write_container* c) { c->prims.pop_back(); },
         "container verified differs in its type or prim count"},
        {"unknown container", [](stream2_write_container* c) { c->name = "never_defined"; },
         "container never_defined is not defined"},
    };
    for (const change& ch : changes) {
        SCOPED_TRACE(ch.name);
        stream2_write_container changed = original;
        ch.apply(&changed);
        write_definitions("v.asm_pc", {changed});
        debug_error_capture capture;
        EXPECT_FALSE(load_definition("v.asm_pc", true));
        EXPECT_TRUE(capture.refused_once("v.asm_pc", ch.refusal));
    }
    // A name differing only in case still matches.
    stream2_write_container upper = original;
    upper.prims[0].name = "V1.BIN";
    write_definitions("v.asm_pc", {upper});
    EXPECT_TRUE(load_definition("v.asm_pc", true));
}

TEST_F(stream2_asm_test, unknown_names_stop_the_file_with_the_exact_message)
{
    struct unknown {
        const char* what;
        void (*apply)(stream2_write_container*);
        const char* message;
    };
    const unknown cases[] = {
        {"prim type", [](stream2_write_container* c) { c->prims[0].prim_type = "Renamed Prim"; },
         "Encountered an unrecognized prim type (Renamed Prim) in prepackaged streaming data (u.asm_pc). If you see "
         "this it means someone probably renamed a stream primitive type without recrunching data.\n"},
        {"allocator", [](stream2_write_container* c) { c->prims[0].allocator = "Renamed Allocator"; },
         "Encountered an unrecognized streaming allocator (Renamed Allocator) in prepackaged streaming data "
         "(u.asm_pc). If you see this it means someone probably renamed a stream allocator without recrunching "
         "data.\n"},
        {"container type", [](stream2_write_container* c) { c->type = "Renamed Container"; },
         "Encountered an unrecognized container type (Renamed Container) in prepackaged streaming data (u.asm_pc). If "
         "you see this it means someone probably renamed a stream container type without recrunching data.\n"},
    };
    write_file("u1.bin", pattern_bytes(10, 1));
    for (const unknown& u : cases) {
        SCOPED_TRACE(u.what);
        g_stream2_errors.clear();
        stream2_write_container c = container(std::string("u_") + u.what, {prim("u1.bin", "test prim", 10)});
        u.apply(&c);
        write_definitions("u.asm_pc", {c});
        EXPECT_FALSE(load_definition("u.asm_pc"));
        ASSERT_EQ(g_stream2_errors.size(), 1u);
        EXPECT_EQ(g_stream2_errors[0], u.message);
        EXPECT_EQ(stream2_container_find(c.name.c_str()), nullptr);
    }
}

TEST_F(stream2_asm_test, names_that_leave_the_content_are_refused)
{
    write_file("fine.bin", pattern_bytes(10, 1));
    struct bad {
        const char* what;
        void (*apply)(stream2_write_container*);
        const char* refusal;
    };
    const bad cases[] = {
        {"parent prim", [](stream2_write_container* c) { c->prims[1].name = "../outside.bin"; },
         "prim ../outside.bin of container bad0 leaves the content"},
        {"absolute prim", [](stream2_write_container* c) { c->prims[1].name = "/etc/passwd"; },
         "prim /etc/passwd of container bad1 leaves the content"},
        {"parent owner", [](stream2_write_container* c) { c->owner = "../../owner.asm_pc"; },
         "container bad2: owner file ../../owner.asm_pc leaves the content"},
        {"packed container",
         [](stream2_write_container* c) {
             c->name = "../escape";
             c->packed = true;
         },
         "packed container ../escape leaves the content"},
    };
    int n = 0;
    for (const bad& b : cases) {
        SCOPED_TRACE(b.what);
        stream2_write_container c =
            container("bad" + std::to_string(n++), {prim("fine.bin", "test prim", 10), prim("x.bin", "test prim", 1)});
        b.apply(&c);
        write_definitions("bad.asm_pc", {c});
        debug_error_capture capture;
        EXPECT_FALSE(load_definition("bad.asm_pc"));
        EXPECT_TRUE(capture.refused_once("bad.asm_pc", b.refusal));
        EXPECT_EQ(stream2_container_find(c.name.c_str()), nullptr);
    }
    // The container before the bad record stays defined.
    stream2_write_container good = container("good", {prim("fine.bin", "test prim", 10)});
    stream2_write_container worse = container("worse", {prim("../fine.bin", "test prim", 10)});
    write_definitions("mixed.asm_pc", {good, worse});
    EXPECT_FALSE(load_definition("mixed.asm_pc"));
    EXPECT_NE(stream2_container_find("good"), nullptr);
    EXPECT_EQ(stream2_container_find("worse"), nullptr);
}

TEST_F(stream2_asm_test, malformed_files_fail_cleanly)
{
    write_file("m1.bin", pattern_bytes(10, 1));
    stream2_write_output out;
    std::string error;
    stream2_write_container c = container("whole", {prim("m1.bin", "test prim", 10)}, true);
    c.prims[0].cpu_data = pattern_bytes(10, 1);
    c.user_data = {9, 9};
    ASSERT_TRUE(stream2_write_asm({c}, &out, &error)) << error;
    const std::vector<uint8_t>& bytes = out.asm_bytes;
    // Every proper prefix stops inside some field.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        write_file("cut.asm_pc", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        debug_error_capture capture;
        EXPECT_FALSE(load_definition("cut.asm_pc"));
        EXPECT_TRUE(capture.refused_once("cut.asm_pc", "file ends inside"));
    }
    EXPECT_EQ(stream2_container_find("whole"), nullptr);

    // Hand-made images: a name table of 256 names, user data of 1,025 bytes.
    std::vector<uint8_t> table(bytes.begin(), bytes.begin() + 8);
    table.insert(table.end(), {0x00, 0x01, 0x00, 0x00});
    write_file("table.asm_pc", table);
    debug_error_capture capture;
    EXPECT_FALSE(load_definition("table.asm_pc"));
    EXPECT_TRUE(capture.refused_once("table.asm_pc", "name table of 256 names (255 at most)"));
    capture.lines.clear();
    std::vector<uint8_t> large = bytes;
    // The user data size sits after name, type, flags, count, offset, owner.
    const size_t user_size_at = 8 + 4 + 2 + std::strlen("test allocator") + 1 + 4 + 2 + std::strlen("test prim") + 1 +
                                4 + 2 + std::strlen("test container") + 1 + 2 + std::strlen("whole") + 1 + 2 + 2 + 8 +
                                2;
    ASSERT_EQ(large[user_size_at], 2);
    large[user_size_at] = 0x01;
    large[user_size_at + 1] = 0x04;
    write_file("large.asm_pc", large);
    EXPECT_FALSE(load_definition("large.asm_pc"));
    EXPECT_TRUE(capture.refused_once("large.asm_pc", "container whole: 1025 bytes of user data (1024 at most)"));
    capture.lines.clear();

    // A file opened in the other byte order reads its table counts swapped.
    write_file("whole.asm_pc", bytes);
    cfile_handle* const swapped = cfile_open("whole.asm_pc", "rb", 2);
    ASSERT_NE(swapped, nullptr);
    stream2_definition_source other_order;
    other_order.file = swapped;
    other_order.path = "whole.asm_pc";
    other_order.record_allocator = &records;
    other_order.temp_allocator = &temp;
    EXPECT_FALSE(stream2_container_load_definition(&other_order));
    cfile_close(swapped);
    EXPECT_TRUE(capture.refused_once("whole.asm_pc", "name table of 16777216 names (255 at most)"));
    capture.lines.clear();

    // A missing file fails only when it is required.
    stream2_definition_source source;
    source.path = "missing.asm_pc";
    source.record_allocator = &records;
    source.temp_allocator = &temp;
    EXPECT_TRUE(stream2_container_load_definition(&source));
    EXPECT_TRUE(capture.lines.empty()) << capture.lines;
    source.required = 1;
    EXPECT_FALSE(stream2_container_load_definition(&source));
    EXPECT_TRUE(capture.refused_once("missing.asm_pc", "cannot be opened"));
}

TEST_F(stream2_asm_test, owner_file_fills_its_stubs_and_takes_them_back)
{
    const std::vector<uint8_t> data = pattern_bytes(300, 5);
    write_file("z1.bin", data);
    stream2_write_container zone = container("z1", {prim("z1.bin", "test prim", 300)});
    zone.type = "test zone";
    write_definitions("zones.asm_pc", {zone});

    ASSERT_TRUE(load_definition("zones.asm_pc", false, true));
    stream2_container* const z = stream2_container_find("z1");
    ASSERT_NE(z, nullptr);
    EXPECT_NE(z->flags & STREAM2_STUB, 0);
    EXPECT_EQ(z->prim_count, 0);
    ASSERT_STREQ(z->owner_name, "zones.asm_pc");

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(stream2_container_request(z));
        stream2_container* const owner = stream2_container_find("zones.asm_pc");
        ASSERT_NE(owner, nullptr);
        EXPECT_NE(owner->flags & STREAM2_TEMPORARY, 0);
        settle();
        ASSERT_EQ(stream2_container_get_status(z), STREAM2_STATUS_LOADED);
        EXPECT_EQ(z->flags & STREAM2_STUB, 0);
        EXPECT_EQ(z->prim_count, 1);
        EXPECT_EQ(g_prim_log.cpu["z1/z1.bin"], data);
        EXPECT_EQ(stream2_container_get_status(owner), STREAM2_STATUS_LOADED);
        EXPECT_EQ(stream2_prim_refs(stream2_container_prim(z, 0)), 1);

        stream2_container_release(z);
        settle();
        EXPECT_EQ(stream2_container_get_status(z), STREAM2_STATUS_NOT_LOADED);
        EXPECT_NE(z->flags & STREAM2_STUB, 0);
        EXPECT_EQ(z->prim_count, 0);
        EXPECT_EQ(stream2_container_find("zones.asm_pc"), nullptr);  // temporary: destroyed
        EXPECT_EQ(allocator.outstanding, 0);
        EXPECT_EQ(buffer_allocator.outstanding, 0);
    }
    EXPECT_EQ(g_prim_log.loads, 2);
    EXPECT_EQ(g_prim_log.unloads, 2);
}

TEST_F(stream2_asm_test, stub_whose_owner_file_is_missing_fails)
{
    stream2_write_container zone = container("lost", {prim("lost.bin", "test prim", 4)});
    zone.type = "test zone";
    zone.owner = "nowhere.asm_pc";
    write_definitions("stubs.asm_pc", {zone});
    ASSERT_TRUE(load_definition("stubs.asm_pc", false, true));
    stream2_container* const z = stream2_container_find("lost");
    ASSERT_NE(z, nullptr);
    ASSERT_TRUE(stream2_container_request(z));
    debug_error_capture capture;
    settle();
    EXPECT_EQ(stream2_container_get_status(z), STREAM2_STATUS_FAILED);
    EXPECT_NE(capture.lines.find("Refused lost: no definition: its owner file nowhere.asm_pc did not define it"),
              std::string::npos)
        << capture.lines;
}

}  // namespace

namespace {

// The smallest definition file, written byte by byte from the format: one
// allocator, one prim type, one container type, one loose container of two
// prims (the second with a gpu file).
std::vector<uint8_t> golden_image()
{
    std::vector<uint8_t> b;
    auto u8 = [&b](uint64_t v) { b.push_back(static_cast<uint8_t>(v)); };
    auto u16 = [&](uint64_t v) {
        u8(v);
        u8(v >> 8);
    };
    auto u32 = [&](uint64_t v) {
        u16(v);
        u16(v >> 16);
    };
    auto u64 = [&](uint64_t v) {
        u32(v);
        u32(v >> 32);
    };
    auto str = [&](const char* s) {
        u16(std::strlen(s));
        b.insert(b.end(), s, s + std::strlen(s));
    };
    u32(STREAM2_ASM_SIGNATURE);
    u16(11);
    u16(1);
    u32(1);
    str("test allocator");
    u8(1);
    u32(1);
    str("test pair");
    u8(1);
    u32(1);
    str("test container");
    u8(1);
    str("gold");  // container
    u8(1);        // type
    u16(0);       // flags
    u16(2);       // prims
    u64(0);       // packed offset
    str("");      // owner
    u64(1);       // user data
    u8(0x5A);
    u64(0);  // packed size
    u64(100);
    u64(0);
    u64(64);
    u64(256);
    str("g1.ctest");
    u8(1);
    u8(1);
    u8(0);
    u8(0);
    u64(100);
    u64(0);
    u8(255);
    str("g2.ctest");
    u8(1);
    u8(1);
    u8(0x04);
    u8(0);
    u64(64);
    u64(256);
    u8(255);
    return b;
}

TEST_F(stream2_asm_test, writer_and_reader_match_the_golden_image)
{
    stream2_write_container gold =
        container("gold", {prim("g1.ctest", "test pair", 100), prim("g2.ctest", "test pair", 64, 256, 0x04)});
    gold.user_data = {0x5A};
    stream2_write_output out;
    std::string error;
    ASSERT_TRUE(stream2_write_asm({gold}, &out, &error)) << error;
    EXPECT_EQ(out.asm_bytes, golden_image());
    EXPECT_TRUE(out.packed_files.empty());

    write_file("g1.ctest", pattern_bytes(100, 1));
    write_file("g2.ctest", pattern_bytes(64, 2));
    write_file("g2.gtest", pattern_bytes(256, 3));
    write_file("gold.asm_pc", golden_image());
    ASSERT_TRUE(load_definition("gold.asm_pc"));
    stream2_container* const c = stream2_container_find("gold");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->prim_count, 2);
    EXPECT_EQ(stream2_container_prim(c, 0)->flags & STREAM2_PRIM_HAS_GPU, 0);
    EXPECT_EQ(stream2_container_prim(c, 1)->gpu_size, 256u);
    ASSERT_TRUE(stream2_container_request(c));
    settle();
    ASSERT_EQ(stream2_container_get_status(c), STREAM2_STATUS_LOADED);
    EXPECT_EQ(g_prim_log.cpu["gold/g1.ctest"], pattern_bytes(100, 1));
    EXPECT_EQ(g_prim_log.gpu["gold/g2.ctest"], pattern_bytes(256, 3));
}

TEST_F(stream2_asm_test, packed_data_reads_from_an_uncompressed_packfile_only)
{
    restart_with_packfiles();
    const std::vector<uint8_t> one = pattern_bytes(3000, 4);
    stream2_write_container plain = container("in_archive", {prim("ia.bin", "test prim", 3000)}, true);
    plain.prims[0].cpu_data = one;
    stream2_write_container squeezed = plain;
    squeezed.name = "in_compressed_archive";
    squeezed.prims[0].name = "ica.bin";
    stream2_write_output out;
    std::string error;
    ASSERT_TRUE(stream2_write_asm({plain, squeezed}, &out, &error)) << error;
    ASSERT_EQ(out.packed_files.size(), 2u);
    write_file("defs.asm_pc", out.asm_bytes);
    std::vector<uint8_t> image;
    ASSERT_TRUE(packfile_write({{out.packed_files[0].first, out.packed_files[0].second}}, {}, &image, &error));
    write_file("plain.qpf_pc", image);
    packfile_write_options compressed;
    compressed.compressed = true;
    ASSERT_TRUE(packfile_write({{out.packed_files[1].first, out.packed_files[1].second}}, compressed, &image, &error));
    write_file("comp.qpf_pc", image);
    ASSERT_TRUE(packfile_mount("plain.qpf_pc"));
    ASSERT_TRUE(packfile_mount("comp.qpf_pc"));

    ASSERT_TRUE(load_definition("defs.asm_pc"));
    stream2_container* const a = stream2_container_find("in_archive");
    stream2_container* const b = stream2_container_find("in_compressed_archive");
    ASSERT_TRUE(stream2_container_request(a));
    ASSERT_TRUE(stream2_container_request(b));
    debug_error_capture capture;
    settle();
    // The file layer refuses the stream it cannot seek into; the queue says
    // which container that failed.
    EXPECT_NE(capture.lines.find("Refused in_compressed_archive.str2_pc: compressed stream"), std::string::npos)
        << capture.lines;
    EXPECT_NE(capture.lines.find("Refused in_compressed_archive: read of in_compressed_archive.str2_pc failed"),
              std::string::npos)
        << capture.lines;
    EXPECT_EQ(stream2_container_get_status(a), STREAM2_STATUS_LOADED);
    EXPECT_EQ(g_prim_log.cpu["in_archive/ia.bin"], one);
    // Inside a compressed archive the reader cannot seek to the data.
    EXPECT_EQ(stream2_container_get_status(b), STREAM2_STATUS_FAILED);
}

}  // namespace
