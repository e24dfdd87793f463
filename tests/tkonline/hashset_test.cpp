#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tkonline/memory/utilities/dhasher.h"
#include "tkonline/memory/utilities/dhashset.h"
#include "tkonline/memory/utilities/dsinglylinkedlist.h"
#include "tkonline_fixture.h"

using namespace tk::utilities;

namespace {
using IntPair = DHashMapPair<uint64_t, uint64_t>;
using IntSet = DHashSet<IntPair>;
using TextPair = DHashMapPair<DString, uint64_t>;
using TextSet = DHashSet<TextPair>;

int g_asserts = 0;
std::string g_last_expression;
int CountingHandler(const char* expression, const char*, const char*, int, const char*)
{
    ++g_asserts;
    g_last_expression = expression;
    return 0;
}

class tk_hash_set : public tk_arena {
protected:
    void SetUp() override
    {
        tk_arena::SetUp();
        g_asserts = 0;
        tk::core::SetAssertHandler(&CountingHandler);
    }
};
}  // namespace

TEST_F(tk_hash_set, Hashes)
{
    EXPECT_EQ(DHasher::Hash(DString("")), 5381u);
    EXPECT_EQ(DHasher::Hash(DString("a")), 177'670u);
    // Bytes count as signed: 0xFF adds -1.
    EXPECT_EQ(DHasher::Hash(DString("\xff")), 5381u * 33u - 1u);
    EXPECT_EQ(DHasher::Hash(uint64_t{0}), 12'161'962'213'042'174'405ull);
    EXPECT_EQ(DHasher::Hash(DString()), 5381u);
    EXPECT_EQ(g_last_expression, "String.IsValid()");
}

TEST_F(tk_hash_set, BucketCountsForExpectedItems)
{
    const struct {
        uint32_t Expected;
        uint32_t Buckets;
    } rows[] = {{0, 11}, {8, 11}, {9, 31}, {23, 31}, {24, 67}, {417, 557}, {418, 0}};
    for (const auto& row : rows) {
        const IntSet set(row.Expected);
        EXPECT_EQ(set.BucketCount(), row.Buckets) << row.Expected;
        EXPECT_EQ(set.HasStorage(), row.Buckets != 0) << row.Expected;
    }
    IntSet none(418);
    EXPECT_EQ(none.SetImpl(IntPair(1, 1)).Code, -979);
}

TEST_F(tk_hash_set, GrowthFollowsThePrimeTable)
{
    // {buckets at construction, items inserted, buckets after}
    const struct {
        uint32_t Expected;
        uint32_t Items;
        uint32_t Buckets;
    } rows[] = {
        {0, 8, 11}, {0, 9, 67}, {9, 23, 31}, {9, 24, 137}, {24, 51, 277}, {200, 207, 277}, {200, 208, 277},
    };
    for (const auto& row : rows) {
        IntSet set(row.Expected);
        for (uint64_t i = 0; i < row.Items; ++i) {
            ASSERT_EQ(set.SetImpl(IntPair(i * 7919, i)).Code, 0);
        }
        EXPECT_EQ(set.BucketCount(), row.Buckets) << row.Expected << "/" << row.Items;
        EXPECT_EQ(set.Count(), row.Items);
        for (uint64_t i = 0; i < row.Items; ++i) {
            const auto query = set.Find(i * 7919);
            ASSERT_EQ(query.Result, -1) << i;
            EXPECT_EQ(query.Item()->Value, i);
        }
    }
    EXPECT_EQ(g_asserts, 0);
}

TEST_F(tk_hash_set, FullTableKeepsInsertingAndReportsIt)
{
    IntSet set(417);
    for (uint64_t i = 0; i < 420; ++i) {
        ASSERT_EQ(set.SetImpl(IntPair(i, i)).Code, 0);
    }
    EXPECT_EQ(set.BucketCount(), 557u);
    EXPECT_EQ(set.Count(), 420u);
    EXPECT_EQ(g_asserts, 3);  // items 418, 419 and 420
    EXPECT_EQ(g_last_expression, "NewCapacity != 0");
}

TEST_F(tk_hash_set, DuplicatesAndRemoval)
{
    TextSet set(0);
    ASSERT_EQ(set.SetImpl(TextPair(DString("alpha"), 1)).Code, 0);
    ASSERT_EQ(set.SetImpl(TextPair(DString("beta"), 2)).Code, 0);
    EXPECT_EQ(set.SetImpl(TextPair(DString("alpha"), 3)).Code, -985);
    EXPECT_EQ(g_asserts, 1);
    EXPECT_EQ(set.Count(), 2u);
    EXPECT_EQ(set.FindText("alpha").Item()->Value, 1u);
    EXPECT_EQ(set.SetImpl(TextPair(DString(), 4)).Code, -999);

    EXPECT_EQ(set.Remove(DString("alpha")).Code, 0);
    EXPECT_EQ(set.Remove(DString("alpha")).Code, -984);
    EXPECT_EQ(set.FindText("alpha").Result, -2);
    EXPECT_EQ(set.Count(), 1u);
    TextSet empty;
    EXPECT_EQ(empty.Remove(DString("x")).Code, -979);
}

TEST_F(tk_hash_set, IterationVisitsEveryItemOnceBucketByBucket)
{
    IntSet set(0);
    std::set<uint64_t> inserted;
    for (uint64_t i = 0; i < 40; ++i) {
        ASSERT_EQ(set.SetImpl(IntPair(i * 13 + 5, i)).Code, 0);
        inserted.insert(i * 13 + 5);
    }
    std::set<uint64_t> visited;
    uint32_t last_bucket = 0;
    uint32_t steps = 0;
    for (IntSet::Iterator it = set.begin(); it != set.end(); ++it) {
        EXPECT_GE(it.BucketIndex(), last_bucket);
        last_bucket = it.BucketIndex();
        EXPECT_EQ(DHasher::Hash(it->Key) % set.BucketCount(), it.BucketIndex());
        EXPECT_TRUE(visited.insert(it->Key).second) << it->Key;
        ++steps;
    }
    EXPECT_EQ(steps, 40u);
    EXPECT_EQ(visited, inserted);

    const IntSet empty(0);
    EXPECT_TRUE(empty.begin() == empty.end());
}

TEST_F(tk_hash_set, CopyAndMoveKeepEveryPair)
{
    const uint32_t before = FreeBlocks();
    {
        TextSet set(0);
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(set.SetImpl(TextPair(DString(std::to_string(i).c_str()), static_cast<uint64_t>(i))).Code, 0);
        }
        const TextSet copy(set);
        TextSet moved(std::move(set));
        EXPECT_FALSE(set.HasStorage());
        EXPECT_EQ(set.Count(), 0u);
        EXPECT_EQ(copy.Count(), 30u);
        for (int i = 0; i < 30; ++i) {
            const std::string key = std::to_string(i);
            ASSERT_EQ(copy.FindText(key.c_str()).Result, -1);
            EXPECT_EQ(moved.FindText(key.c_str()).Item()->Value, static_cast<uint64_t>(i));
            EXPECT_NE(copy.FindText(key.c_str()).Item()->Key.Data(), moved.FindText(key.c_str()).Item()->Key.Data());
        }
        TextSet built;
        const TextPair pairs[] = {TextPair(DString("a"), 1), TextPair(DString("b"), 2), TextPair(DString("a"), 3)};
        EXPECT_EQ(built.AssignPairs(pairs, 3).Code, -985);
        EXPECT_EQ(built.Count(), 0u);
    }
    EXPECT_EQ(FreeBlocks(), before);
}

