#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "support/param_names.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/json/djsonvalue.h"
#include "tkonline_fixture.h"

using namespace tk::utilities;

namespace {

std::string JsonText(const DString& s)
{
    return s.IsValid() ? std::string(s.Data(), s.Length()) : std::string("<invalid>");
}

class tk_json : public tk_arena {};

// ---- whole documents: the text read with the strict flag, written back ----

struct DocumentRow {
    const char* Input;
    bool Strict;
    const char* Written;  // null: the read fails
};

class tk_json_document : public tk_json, public ::testing::WithParamInterface<DocumentRow> {};

TEST_P(tk_json_document, ReadsAndWritesBack)
{
    const DocumentRow& row = GetParam();
    const DJSONValue value = ParseJSON(row.Input, row.Strict);
    if (row.Written == nullptr) {
        EXPECT_FALSE(value.IsValid());
        return;
    }
    ASSERT_TRUE(value.IsValid());
    EXPECT_EQ(JsonText(ToText(value)), row.Written);
}

const DocumentRow kDocuments[] = {
    {R"(  {"a":1}  )", true, R"({"a":1})"},
    {R"(  {"a":1}   x)", true, nullptr},
    {R"(  {"a":1}   x)", false, R"({"a":1})"},
    {"5", true, nullptr},
    {R"("s")", true, nullptr},
    {"", true, nullptr},
    {"   ", true, nullptr},
    {"[ ]", true, "[]"},
    {"{ }", true, "{}"},
    {"[1,]", true, nullptr},
    {"[1, ]", true, nullptr},
    {"[,1]", true, nullptr},
    {"[1 2]", true, nullptr},
    {R"({"a":1,"a":2})", true, nullptr},
    {"\t[true,false,null]\r\n", true, "[true,false,null]"},
    {"[-1]", true, "[-1]"},
    {"[18446744073709551615]", true, "[18446744073709551615]"},
    {"[18446744073709551616]", true, "[18446744073709551615]"},
    {"[-9223372036854775809]", true, "[-9223372036854775808]"},
    {"[1e2,1E+2,0e400,-2e30]", true, "[100,100,0,-9223372036854775808]"},
    {"[007,-0]", true, "[7,0]"},
    {"[-1.5,-0.25,1.50]", true, "[-1.5,-0.25,1.5]"},
    // Specified: the places written come from the digits after the point,
    // and the digits are truncated, not rounded.
    {"[2e-3]", true, "[0.0]"},
    {"[0.29]", true, "[0.28]"},
    {"[1.125e0]", true, "[1.125]"},
    {R"(["a\u0041b"])", true, R"(["aAb"])"},
    {R"(["\u00ff"])", true, R"(["\\u00ff"])"},
    {R"(["\u0041"])", true, R"(["A"])"},
    {R"(["\u12"])", true, R"(["\\u12"])"},
    {"[\"a\tb\"]", true, nullptr},
    {R"(["a\"b\/c\\"])", true, R"(["a\"b\/c\\"])"},
    {R"(["a\qb"])", true, nullptr},
};

INSTANTIATE_TEST_SUITE_P(table, tk_json_document, ::testing::ValuesIn(kDocuments), row_name<&DocumentRow::Input>());

// ---- part routines: codes, end positions and kinds ----

using PartRoutine = std::function<tk::core::DResult(const DString&, uint32_t, uint32_t&, DJSONValue&)>;

struct PartRow {
    const char* Name;
    PartRoutine Routine;
    const char* Input;
    uint32_t Start;
    int32_t Code;
    uint32_t End;  // checked on success
    uint8_t Kind;  // checked on success
};

