#include <cstring>
#include <string>

#include "physdata/physdata_write.h"
#include "platform/physics/physics_fixture.h"
#include "support/byte_image.h"

namespace {

TEST(physdata_constraints, template_stream_matches_its_byte_image)
{
    physdata_constraint_template t;
    t.kind = 1;
    t.flags = 3;
    t.params[0] = -1.0f;
    t.params[1] = 2.0f;
    t.params[2] = 0.5f;
    t.threshold = 100.0f;
    t.strength = 0.25f;
    t.pivot_a = {1, 2, 3};
    t.pivot_b = {4, 5, 6};
    // kind, flags, 3 limits, threshold, 4 unused bytes, strength, 2 frames.
    std::vector<float> const words = {-1, 2, 0.5f, 100, 0, 0.25f, 0, 0, 0, 1, 1, 2, 3, 0, 0, 0, 1, 4, 5, 6};
    std::vector<uint8_t> golden(8 + 4 * words.size());
    int32_t const kind = 1;
    uint32_t const flags = 3;
    std::memcpy(golden.data(), &kind, 4);
    std::memcpy(golden.data() + 4, &flags, 4);
    std::memcpy(golden.data() + 8, words.data(), 4 * words.size());
    EXPECT_EQ(physdata_write_constraint_template(t), golden);

    physdata_constraint_template plain;
    EXPECT_EQ(physdata_write_constraint_template(plain).size(), 8u + 56u);
    plain.kind = 2;
    EXPECT_EQ(physdata_write_constraint_template(plain).size(), 8u + 24u + 56u);
}

TEST(physdata_constraints, zone_blocks_carry_headers_counts_and_offsets)
{
    physdata_constraint_template hinge;
    physdata_constraint_template ragdoll;
    ragdoll.kind = 2;
    std::vector<uint8_t> const cntd = physdata_write_cntd({hinge, ragdoll});
    EXPECT_EQ(peek<uint32_t>(cntd, 0), 0x434E5444u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cntd.data()), 4), "DTNC");
    EXPECT_EQ(peek<uint32_t>(cntd, 4), 1u);
    EXPECT_EQ(peek<uint32_t>(cntd, 8), cntd.size());
    EXPECT_EQ(cntd.size() % 16, 0u);
    EXPECT_EQ(peek<uint32_t>(cntd, 12), 2u);
    EXPECT_EQ(peek<uint32_t>(cntd, 28), 1u);  // entry 1
    // Records at 32 (the boundary after the entries) and 32 + 64 rounded up.
    EXPECT_EQ(peek<int32_t>(cntd, 32), 0);
    EXPECT_EQ(peek<int32_t>(cntd, 96), 2);

    std::vector<uint8_t> const cnti = physdata_write_cnti({{0x1111, 0, 1}, {0x2222, 0x3333, 0}});
    EXPECT_EQ(peek<uint32_t>(cnti, 0), 0x434E5449u);
    EXPECT_EQ(cnti.size(), 24u + 48u + 8u);
    EXPECT_EQ(peek<uint64_t>(cnti, 24 + 24 + 8), 0x3333u);
    EXPECT_EQ(peek<uint32_t>(cnti, 24 + 16), 1u);
    EXPECT_EQ(peek<uint32_t>(cnti, 24 + 20), 0xFFFFFFFFu);

    std::vector<uint8_t> const cntl = physdata_write_cntl({{true, {1, 0}}, {false, {}}});
    EXPECT_EQ(peek<uint32_t>(cntl, 0), 0x434E544Cu);
    uint64_t const list0 = peek<uint64_t>(cntl, 24);
    EXPECT_EQ(peek<uint64_t>(cntl, 32), 0xFFFFFFFFu);
    ASSERT_EQ(list0, 40u);
    EXPECT_EQ(peek<uint32_t>(cntl, list0), 2u);
    uint64_t const entries = peek<uint64_t>(cntl, list0 + 8);
    EXPECT_EQ(peek<uint64_t>(cntl, entries), 1u);
    EXPECT_EQ(peek<uint64_t>(cntl, entries + 8), 0u);
    EXPECT_EQ(peek<uint32_t>(cntl, 8), cntl.size());
}

}  // namespace
