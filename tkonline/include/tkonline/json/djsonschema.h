// DJSONSchema: a JSON Schema validator over DJSONValue. A schema document is
// checked once at load, kept as parsed, and read in place by every later
// validation; "$ref" targets are cached as pointers into the held document.
#pragma once

#include <cstdint>

#include "tkonline/core/dresult.h"
#include "tkonline/json/djsonvalue.h"
#include "tkonline/memory/utilities/dhashset.h"

namespace tk::utilities {

// The seven type names of "type", one flag each, in this order.
enum JSONType : uint8_t {
    kJSONTypeObject = 0,
    kJSONTypeArray,
    kJSONTypeString,
    kJSONTypeNumber,
    kJSONTypeInteger,
    kJSONTypeBoolean,
    kJSONTypeNull,
};

struct JSONTypeSet {
    uint8_t Flags = 0;  // no flag raised: no "type", every kind admitted

    bool IsEmpty() const { return Flags == 0; }
    bool Has(JSONType type) const { return (Flags & (1u << type)) != 0; }
    void Raise(JSONType type) { Flags = static_cast<uint8_t>(Flags | (1u << type)); }
    uint32_t Count() const { return static_cast<uint32_t>(__builtin_popcount(Flags)); }
};

// Codes of the schema's own failures (load and validation); the JSON
// reader's codes and the container codes pass through unchanged.
enum DJSONSchemaCode : int32_t {
    kSchemaThenElseFalse = -1,
    kSchemaIfBadValue = -871,
    kSchemaIfWithoutThen = -872,
    kSchemaNotBadValue = -873,
    kSchemaCombinatorNotObject = -874,
    kSchemaCombinatorBadArray = -875,
    kSchemaExclusiveNotBool = -881,
    kSchemaMultipleNotPositive = -883,
    kSchemaConstBadKind = -880,
    kSchemaEnumBadArray = -879,
    kSchemaFormatUnknown = -886,
    kSchemaFormatNotString = -887,
    kSchemaPatternNotString = -888,
    kSchemaEncodingUnknown = -889,
    kSchemaEncodingNotString = -890,
    kSchemaUniqueNotBool = -891,
    kSchemaAdditionalItemsBad = -892,
    kSchemaContainsNotObject = -893,
    kSchemaItemsElementNotObject = -894,
    kSchemaItemsBad = -895,
    kSchemaItemsObjectWithAdditional = -896,
    kSchemaAdditionalPropertiesBad = -897,
    kSchemaDependencyElements = -898,
    kSchemaDependencyNotArray = -899,
    kSchemaDependenciesBad = -900,
    kSchemaElementsNotUnique = -901,
    kSchemaRequiredBad = -902,
    kSchemaPropertyNotObject = -903,
    kSchemaPropertiesBad = -904,
    kSchemaPropertyNamesBad = -905,
    kSchemaBoundsCrossed = -906,
    kSchemaCountNotUnsigned = -907,
    kSchemaTypeUnknownName = -908,
    kSchemaTypeNotString = -909,
    kSchemaTypeBad = -910,
    kSchemaKeywordExcludedByType = -912,
    kSchemaReferenceUnresolved = -913,
    kSchemaReferenceMalformed = -914,
    kSchemaReferenceTooLong = -915,
    kSchemaReferenceNotString = -916,
    kSchemaRegexFailure = -917,
    kSchemaNodeBad = -918,
    kSchemaConstMismatch = -919,
    kSchemaBooleanEnum = -920,
    kSchemaBooleanType = -921,
    kSchemaNullEnum = -922,
    kSchemaNullType = -923,
    kSchemaIntegerEnum = -924,
    kSchemaIntegerExclusiveMaximum = -925,
    kSchemaIntegerMaximum = -926,
    kSchemaIntegerExclusiveMinimum = -927,
    kSchemaIntegerMinimum = -928,
    kSchemaIntegerMultipleOf = -929,
    kSchemaIntegerType = -930,
    kSchemaNumberExclusiveMaximum = -931,
    kSchemaNumberMaximum = -932,
    kSchemaNumberExclusiveMinimum = -933,
    kSchemaNumberMinimum = -934,
    kSchemaNumberMultipleOf = -935,
    kSchemaNumberType = -936,
    kSchemaStringEnum = -937,
    kSchemaStringFormat = -938,
    kSchemaStringBase64 = -939,
    kSchemaStringPattern = -940,
    kSchemaStringMaxLength = -941,
    kSchemaStringMinLength = -942,
    kSchemaStringType = -943,
    kSchemaUniqueRepeated = -945,
    kSchemaUniqueNotComparable = -946,
    kSchemaAdditionalItemsFalse = -949,
    kSchemaArrayType = -950,
    kSchemaContainsEmpty = -952,
    kSchemaTooMany = -953,
    kSchemaTooFew = -954,
    kSchemaDependencyMissing = -955,
    kSchemaRequiredMissing = -956,
    kSchemaObjectType = -957,
    kSchemaAdditionalPropertiesFalse = -958,
    kSchemaNotMatched = -960,
    kSchemaOneOf = -961,
    kSchemaValueInvalid = -962,
    kSchemaElementKindNotAdmitted = -963,
    kSchemaElementRepeated = -964,
    kSchemaElementNotComparable = -965,
    kSchemaTextEmpty = -976,
};

// Deepest chain of schema nodes one validation follows. A document nests at
// most the JSON reader's depth, so only a "$ref" chain that returns to its
// start comes near it; past it validation fails with -913.
inline constexpr uint32_t kSchemaMaxValidationDepth = 256;

class DJSONSchema {
public:
    DJSONSchema() = default;
    DJSONSchema(const DJSONSchema&) = delete;
    DJSONSchema& operator=(const DJSONSchema&) = delete;
    ~DJSONSchema() { Unload(); }