const PartRoutine kValue = [](const DString& t, uint32_t s, uint32_t& e, DJSONValue& o) {
    return ParseValue(t, s, e, o);
};
const PartRoutine kArray = [](const DString& t, uint32_t s, uint32_t& e, DJSONValue& o) {
    return ParseArray(t, s, e, o);
};
const PartRoutine kObject = [](const DString& t, uint32_t s, uint32_t& e, DJSONValue& o) {
    return ParseObject(t, s, e, o);
};
const PartRoutine kNumber = [](const DString& t, uint32_t s, uint32_t& e, DJSONValue& o) {
    return ParseNumber(t, s, e, o);
};
const PartRoutine kBool = [](const DString& t, uint32_t s, uint32_t& e, DJSONValue& o) {
    return ParseBool(t, s, e, o);
};
const PartRoutine kNull = [](const DString& t, uint32_t s, uint32_t& e, DJSONValue& o) {
    return ParseNull(t, s, e, o);
};
const PartRoutine kString = [](const DString& t, uint32_t s, uint32_t& e, DJSONValue& o) {
    DString text;
    const tk::core::DResult result = ParseString(t, s, e, text);
    if (result.IsSuccess()) {
        o = DJSONValue(std::move(text));
    }
    return result;
};

const PartRow kParts[] = {
    {"array trailing comma", kArray, "[1,]", 0, -968, 0, 0},
    {"array trailing comma, space", kArray, "[1, ]", 0, -968, 0, 0},
    {"array leading comma", kArray, "[,1]", 0, -968, 0, 0},
    {"array no comma", kArray, "[1 2]", 0, -968, 0, 0},
    {"array unterminated", kArray, "[1", 0, -968, 0, 0},
    {"array not an array", kArray, "x", 0, -968, 0, 0},
    {"array element fails", kArray, "[tru]", 0, -971, 0, 0},
    {"array past the end", kArray, "[]", 2, -983, 0, 0},
    {"array after space", kArray, "  [ 1 ] ,", 0, 0, 7, Array},
    {"object duplicate key", kObject, R"({"a":1,"a":2})", 0, -985, 0, 0},
    {"object no colon", kObject, R"({"a" 1})", 0, -973, 0, 0},
    {"object key not a string", kObject, "{1:2}", 0, -975, 0, 0},
    {"object key unterminated", kObject, R"({"a)", 0, -975, 0, 0},
    {"object trailing comma", kObject, R"({"a":1,})", 0, -967, 0, 0},
    {"object unterminated", kObject, R"({"a":1)", 0, -967, 0, 0},
    {"object no value", kObject, R"({"a":})", 0, -974, 0, 0},
    {"object", kObject, R"({"a" : [1] })", 0, 0, 12, Object},
    {"number -1", kNumber, "-1", 0, 0, 2, Int64},
    {"number max", kNumber, "18446744073709551615", 0, 0, 20, UInt64},
    {"number -1.5", kNumber, "-1.5]", 0, 0, 4, 8},
    {"number -0.25", kNumber, "-0.25 ", 0, 0, 5, 9},
    {"number 2e-3", kNumber, "2e-3", 0, 0, 4, 8},
    {"number 1e2", kNumber, "1e2", 0, 0, 3, UInt64},
    {"number 1.5e1", kNumber, "1.5e1", 0, 0, 5, 8},
    {"number 1e", kNumber, "1e", 0, -969, 0, 0},
    {"number 1.", kNumber, "1.", 0, -969, 0, 0},
    {"number 1.e5", kNumber, "1.e5", 0, -969, 0, 0},
    {"number 1x", kNumber, "1x", 0, -969, 0, 0},
    {"number --1", kNumber, "--1", 0, -969, 0, 0},
    {"number 1-", kNumber, "1-", 0, -969, 0, 0},
    {"number 1+1", kNumber, "1+1", 0, -969, 0, 0},
    {"number 1.5.2", kNumber, "1.5.2", 0, -969, 0, 0},
    {"number 1e5e5", kNumber, "1e5e5", 0, -969, 0, 0},
    {"number -", kNumber, "-", 0, -969, 0, 0},
    {"value .5", kValue, ".5", 0, -974, 0, 0},
    {"value +1", kValue, "+1", 0, -974, 0, 0},
    {"value only space", kValue, "   ", 0, -974, 0, 0},
    {"value past the end", kValue, "1", 1, -983, 0, 0},
    {"value control byte", kValue, "\x01", 0, -974, 0, 0},
    {"string raw tab", kString, "\"a\tb\"", 0, -972, 0, 0},
    {"string unterminated", kString, "\"abc", 0, -972, 0, 0},
    {"string bad escape", kString, R"("a\x")", 0, -972, 0, 0},
    {"string backslash at end", kString, "\"a\\", 0, -972, 0, 0},
    {"string no quote", kString, "abc", 0, -972, 0, 0},
    {"string", kString, R"(x"a\"b" )", 1, 0, 7, String},
    {"bool false", kBool, "false", 0, 0, 5, Bool},
    {"bool true", kBool, "true,", 0, 0, 4, Bool},
    {"bool short", kBool, "fals", 0, -971, 0, 0},
    {"bool tru", kBool, "tru", 0, -971, 0, 0},
    {"null", kNull, "null", 0, 0, 4, Null},
    {"null short", kNull, "nul", 0, -970, 0, 0},
    {"null past the end", kNull, "null", 4, -983, 0, 0},
};

