#include <gtest/gtest.h>

#include <vector>

#include "tkonline/json/djsontext.h"
#include "tkonline/json/djsonvalue.h"
#include "tkonline_fixture.h"

using namespace tk::utilities;

namespace {
DJSONValue Parse(const char* text)
{
    DJSONValue value = ParseJSON(text, true);
    EXPECT_TRUE(value.IsValid()) << text;
    return value;
}
}  // namespace

TEST_F(tk_arena, JsonKindsFromConstruction)
{
    const struct {
        DJSONValue Value;
        uint8_t Kind;
    } rows[] = {
        {DJSONValue(), Invalid},          {DJSONValue(nullptr), Null},       {DJSONValue(true), Bool},
        {DJSONValue(int32_t{-3}), Int64}, {DJSONValue(uint64_t{3}), UInt64}, {DJSONValue(1.5f, 0), 1},
        {DJSONValue(1.5f, 1), 1},         {DJSONValue(1.5f, 4), 4},          {DJSONValue(1.5f, 9), 7},
        {DJSONValue(1.5, 0), 8},          {DJSONValue(1.5, 3), 10},          {DJSONValue(1.5, 14), 21},
        {DJSONValue(1.5, 20), 22},        {DJSONValue('c'), Char},           {DJSONValue(u'c'), WideChar},
        {DJSONValue("text"), String},     {DJSONValue(u"text"), WideString},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.Value.Kind(), row.Kind) << int(row.Kind);
    }
    EXPECT_EQ(DJSONValue(int32_t{-3}).GetInt64(), -3);
    // Char and String are text; their 16-bit forms are not.
    EXPECT_TRUE(DJSONValue('c').IsText());
    EXPECT_TRUE(DJSONValue("s").IsText());
    EXPECT_FALSE(DJSONValue(u'c').IsText());
    EXPECT_FALSE(DJSONValue(u"s").IsText());
    EXPECT_TRUE(DJSONValue(0.25f, 3).IsFloating());
    EXPECT_FALSE(DJSONValue(0.25f, 3).IsDouble());
    EXPECT_EQ(DJSONValue(0.25f, 3).AsDouble(), 0.25);
    const DJSONValue no_text(static_cast<const char*>(nullptr));
    EXPECT_TRUE(no_text.IsText());
    EXPECT_TRUE(no_text.IsEmpty());
    EXPECT_FALSE(ToJSON(no_text, true).IsValid());
}

TEST_F(tk_arena, JsonEquality)
{
    const struct {
        DJSONValue A;
        DJSONValue B;
        bool Equal;
    } rows[] = {
        {Parse("[1,2]"), Parse("[1,2]"), true},
        {Parse("[1,2]"), Parse("[2,1]"), false},
        {Parse("[]"), Parse("[ ]"), true},
        {Parse("[1]"), Parse("[1,1]"), false},
        {Parse(R"({"a":1,"b":[true,null],"c":"x"})"), Parse(R"({"c":"x","b":[true,null],"a":1})"), true},
        {Parse(R"({"a":1})"), Parse(R"({"a":2})"), false},
        {Parse(R"({"a":1})"), Parse(R"({"b":1})"), false},
        {DJSONValue(1.5f, 2), DJSONValue(1.5f, 6), true},
        {DJSONValue(1.5, 1), DJSONValue(1.5, 9), true},
        {DJSONValue(1.5f, 2), DJSONValue(1.5, 2), false},
        {DJSONValue(int64_t{-1}), DJSONValue(UINT64_MAX), true},  // the same 64 bits
        {DJSONValue(int64_t{1}), DJSONValue(true), false},
        {DJSONValue("ab"), DJSONValue("ab"), true},
        {DJSONValue("ab"), DJSONValue("abc"), false},
        {DJSONValue(u"ab"), DJSONValue(u"ab"), true},
        {DJSONValue('a'), DJSONValue("a"), false},
        {DJSONValue(nullptr), DJSONValue(nullptr), true},
        {DJSONValue(), DJSONValue(), true},
    };
    int row = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(r.A.Equals(r.B), r.Equal) << "row " << row;
        ++row;
    }
}

TEST_F(tk_arena, JsonCopyMoveAndClearReturnEveryBlock)
{
    const uint32_t before = FreeBlocks();
    {
        DJSONValue source = Parse(R"({"list":[1,"two",{"three":3.5}],"name":"n"})");
        DJSONValue copy(source);
        EXPECT_TRUE(copy.Equals(source));
        EXPECT_NE(copy.GetObject(), source.GetObject());
        // A change to the copy leaves the source alone.
        ASSERT_EQ(copy.Member("list")->GetArray()->PushBack(DJSONValue(int32_t{4})).Code, 0);
        EXPECT_FALSE(copy.Equals(source));

        DJSONValue text("moved");
        DJSONValue target(std::move(text));
        EXPECT_EQ(text.Kind(), String);
        EXPECT_EQ(text.GetString(), nullptr);
        EXPECT_TRUE(text.IsEmpty());
        EXPECT_FALSE(ToJSON(text, true).IsValid());
        EXPECT_STREQ(target.GetString()->Data(), "moved");

        source.Clear();
        EXPECT_TRUE(source.IsObject());
        EXPECT_TRUE(source.IsEmpty());
        EXPECT_EQ(source.FindMember("name").Result, -2);
    }
    EXPECT_EQ(FreeBlocks(), before);
}

// A deep copy that runs out of blocks half-way fails and leaves the target
// as it was, with every block it took given back.
TEST_F(tk_arena, JsonCopyWithoutMemoryLeavesTheTarget)
{
    const DJSONValue source = Parse(R"({"a":[1,2,3,4,5,6,7,8],"b":"text","c":{"d":[true]}})");
    const uint32_t before = FreeBlocks();
    DJSONValue target("kept");
    std::vector<DMemoryHandle> taken;
    for (;;) {
        DMemoryHandle block;
        DAllocator::Get().Allocate(block, 0);
        if (!block.IsValid()) {
            break;
        }
        taken.push_back(std::move(block));
    }
    // Give a few blocks back: enough to start the copy, not to finish it.
    for (int i = 0; i < 6; ++i) {
        DAllocator::Get().Free(taken.back());
        taken.pop_back();
    }
    EXPECT_TRUE(target.AssignFrom(source).IsFailure());
    EXPECT_STREQ(target.GetString()->Data(), "kept");
    for (DMemoryHandle& block : taken) {
        DAllocator::Get().Free(block);
    }
    target.Clear();
    EXPECT_EQ(FreeBlocks(), before);
}