    // Parses and checks a NUL-terminated schema text; on failure the
    // document held before (if any) stays.
    core::DResult Load(const char* text);
    bool IsLoaded() const;
    void Unload();
    core::DResult Validate(const DJSONValue& value) const;

    // The load-time check of one node; `root` resolves references (null
    // stands for an empty root object).
    core::DResult CheckSchemaNode(const DJSONValue& node, const DJSONValue* root);
    // 0 with a null target when the node has no "$ref"; -913 when the
    // reference does not lead to an object.
    core::DResult ResolveReference(const DJSONValue& node, const DJSONValue* root, const DJSONValue*& target) const;
    static core::DResult ParseTypeKeyword(const DJSONValue& node, JSONTypeSet& out);
    static core::DResult CheckUniqueElements(const DJSONArray& array, JSONTypeSet allowed);

    core::DResult ValidateNode(const DJSONValue& value, const DJSONValue& node, const DJSONValue& root,
                               uint32_t depth) const;
    static bool TypeAllows(const DJSONValue& node, const char* name);

private:
    using ReferenceCache = DHashSet<DHashMapPair<DString, const DJSONValue*>>;

    core::DResult CheckReference(const DJSONValue& node, const DJSONValue* root);
    core::DResult ValidateObject(const DJSONValue& value, const DJSONValue& node, const DJSONValue& root,
                                 uint32_t depth) const;
    core::DResult ValidateArray(const DJSONValue& value, const DJSONValue& node, const DJSONValue& root,
                                uint32_t depth) const;
    static core::DResult ValidateString(const char* text, uint32_t length, const DJSONValue& node);
    static core::DResult ValidateNumber(double x, const DJSONValue& node);
    static core::DResult ValidateInteger(uint64_t magnitude, bool negative, const DJSONValue& node);
    static core::DResult ValidateBoolean(bool value, const DJSONValue& node);
    static core::DResult ValidateNull(const DJSONValue& node);

    DJSONValue m_schema;  // an Object once loaded
    ReferenceCache m_references;
};

}  // namespace tk::utilities