class tk_json_part : public tk_json, public ::testing::WithParamInterface<PartRow> {};

TEST_P(tk_json_part, CodesEndsAndKinds)
{
    const PartRow& row = GetParam();
    const DString text(row.Input);
    DJSONValue out(int32_t{42});
    uint32_t end = 999;
    const tk::core::DResult result = row.Routine(text, row.Start, end, out);
    EXPECT_EQ(result.Code, row.Code) << row.Name;
    if (row.Code == 0) {
        EXPECT_EQ(end, row.End) << row.Name;
        EXPECT_EQ(out.Kind(), row.Kind) << row.Name;
    } else {
        // A failed read leaves the out value as it was.
        EXPECT_EQ(out.Kind(), Int64) << row.Name;
        EXPECT_EQ(out.GetInt64(), 42) << row.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(table, tk_json_part, ::testing::ValuesIn(kParts), row_name<&PartRow::Name>());

TEST_F(tk_json, NumbersSaturateAndKeepTheirSign)
{
    const struct {
        const char* Text;
        uint8_t Kind;
        uint64_t Bits;
    } rows[] = {
        {"[-1]", Int64, static_cast<uint64_t>(-1)},
        {"[18446744073709551616]", UInt64, UINT64_MAX},
        {"[99999999999999999999999]", UInt64, UINT64_MAX},
        {"[-9223372036854775808]", Int64, 0x8000000000000000ull},
        {"[-9223372036854775809]", Int64, 0x8000000000000000ull},
        {"[1844674407370955162e1]", UInt64, UINT64_MAX},
        {"[1844674407370955161e1]", UInt64, 18446744073709551610ull},
        {"[-0]", Int64, 0},
    };
    for (const auto& row : rows) {
        const DJSONValue value = ParseJSON(row.Text, true);
        ASSERT_TRUE(value.IsArray()) << row.Text;
        const DJSONValue& number = value.GetArray()->Data()[0];
        EXPECT_EQ(number.Kind(), row.Kind) << row.Text;
        EXPECT_EQ(number.GetUInt64(), row.Bits) << row.Text;
    }
    const DJSONValue big = ParseJSON("[1e400,-1e400,1e-400,0.000001]", true);
    ASSERT_TRUE(big.IsArray());
    EXPECT_EQ(big.GetArray()->Data()[0].GetUInt64(), UINT64_MAX);  // an integer: saturates
    const DJSONValue huge = ParseJSON("[1.0e400,-1.0e400,1.0e-400]", true);
    ASSERT_TRUE(huge.IsArray());
    EXPECT_EQ(huge.GetArray()->Data()[0].GetDouble(), 1.7976931348623157e308);
    EXPECT_EQ(huge.GetArray()->Data()[1].GetDouble(), -1.7976931348623157e308);
    EXPECT_EQ(huge.GetArray()->Data()[2].GetDouble(), 0.0);
    EXPECT_NEAR(big.GetArray()->Data()[3].GetDouble(), 0.000001, 1e-18);
}

TEST_F(tk_json, NestingIsCapped)
{
    const auto nested = [](uint32_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(ParseJSON(nested(kJSONMaxDepth).c_str(), true).IsValid());
    EXPECT_FALSE(ParseJSON(nested(kJSONMaxDepth + 1).c_str(), true).IsValid());
    const std::string objects =
        std::string("{\"a\":") + std::string(kJSONMaxDepth, '[') + std::string(kJSONMaxDepth, ']') + "}";
    EXPECT_FALSE(ParseJSON(objects.c_str(), true).IsValid());
    // Deep enough to exhaust a worker thread's stack without the cap.
    const std::string deep = std::string(200000, '[');
    const uint32_t before = FreeBlocks();
    EXPECT_FALSE(ParseJSON(deep.c_str(), true).IsValid());
    EXPECT_EQ(FreeBlocks(), before);
}

TEST_F(tk_json, FailedReadsReturnEveryBlock)
{
    const uint32_t before = FreeBlocks();
    for (const char* text : {R"({"a":[1,2,{"b":"c"}],"d":tru})", R"([{"x":1},{"y":"z"},)", R"({"k":"v","k":1})"}) {
        EXPECT_FALSE(ParseJSON(text, true).IsValid()) << text;
    }
    EXPECT_EQ(FreeBlocks(), before);
}

TEST_F(tk_json, WriterTable)
{
    DJSONObject members(1);
    ASSERT_EQ(members.SetImpl(DJSONMember(DString("k"), DJSONValue("a\"b"))).Code, 0);
    const DJSONValue object(std::move(members));

    DJSONArray elements(1);
    elements.PushBack(DJSONValue(std::nan(""), 2));
    elements.PushBack(DJSONValue(-INFINITY, 3));
    const DJSONValue non_finite(std::move(elements));

    DJSONArray with_invalid(1);
    with_invalid.PushBack(DJSONValue(int32_t{1}));
    with_invalid.PushBack(DJSONValue());
    const DJSONValue broken(std::move(with_invalid));

    const struct {
        std::string Written;
        const char* Expected;
    } rows[] = {
        {JsonText(ToText(object)), R"({"k":"a\"b"})"},
        {JsonText(ToJSON(DJSONValue("\x01"), true)), R"("\u0001")"},
        {JsonText(ToText(DJSONValue("a\"b"))), "a\"b"},
        {JsonText(ToJSON(DJSONValue("a\"b"), false)), R"(a\"b)"},
        {JsonText(ToJSON(DJSONValue('"'), true)), R"("\"")"},
        {JsonText(ToText(DJSONValue(u"\u00e9\u20ac!"))), "\xc3\xa9\xe2\x82\xac!"},
        {JsonText(ToJSON(DJSONValue(u'\u00e9'), true)), "\"\xc3\xa9\""},
        {JsonText(ToText(DJSONValue(1.0, 3))), "1.0"},
        {JsonText(ToText(DJSONValue(0.5f, 2))), "0.5"},
        {JsonText(ToText(DJSONValue(0.29, 2))), "0.28"},
        {JsonText(ToText(DJSONValue(2.5, 15))), "2.5"},
        {JsonText(ToText(DJSONValue(3.0, 4))), "3.0"},
        {JsonText(ToText(DJSONValue(1.125, 2))), "1.12"},
        {JsonText(ToText(DJSONValue(-0.0, 2))), "0.0"},
        {JsonText(ToText(DJSONValue(-2.75f, 7))), "-2.75"},
        {JsonText(ToText(DJSONValue(1e20, 1))), "100000000000000000000.0"},
        {JsonText(ToText(DJSONValue(int64_t{-5}))), "-5"},
        {JsonText(ToText(DJSONValue(INT64_MIN))), "-9223372036854775808"},
        {JsonText(ToText(DJSONValue(UINT64_MAX))), "18446744073709551615"},
        {JsonText(ToText(DJSONValue(false))), "false"},
        {JsonText(ToText(DJSONValue(nullptr))), "null"},
        // A non-finite number has no JSON spelling; null keeps the text valid.
        {JsonText(ToText(non_finite)), "[null,null]"},
        {JsonText(ToText(DJSONValue())), "<invalid>"},
        {JsonText(ToText(broken)), "<invalid>"},
        {JsonText(EscapeText("\b\t\n\f\r\"/\\\x01\x1f\x7f\xc3\xa9", UINT32_MAX)),
         "\\b\\t\\n\\f\\r\\\"\\/\\\\\\u0001\\u001F\x7f\xc3\xa9"},
        {JsonText(EscapeText("abcdef", 3)), "abc"},
        {JsonText(EscapeText(nullptr, 3)), "<invalid>"},
    };
    int row = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(r.Written, r.Expected) << "row " << row;
        ++row;
    }
}

// The reader copies plain bytes eight at a time: an escape, a quote or a
// control byte at any place within and across those words must still be
// seen, and bytes above 0x7F must not be taken for one.
TEST_F(tk_json, StringSpecialsAtEveryOffset)
{
    const std::string plain = "ab\xc3\xa9\x7f\xff~ xyz0123456789";
    for (size_t at = 0; at <= plain.size(); ++at) {
        const std::string head = plain.substr(0, at);
        const std::string tail = plain.substr(at);
        const struct {
            const char* Written;
            const char* Read;  // null: the read fails
        } specials[] = {{R"(\")", "\""}, {R"(\\)", "\\"}, {R"(\n)", "\n"},
                        {"", ""},        {"\t", nullptr}, {"\x01", nullptr}};
        for (const auto& special : specials) {
            const std::string text = "[\"" + head + special.Written + tail + "\"]";
            const DJSONValue value = ParseJSON(text.c_str(), true);
            if (special.Read == nullptr) {
                EXPECT_FALSE(value.IsValid()) << at;
                continue;
            }
            ASSERT_TRUE(value.IsValid()) << text;
            EXPECT_EQ(JsonText(ToText(value.GetArray()->Data()[0])), head + special.Read + tail) << text;
        }
        // A quote there ends the string early: what follows is no JSON.
        EXPECT_FALSE(ParseJSON(("[\"" + head + "\"" + tail + "\"]").c_str(), true).IsValid()) << at;
    }
}

// The writer looks for bytes to escape eight at a time: each of them, alone
// or twice in a row, at any place within and across those words, must be
// escaped, and its neighbours in the byte order must be left as they are.
TEST_F(tk_json, EscapesAtEveryOffset)
{
    const std::string plain = "ab\xc3\xa9\x7f\xff~ xyz0123456789";
    const struct {
        char Byte;
        const char* Escaped;
    } specials[] = {{'"', "\\\""},       {'/', "\\/"}, {'\\', "\\\\"},  {'\n', "\\n"}, {'\x01', "\\u0001"},
                    {'\x1f', "\\u001F"}, {' ', " "},   {'!', "!"},      {'.', "."},    {'0', "0"},
                    {'[', "["},          {']', "]"},   {'\x80', "\x80"}};
    for (size_t at = 0; at <= plain.size(); ++at) {
        const std::string head = plain.substr(0, at);
        const std::string tail = plain.substr(at);
        for (const auto& special : specials) {
            for (const int times : {1, 2}) {
                const std::string text = head + std::string(times, special.Byte) + tail;
                std::string expected = head;
                for (int i = 0; i < times; ++i) {
                    expected += special.Escaped;
                }
                EXPECT_EQ(JsonText(EscapeText(text.c_str(), UINT32_MAX)), expected + tail) << text;
            }
        }
    }
}

// Texts whose escaped form has edges: escapes at the ends of plain runs, a
// zero byte (the escaped form ends there, the raw one keeps it), and wide
// text with characters that need escapes.
TEST_F(tk_json, EscapedTextsAtTheirEdges)
{
    const DJSONValue with_zero = ParseJSON(R"(["a\u0000b"])", true);
    ASSERT_TRUE(with_zero.IsValid());
    const std::string run(20, 'x');
    const struct {
        std::string Written;
        std::string Expected;
    } rows[] = {
        {JsonText(ToJSON(with_zero, true)), R"(["a"])"},
        {JsonText(ToText(with_zero.GetArray()->Data()[0])), std::string("a\0b", 3)},
        {JsonText(ToJSON(DJSONValue((run + "\"" + run + "\n").c_str()), true)), "\"" + run + "\\\"" + run + "\\n\""},
        {JsonText(ToJSON(DJSONValue("\\\\//"), false)), R"(\\\\\/\/)"},
        {JsonText(ToJSON(DJSONValue(u"\u00e9\"/"), true)), "\"\xc3\xa9\\\"\\/\""},
        {JsonText(ToText(DJSONValue(u"\"/\u20ac"))), "\"/\xe2\x82\xac"},
    };
    int row = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(r.Written, r.Expected) << "row " << row;
        ++row;
    }
}