// Random inserts and removals against the standard library's set.
TEST_F(tk_hash_set, AgreesWithStandardSet)
{
    std::mt19937_64 random(1234);
    IntSet set(0);
    std::unordered_set<uint64_t> reference;
    for (int op = 0; op < 10000; ++op) {
        const uint64_t key = random() % 300;
        if (random() % 3 != 0) {
            const int32_t expected = reference.insert(key).second ? 0 : -985;
            ASSERT_EQ(set.SetImpl(IntPair(key, key + 1)).Code, expected) << op;
        } else {
            const int32_t expected = reference.erase(key) == 1 ? 0 : -984;
            ASSERT_EQ(set.Remove(key).Code, expected) << op;
        }
        ASSERT_EQ(set.Count(), reference.size());
    }
    uint32_t visited = 0;
    for (const IntPair& pair : set) {
        EXPECT_EQ(reference.count(pair.Key), 1u);
        EXPECT_EQ(pair.Value, pair.Key + 1);
        ++visited;
    }
    EXPECT_EQ(visited, reference.size());
}

TEST_F(tk_hash_set, ListPositions)
{
    using List = DSinglyLinkedList<uint64_t>;
    List list;
    List::Node* node = nullptr;
    ASSERT_EQ(list.InsertEmptyNode(List::NPOS, node).Code, 0);
    EXPECT_EQ(List::NodeOf(list.Head), node);
    node->Element = 1;
    EXPECT_EQ(list.InsertEmptyNode(2, node).Code, -983);
    ASSERT_EQ(list.InsertEmptyNode(0, node).Code, 0);
    node->Element = 0;
    ASSERT_EQ(list.InsertEmptyNode(List::NPOS, node).Code, 0);
    node->Element = 2;
    std::vector<uint64_t> order;
    for (DMemoryHandle at = list.Head; at.IsValid(); at = List::NodeOf(at)->Next) {
        order.push_back(List::NodeOf(at)->Element);
    }
    EXPECT_EQ(order, (std::vector<uint64_t>{0, 1, 2}));

    EXPECT_EQ(list.Remove(3).Code, -983);
    EXPECT_EQ(list.Remove(1).Code, 0);
    EXPECT_EQ(list.Remove(0).Code, 0);
    EXPECT_EQ(list.Remove(0).Code, 0);
    EXPECT_FALSE(list.Head.IsValid());
    EXPECT_EQ(list.NumNode, 0u);
    EXPECT_EQ(list.InsertHandle(DMemoryHandle(), List::NPOS).Code, -999);
}
