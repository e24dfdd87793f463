#include <gtest/gtest.h>

#include <string>

#include "support/param_names.h"
#include "tkonline/json/djsonschema.h"
#include "tkonline/json/djsonschemaformats.h"
#include "tkonline/json/djsontext.h"
#include "tkonline_fixture.h"

using namespace tk::utilities;

namespace {

class tk_schema : public tk_arena {};

// ---- load: one schema text, the code Load gives ----

struct LoadRow {
    const char* Schema;
    int32_t Code;
};

class tk_schema_load : public tk_schema, public ::testing::WithParamInterface<LoadRow> {};

TEST_P(tk_schema_load, Code)
{
    DJSONSchema schema;
    EXPECT_EQ(schema.Load(GetParam().Schema).Code, GetParam().Code) << GetParam().Schema;
    EXPECT_EQ(schema.IsLoaded(), GetParam().Code == 0);
}

const LoadRow kLoadRows[] = {
    {"", -976},
    {"  [1]", -967},
    {R"({"$id": "x", "$schema": "y", "title": "t", "description": "d"})", 0},
    {R"({"type": []})", -910},
    {R"({"type": 3})", -910},
    {R"({"type": ["string", 5]})", -909},
    {R"({"type": "text"})", -908},
    {R"({"type": "String"})", -908},
    {R"({"type": ["string", "string"]})", 0},
    {R"({"minLength": -1})", -907},
    {R"({"minLength": 1.5})", -907},
    {R"({"minLength": 3, "maxLength": 2})", -906},
    {R"({"minLength": 2, "maxLength": 2})", 0},
    {R"({"type": "string", "minItems": 1})", -912},
    {R"({"minItems": 1})", 0},
    {R"({"type": "array", "maxProperties": 1})", -912},
    {R"({"propertyNames": {}})", -905},
    {R"({"properties": {}})", -904},
    {R"({"properties": {"a": 1}})", -903},
    {R"({"properties": {"a": {"type": "nothing"}}})", -908},
    {R"({"required": []})", -902},
    {R"({"required": ["a", "a"]})", -901},
    {R"({"required": ["a", 1]})", -901},
    {R"({"dependencies": {}})", -900},
    {R"({"dependencies": {"a": []}})", -899},
    {R"({"dependencies": {"a": ["b", "b"]}})", -898},
    {R"({"additionalProperties": 1})", -897},
    {R"({"items": {}, "additionalItems": true})", -896},
    {R"({"items": {}, "additionalItems": false})", 0},
    {R"({"items": []})", -895},
    {R"({"items": [{}, 1]})", -894},
    {R"({"items": [{}, {"type": "x"}]})", -908},
    {R"({"items": [{"type": "x"}, {}]})", -908},
    {R"({"contains": true})", -893},
    {R"({"additionalItems": 1})", -892},
    {R"({"uniqueItems": 1})", -891},
    {R"({"contentEncoding": 1})", -890},
    {R"({"contentEncoding": "base32"})", -889},
    {R"({"pattern": 1})", -888},
    {R"({"type": "number", "pattern": "a"})", -912},
    {R"({"format": 1})", -887},
    {R"({"format": "Date"})", -886},
    {R"({"format": "date"})", 0},
    {R"({"minimum": 1.5})", -912},
    {R"({"type": "integer", "minimum": 1.5})", -912},
    {R"({"type": ["number", "integer"], "minimum": 1.5})", -912},
    {R"({"type": "number", "minimum": 1.5})", 0},
    {R"({"type": "string", "maximum": 1})", -912},
    {R"({"maximum": "1"})", -912},
    {R"({"multipleOf": 0})", -883},
    {R"({"multipleOf": -2})", -883},
    {R"({"type": "number", "multipleOf": 0.0})", -883},
    {R"({"exclusiveMinimum": 1})", -881},
    {R"({"type": "boolean", "exclusiveMaximum": true})", -912},
    {R"({"minimum": 5, "maximum": 5})", 0},
    {R"({"minimum": 5, "maximum": 5, "exclusiveMaximum": true})", -906},
    {R"({"minimum": 6, "maximum": 5})", -906},
    {R"({"minimum": 18446744073709551615, "maximum": 5})", -906},
    {R"({"type": ["string", "null"], "const": "a"})", -880},
    {R"({"type": "integer", "const": 1.5})", -880},
    {R"({"type": "number", "const": 2})", 0},
    {R"({"const": {"any": [1]}})", 0},
    {R"({"enum": []})", -879},
    {R"({"enum": ["a", "a"]})", -901},
    {R"({"enum": [1.5]})", -901},
    {R"({"enum": [{"a": 1}, {"a": 1}]})", 0},
    {R"({"type": "string", "enum": ["a", 1]})", -901},
    {R"({"then": {}})", -872},
    {R"({"if": {}})", -872},
    {R"({"if": true, "then": false})", 0},
    {R"({"if": 1, "then": {}})", -871},
    {R"({"allOf": []})", -875},
    {R"({"allOf": [true]})", -874},
    {R"({"oneOf": [{}, {"type": 1}]})", -910},
    {R"({"not": false})", -873},
    {R"({"$ref": 1})", -916},
    {R"({"$ref": "#"})", -914},
    {R"({"$ref": "#/definitions//a"})", -914},
    {R"({"$ref": "definitions/a"})", -914},
    {R"({"$ref": "#/definitions/a", "definitions": {"a": {}}})", 0},
    {R"({"$ref": "#/definitions/b", "definitions": {"a": {}}})", -913},
    {R"({"$ref": "#/definitions/a", "definitions": {"a": 1}})", -913},
    // A target is not checked at load; neither is anything under "definitions".
    {R"({"$ref": "#/definitions/a", "definitions": {"a": {"type": 7}}})", 0},
    // Property names resolve only references already recorded.
    {R"({"propertyNames": {"$ref": "#/definitions/a"}, "definitions": {"a": {}}})", -913},
    {R"({"$ref": "#/definitions/a", "propertyNames": {"$ref": "#/definitions/a"}, "definitions": {"a": {}}})", 0},
};
INSTANTIATE_TEST_SUITE_P(table, tk_schema_load, ::testing::ValuesIn(kLoadRows), row_name<&LoadRow::Schema>());

TEST_F(tk_schema, LoadEdges)
{
    DJSONSchema schema;
    EXPECT_EQ(schema.Load(nullptr).Code, -999);
    const std::string long_reference = "#/" + std::string(254, 'a');  // 256 bytes
    EXPECT_EQ(schema.Load(("{\"$ref\": \"" + long_reference + "\"}").c_str()).Code, -915);
    // Keywords are case-sensitive: "Type" is just another ignored key.
    EXPECT_EQ(schema.Load(R"({"Type": 5})").Code, 0);
}

TEST_F(tk_schema, FailedLoadKeepsTheHeldDocumentAndItsReferences)
{
    DJSONSchema schema;
    ASSERT_EQ(schema.Load(R"({"$ref": "#/d/a", "d": {"a": {"type": "string"}}})").Code, 0);
    // The failing text records "#/d/a" into its own document before it fails.
    EXPECT_EQ(schema.Load(R"({"$ref": "#/d/a", "d": {"a": {"type": "integer"}}, "not": 1})").Code, -873);
    EXPECT_EQ(schema.Validate(DJSONValue("text")).Code, 0);
    EXPECT_EQ(schema.Validate(DJSONValue(uint64_t{3})).Code, -930);
    // A new document replaces the old one and its references with it.
    ASSERT_EQ(schema.Load(R"({"$ref": "#/d/a", "d": {"a": {"type": "integer"}}})").Code, 0);
    EXPECT_EQ(schema.Validate(DJSONValue(uint64_t{3})).Code, 0);
    EXPECT_EQ(schema.Validate(DJSONValue("text")).Code, -943);
    schema.Unload();
    EXPECT_FALSE(schema.IsLoaded());
    EXPECT_EQ(schema.Validate(DJSONValue(uint64_t{3})).Code, -918);
}

TEST_F(tk_schema, UnloadReturnsEveryBlock)
{
    const uint32_t before = FreeBlocks();
    {
        DJSONSchema schema;
        ASSERT_EQ(schema.Load(R"({"$ref": "#/d/a", "d": {"a": {"enum": ["x", "y"]}}})").Code, 0);
        EXPECT_EQ(schema.Validate(DJSONValue("y")).Code, 0);
        EXPECT_EQ(schema.Load(R"({"enum": ["x", "x"]})").Code, -901);
    }
    EXPECT_EQ(FreeBlocks(), before);
}

// ---- validation: a schema, a JSON value text, the code Validate gives ----

struct ValidateRow {
    const char* Schema;
    const char* Value;  // read as the single element of an array
    int32_t Code;
};

class tk_schema_validate : public tk_schema, public ::testing::WithParamInterface<ValidateRow> {};

TEST_P(tk_schema_validate, Code)
{
    const ValidateRow& row = GetParam();
    DJSONSchema schema;
    ASSERT_EQ(schema.Load(row.Schema).Code, 0) << row.Schema;
    const DJSONValue wrapped = ParseJSON((std::string("[") + row.Value + "]").c_str(), true);
    ASSERT_TRUE(wrapped.IsValid()) << row.Value;
    EXPECT_EQ(schema.Validate((*wrapped.GetArray())[0]).Code, row.Code) << row.Schema << " / " << row.Value;
}

const ValidateRow kValidateRows[] = {
    {R"({})", R"({"a": [1, "x", null]})", 0},
    {R"({"type": "number"})", "5", 0},
    {R"({"type": "integer"})", "2.0", -936},
    {R"({"type": "integer", "minimum": -3})", "-3", 0},
    {R"({"type": "integer", "minimum": -3, "exclusiveMinimum": true})", "-3", -927},
    {R"({"minimum": 0, "exclusiveMinimum": true})", "-1", -928},
    {R"({"maximum": 18446744073709551614})", "18446744073709551615", -926},
    {R"({"maximum": 18446744073709551615})", "18446744073709551615", 0},
    {R"({"maximum": 5, "exclusiveMaximum": true})", "5", -925},
    {R"({"maximum": -5, "exclusiveMaximum": true})", "0", -926},
    {R"({"minimum": -2})", "-9223372036854775807", -928},
    {R"({"type": "number", "multipleOf": 2.5})", "7.5", 0},
    {R"({"multipleOf": 3})", "-6", 0},
    {R"({"multipleOf": 3})", "7", -929},
    {R"({"type": "number", "minimum": 1.5})", "1.25", -934},
    {R"({"type": "number", "minimum": 1.5, "exclusiveMinimum": true})", "1.5", -933},
    {R"({"type": "number", "maximum": 1.5})", "1.75", -932},
    {R"({"type": "number", "maximum": 1.5, "exclusiveMaximum": true})", "1.5", -931},
    {R"({"enum": [1, 2]})", "2.5", 0},
    {R"({"enum": [1, 2]})", "3", -924},
    {R"({"enum": [-1, 2]})", "-1", 0},
    {R"({"type": "boolean"})", "null", -923},
    {R"({"type": "null"})", "true", -921},
    {R"({"enum": [true, null]})", "false", -920},
    {R"({"enum": ["a", true]})", "null", -922},
    {R"({"maxLength": 5})", "\"\u00e9\u00e9\u00e9\"", -941},
    {R"({"minLength": 2})", "\"a\"", -942},
    {R"({"pattern": "(/[^/]+)+$"})", "\"/t/1\"", 0},
    {R"({"pattern": "(/[^/]+)+$"})", "\".evil.com/t\"", -940},
    {R"({"pattern": "(/[^/]+)+$"})", "\"/\"", -940},
    {R"({"pattern": "a("})", "\"a\"", -917},
    {R"({"format": "date"})", "\"2023-02-29\"", -938},
    {R"({"contentEncoding": "base64"})", "\"QQ==\"", 0},
    {R"({"contentEncoding": "base64"})", "\"QQ=\"", -939},
    {R"({"contentEncoding": "7bit"})", "\"QQ=\"", 0},
    {R"({"enum": ["x", "y"]})", "\"z\"", -937},
    {R"({"type": "string"})", "{}", -957},
    {R"({"type": "string"})", "[]", -950},
    {R"({"minItems": 2})", "[1]", -954},
    {R"({"maxItems": 1})", "[1, 2]", -953},
    {R"({"items": [{"type": "string"}], "additionalItems": false})", "[1, 2]", -949},
    {R"({"items": [{"type": "string"}]})", "[\"a\", 2]", 0},
    {R"({"items": [{}], "additionalItems": {"type": "string"}})", "[1, 2]", -930},
    {R"({"items": {"type": "string"}})", "[\"a\", 2]", -930},
    {R"({"contains": {"minimum": 10}})", "[1, 2]", -928},
    {R"({"contains": {"minimum": 10}})", "[]", -952},
    {R"({"contains": {"minimum": 10}})", "[1, 12]", 0},
    {R"({"uniqueItems": true})", R"([{"a": 1}, {"a": 1}])", 0},
    {R"({"uniqueItems": true})", "[1, 1]", -945},
    {R"({"uniqueItems": true})", "[1.5, 2.5]", -946},
    {R"({"minProperties": 1})", "{}", -954},
    {R"({"maxProperties": 0})", R"({"a": 1})", -953},
    {R"({"dependencies": {"a": ["b"]}})", R"({"a": 1})", -955},
    {R"({"dependencies": {"a": ["b"]}})", R"({"c": 1})", 0},
    {R"({"properties": {"a": {}}, "additionalProperties": false})", R"({"b": 1})", 0},
    {R"({"additionalProperties": false})", R"({"b": 1})", -958},
    {R"({"additionalProperties": {"type": "string"}})", R"({"b": 1})", -930},
    {R"({"required": ["a"], "properties": {"b": {"type": "string"}}})", R"({"b": 1})", -930},
    {R"({"required": ["a"], "properties": {"b": {"type": "string"}}})", R"({"b": "x"})", -956},
    {R"({"propertyNames": {"maxLength": 2}})", R"({"abc": 1})", -941},
    {R"({"const": {"a": [1, 2]}})", R"({"a": [1, 2]})", 0},
    {R"({"const": 3})", "4", -919},
    {R"({"allOf": [{"minimum": 1}, {"maximum": 2}]})", "3", -926},
    {R"({"anyOf": [{"type": "string"}, {"type": "null"}]})", "true", -921},
    {R"({"oneOf": [{"minimum": 1}, {"maximum": 5}]})", "3", -961},
    {R"({"oneOf": [{"minimum": 1}, {"maximum": 5}]})", "7", 0},
    {R"({"oneOf": [{"minimum": 10}, {"minimum": 20}]})", "3", -961},
    {R"({"not": {"type": "string"}})", "\"a\"", -960},
    {R"({"if": false, "then": {}})", "1", 0},
    {R"({"if": true, "then": false})", "1", -1},
    {R"({"if": {"type": "string"}, "then": {"minLength": 2}, "else": {"minimum": 5}})", "3", -928},
    {R"({"if": {"type": "string"}, "then": {"minLength": 2}, "else": {"minimum": 5}})", "\"a\"", -942},
    // Only the target of "$ref" counts; the "type" beside it is not consulted.
    {R"({"$ref": "#/d/a", "type": "string", "d": {"a": {"type": "integer"}}})", "3", 0},
    // A target was never checked at load: a malformed keyword there fails
    // validation instead of being read as another kind.
    {R"({"$ref": "#/d/a", "d": {"a": {"minLength": "x"}}})", "\"a\"", -918},
};
INSTANTIATE_TEST_SUITE_P(table, tk_schema_validate, ::testing::ValuesIn(kValidateRows),
                         row_name<&ValidateRow::Schema>());

TEST_F(tk_schema, ReferenceCyclesEndWithAFailure)
{
    DJSONSchema schema;
    ASSERT_EQ(schema.Load(R"({"$ref": "#/d/a", "d": {"a": {"$ref": "#/d/b"}, "b": {"$ref": "#/d/a"}}})").Code, 0);
    EXPECT_EQ(schema.Validate(DJSONValue(uint64_t{1})).Code, -913);
    // A self-reference through a property recurses with the value instead and
    // ends with it.
    ASSERT_EQ(schema
                  .Load(R"({"$ref": "#/d/n", "d": {"n": {"properties": {"next": {"$ref": "#/d/n"}},
                                                                "required": ["v"]}}})")
                  .Code,
              0);
    const DJSONValue nested = ParseJSON(R"({"v": 1, "next": {"v": 2, "next": {"w": 3}}})", true);
    EXPECT_EQ(schema.Validate(nested).Code, -956);
}

TEST_F(tk_schema, LongInputsAreRefusedBeforeTheRegexEngine)
{
    DJSONSchema schema;
    ASSERT_EQ(schema.Load(R"({"pattern": "(a|b)*"})").Code, 0);
    const std::string fits(kRegexInputLimit, 'a');
    const std::string too_long(100000, 'a');
    EXPECT_EQ(schema.Validate(DJSONValue(fits.c_str())).Code, 0);
    EXPECT_EQ(schema.Validate(DJSONValue(too_long.c_str())).Code, -917);
    EXPECT_FALSE(IsURI(DString(("http://h/" + too_long).c_str())));
    EXPECT_FALSE(IsURIReference(DString(too_long.c_str())));
}

TEST_F(tk_schema, MultipleOfUsesTheFloatingRemainder)
{
    // Built directly: the text reader's own rounding of "0.3" lands within
    // 2^-52 of a multiple of 0.1, so the exact double is used here.
    DJSONSchema schema;
    ASSERT_EQ(schema.Load(R"({"type": "number", "multipleOf": 0.1})").Code, 0);
    EXPECT_EQ(schema.Validate(DJSONValue(0.3, 1)).Code, -935);
}

TEST_F(tk_schema, InvalidValueFails)
{
    DJSONSchema schema;
    ASSERT_EQ(schema.Load("{}").Code, 0);
    EXPECT_EQ(schema.Validate(DJSONValue()).Code, -962);
    EXPECT_EQ(schema.Validate(DJSONValue(u"wide")).Code, 0);
}

// The handshake reply schema the telemetry client carries.
constexpr const char* kHandshakeSchema = R"({
  "$id": "https://telemetry.example.invalid",
  "$schema": "http://json-schema.org/draft-07/schema#",
  "title": "Handshake Response JSON Schema",
  "description": "This schema accepts handshake response JSON",
  "type": "object",
  "required": ["sid", "turi", "topic"],
  "additionalProperties": false,
  "properties": {
    "sid": {"type": "string", "minLength": 1, "description": "The session ID"},
    "turi": {"type": "string", "pattern": "(/[^/]+)+$", "description": "The telemetry URI"},
    "topic": {"type": "string", "minLength": 1, "description": "The topic for the message queue buffering"},
    "whitelist": {"type": "array", "items": {"type": "string"}, "uniqueItems": true,
                  "description": "The whitelisted game events"},
    "usc": {"type": "object", "properties": {"ast": {"type": "integer", "description": "The status of the gamer account"}},
            "description": "The user-specific configuration"}
  }
})";

TEST_F(tk_schema, HandshakeSchemaLoadsAndJudgesReplies)
{
    DJSONSchema schema;
    ASSERT_EQ(schema.Load(kHandshakeSchema).Code, 0);
    const struct {
        const char* Reply;
        int32_t Code;
    } rows[] = {
        {R"({"sid": "a", "turi": "/t/1", "topic": "q"})", 0},
        {R"({"sid": "a", "turi": "/t/1", "topic": "q", "whitelist": ["kill"], "usc": {"ast": 2}})", 0},
        {R"({"sid": "a", "turi": "/", "topic": "q"})", -940},
        {R"({"sid": "a", "turi": "t/1", "topic": "q"})", -940},
        {R"({"sid": "a", "turi": "/t/1", "topic": ""})", -942},
        {R"({"sid": "a", "turi": "/t/1", "topic": "q", "whitelist": ["k", "k"]})", -945},
        {R"({"sid": "a", "turi": "/t/1", "topic": "q", "usc": {"ast": 1.5}})", -936},
        {R"({"sid": "a", "turi": "/t/1"})", -956},
        // Members that "properties" does not name pass unchecked.
        {R"({"sid": "a", "turi": "/t/1", "topic": "q", "extra": 1})", 0},
    };
    for (const auto& row : rows) {
        const DJSONValue reply = ParseJSON(row.Reply, true);
        ASSERT_TRUE(reply.IsValid()) << row.Reply;
        EXPECT_EQ(schema.Validate(reply).Code, row.Code) << row.Reply;
    }
}

// ---- CheckUniqueElements ----

TEST_F(tk_schema, UniqueElementsTable)
{
    JSONTypeSet strings;
    strings.Raise(kJSONTypeString);
    JSONTypeSet integers;
    integers.Raise(kJSONTypeInteger);
    const struct {
        const char* Array;
        JSONTypeSet Allowed;
        int32_t Code;
    } rows[] = {
        {R"(["a", "b", 1, true, false, null, {}, {}, [], []])", JSONTypeSet{}, 0},
        {R"(["a", "b", "a"])", strings, -964},
        {R"(["a", 1])", strings, -963},
        {R"([1, -1, 2])", integers, 0},
        {R"([-1, -1])", integers, -964},
        {R"([true, true])", JSONTypeSet{}, -964},
        {R"([null, null])", JSONTypeSet{}, -964},
        {R"([0.5])", JSONTypeSet{}, -965},
    };
    for (const auto& row : rows) {
        const DJSONValue array = ParseJSON(row.Array, true);
        ASSERT_TRUE(array.IsValid()) << row.Array;
        EXPECT_EQ(DJSONSchema::CheckUniqueElements(*array.GetArray(), row.Allowed).Code, row.Code) << row.Array;
    }
}

// ---- formats and base64 ----

struct FormatRow {
    bool (*Check)(const DString&);
    const char* Text;
    bool Expected;
};

class tk_schema_format : public tk_schema, public ::testing::WithParamInterface<FormatRow> {};

TEST_P(tk_schema_format, Answer)
{
    EXPECT_EQ(GetParam().Check(DString(GetParam().Text)), GetParam().Expected) << GetParam().Text;
}

const FormatRow kFormatRows[] = {
    {IsDate, "2000-02-29", true},
    {IsDate, "2024-02-29", true},
    {IsDate, "0000-02-29", true},
    {IsDate, "2023-12-31", true},
    {IsDate, "1900-02-29", false},
    {IsDate, "2023-02-29", false},
    {IsDate, "2023-04-31", false},
    {IsDate, "2023-13-01", false},
    {IsDate, "2023-00-10", false},
    {IsDate, "2023-01-00", false},
    {IsDate, "2023-1-010", false},
    {IsDate, "2023/01/01", false},
    {IsDate, "2023-01-011", false},
    {IsTime, "23:59:59", true},
    {IsTime, "00:00:00", true},
    {IsTime, "24:00:00", false},
    {IsTime, "12:60:00", false},
    {IsTime, "12:00:60", false},
    {IsTime, "12:00:00.5", false},
    {IsTime, "12-00-00", false},
    {IsDateTime, "2023-06-01T12:30:00", true},
    {IsDateTime, "2023-06-01T12:30:00Z", false},
    {IsDateTime, "2023-06-01t12:30:00", false},
    {IsDateTime, "2023-06-01 12:30:00", false},
    {IsDateTime, "2023-02-30T12:30:00", false},
    {IsIPv4, "0.0.0.0", true},
    {IsIPv4, "255.255.255.255", true},
    {IsIPv4, "256.1.1.1", false},
    {IsIPv4, "01.2.3.4", false},
    {IsIPv4, "1.2.3", false},
    {IsHostname, "a-b.example", true},
    {IsHostname, "-ab.example", false},
    {IsHostname, "example.", false},
    {IsHostname, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example", false},
    {IsEmail, "first.last@mail.example", true},
    {IsEmail, "first-last@mail.example", false},
    {IsEmail, "a.b.c@mail.example", false},
    {IsEmail, "a@localhost", false},
    {IsURI, "https://user@Host.example:8080/p/a?q=1#f", true},
    {IsURI, "HTTPS://HOST/%2f", true},
    {IsURI, "mailto:someone", true},
    {IsURI, "/relative/path", false},
    {IsURIReference, "/relative path?q", true},
    {IsURIReference, "a#b#c", true},
    {IsBase64, "QQ==", true},
    {IsBase64, "QUI=", true},
    {IsBase64, "QUJD", true},
    {IsBase64, "", false},
    {IsBase64, "QUJ", false},
    {IsBase64, "Q=Q=", false},
    {IsBase64, "Q===", false},
    {IsBase64, "QU J", false},
};
INSTANTIATE_TEST_SUITE_P(table, tk_schema_format, ::testing::ValuesIn(kFormatRows), row_name<&FormatRow::Text>());

TEST_F(tk_schema, FormatChecksStopAtTheFirstNulByte)
{
    const char raw[] = "2023-06-01\0garbage";
    DString text("");
    ASSERT_EQ(text.Append(raw, sizeof(raw) - 1).Code, 0);
    ASSERT_EQ(text.Length(), sizeof(raw) - 1);
    bool known = false;
    EXPECT_TRUE(CheckFormat("date", text, &known));
    EXPECT_TRUE(known);
    EXPECT_TRUE(CheckFormat("Date", text, &known));
    EXPECT_FALSE(known);
    // base64 looks at every byte.
    const char padded[] = "QQ==\0\0\0\0";
    DString padded_text("");
    ASSERT_EQ(padded_text.Append(padded, sizeof(padded) - 1).Code, 0);
    EXPECT_FALSE(IsBase64(padded_text));
}

}  // namespace