#ifndef NDEBUG
namespace {
int g_key_asserts = 0;
int KeyHandler(const char*, const char*, const char*, int, const char* message)
{
    g_key_asserts += std::string(message).find("Object key") == 0 ? 1 : 0;
    return 0;
}
}  // namespace

// Keys are written unescaped; a debug build reports a key that would break
// the text.
TEST_F(tk_json, KeyNeedingEscapesIsReportedInDebugBuilds)
{
    g_key_asserts = 0;
    tk::core::SetAssertHandler(&KeyHandler);
    for (const char* key : {"plain", "q\"uote", "back\\slash", "line\nfeed"}) {
        DJSONObject members(1);
        ASSERT_EQ(members.SetImpl(DJSONMember(DString(key), DJSONValue(true))).Code, 0);
        const DString text = ToText(DJSONValue(std::move(members)));
        EXPECT_EQ(JsonText(text), std::string("{\"") + key + "\":true}");
    }
    EXPECT_EQ(g_key_asserts, 3);
}
#endif

// Generated values without floats survive writer -> reader unchanged.
TEST_F(tk_json, RoundTripOfGeneratedValues)
{
    std::mt19937 random(77);
    std::function<DJSONValue(int)> make = [&](int depth) -> DJSONValue {
        const uint32_t pick = random() % (depth >= 4 ? 5 : 7);
        switch (pick) {
            case 0:
                return DJSONValue(static_cast<int64_t>(random()) - (int64_t{1} << 31));
            case 1:
                return DJSONValue((static_cast<uint64_t>(random()) << 32) | random());
            case 2:
                return DJSONValue(random() % 2 == 0);
            case 3:
                return DJSONValue(nullptr);
            case 4: {
                static const char* const texts[] = {"", "plain", "q\"uote\\", "tab\tnl\n\x01", "\xc3\xa9/"};
                return DJSONValue(texts[random() % 5]);
            }
            case 5: {
                DJSONArray elements(1);
                const uint32_t n = random() % 5;
                for (uint32_t i = 0; i < n; ++i) {
                    elements.PushBack(make(depth + 1));
                }
                return DJSONValue(std::move(elements));
            }
            default: {
                DJSONObject members(1);
                const uint32_t n = random() % 5;
                for (uint32_t i = 0; i < n; ++i) {
                    const std::string key = "k" + std::to_string(i);
                    members.SetImpl(DJSONMember(DString(key.c_str()), make(depth + 1)));
                }
                return DJSONValue(std::move(members));
            }
        }
    };
    const uint32_t before = FreeBlocks();
    for (int i = 0; i < 200; ++i) {
        DJSONArray top(1);
        top.PushBack(make(0));
        const DJSONValue value(std::move(top));
        const DString text = ToJSON(value, true);
        ASSERT_TRUE(text.IsValid());
        const DJSONValue back = ParseJSON(text.Data(), true);
        ASSERT_TRUE(back.IsValid()) << text.Data();
        EXPECT_TRUE(back.Equals(value)) << text.Data();
    }
    EXPECT_EQ(FreeBlocks(), before);
}

}  // namespace
