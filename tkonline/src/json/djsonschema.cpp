#include "tkonline/json/djsonschema.h"

#include <cmath>
#include <cstring>

#include "tkonline/json/djsonschemaformats.h"
#include "tkonline/json/djsontext.h"

namespace tk::utilities {

using core::DResult;

namespace {

constexpr const char* kTypeNames[] = {"object", "array", "string", "number", "integer", "boolean", "null"};
constexpr double kMultipleTolerance = 2.220446049250313e-16;  // 2^-52
constexpr uint32_t kReferenceMaxBytes = 255;

const DJSONObject* ObjectOf(const DJSONValue* value)
{
    const DJSONObject* const object = value ? value->GetObject() : nullptr;
    return object != nullptr && object->HasStorage() ? object : nullptr;
}

const DJSONValue* Get(const DJSONValue& node, const char* key)
{
    return node.Member(key);
}

bool IsTrue(const DJSONValue* value)
{
    return value != nullptr && value->IsBool() && value->GetBool();
}

bool IsFalse(const DJSONValue* value)
{
    return value != nullptr && value->IsBool() && !value->GetBool();
}

bool IsNonEmptyObject(const DJSONValue* value)
{
    const DJSONObject* const object = ObjectOf(value);
    return object != nullptr && object->Count() > 0;
}

bool IsNonEmptyArray(const DJSONValue* value)
{
    const DJSONArray* const array = value ? value->GetArray() : nullptr;
    return array != nullptr && array->IsValid() && array->Size() > 0;
}

bool IsBoolOrObject(const DJSONValue* value)
{
    return value->IsBool() || ObjectOf(value) != nullptr;
}

// The characters of a String or Char value; false for other kinds.
bool TextOf(const DJSONValue& value, const char*& text, uint32_t& length, char& scratch)
{
    if (value.IsChar()) {
        scratch = value.GetChar();
        text = &scratch;
        length = 1;
        return true;
    }
    const DString* const string = value.GetString();
    if (string == nullptr || !string->IsValid()) {
        return false;
    }
    text = string->Data();
    length = string->Length();
    return true;
}

bool TextEquals(const DJSONValue& value, const char* text, uint32_t length)
{
    const char* other = nullptr;
    uint32_t other_length = 0;
    char scratch = 0;
    return TextOf(value, other, other_length, scratch) && other_length == length &&
           std::memcmp(other, text, length) == 0;
}

double NumberAsDouble(const DJSONValue& value)
{
    if (value.IsUnsigned()) {
        return static_cast<double>(value.GetUInt64());
    }
    if (value.IsSigned()) {
        return static_cast<double>(value.GetInt64());
    }
    return value.AsDouble();
}

// A signed 64-bit magnitude: the sign and the absolute value, with zero
// never negative, so that bounds near 2^64 compare exactly.
struct Magnitude {
    bool Negative;
    uint64_t Value;
};

Magnitude MagnitudeOf(const DJSONValue& value)
{
    if (value.IsSigned()) {
        const int64_t v = value.GetInt64();
        return v < 0 ? Magnitude{true, 0 - static_cast<uint64_t>(v)} : Magnitude{false, static_cast<uint64_t>(v)};
    }
    return Magnitude{false, value.GetUInt64()};
}

int Compare(Magnitude a, Magnitude b)
{
    if (a.Negative != b.Negative) {
        return a.Negative ? -1 : 1;
    }
    if (a.Value == b.Value) {
        return 0;
    }
    const bool less = a.Value < b.Value;
    return (less != a.Negative) ? -1 : 1;
}

// The value against a floating-point bound: by sign first, then by the
// magnitudes as doubles.
int CompareToDouble(Magnitude a, double bound)
{
    const bool bound_negative = bound < 0.0;
    if (a.Negative != bound_negative) {
        return a.Negative ? -1 : 1;
    }
    const double ma = static_cast<double>(a.Value);
    const double mb = std::fabs(bound);
    if (ma == mb) {
        return 0;
    }
    return ((ma < mb) != a.Negative) ? -1 : 1;
}

int CompareToBound(Magnitude a, const DJSONValue& bound)
{
    if (bound.IsInteger()) {
        return Compare(a, MagnitudeOf(bound));
    }
    return CompareToDouble(a, bound.AsDouble());
}

bool IsUnsignedCount(const DJSONValue* value)
{
    return value != nullptr && value->IsUnsigned();
}

// Checks a count against the node's keywords named min_key and max_key: each
// present keyword must be an unsigned integer (else kSchemaNodeBad), then the
// count must not be below the first (too_few) nor above the second (too_many).
DResult CheckCountBounds(uint64_t count, const DJSONValue& node, const char* min_key, const char* max_key,
                         int32_t too_few, int32_t too_many)
{
    const DJSONValue* const lowest = Get(node, min_key);
    const DJSONValue* const highest = Get(node, max_key);
    if ((lowest != nullptr && !lowest->IsUnsigned()) || (highest != nullptr && !highest->IsUnsigned())) {
        return DResult(kSchemaNodeBad);
    }
    if (lowest != nullptr && count < lowest->GetUInt64()) {
        return DResult(too_few);
    }
    if (highest != nullptr && count > highest->GetUInt64()) {
        return DResult(too_many);
    }
    return DResult(0);
}

// Checks a value against the node's "enum" keyword, if any: success when some
// element satisfies matches(element), not_listed when none does, and
// kSchemaNodeBad when the keyword is not an array.
template <typename Matches>
DResult CheckEnum(const DJSONValue& node, int32_t not_listed, Matches matches)
{
    const DJSONValue* const enumeration = Get(node, "enum");
    if (enumeration == nullptr) {
        return DResult(0);
    }
    const DJSONArray* const elements = enumeration->GetArray();
    if (elements == nullptr || !elements->IsValid()) {
        return DResult(kSchemaNodeBad);
    }
    for (const DJSONValue& element : *elements) {
        if (matches(element)) {
            return DResult(0);
        }
    }
    return DResult(not_listed);
}

}  // namespace

// --- loading ---------------------------------------------------------------

bool DJSONSchema::IsLoaded() const
{
    return ObjectOf(&m_schema) != nullptr;
}

void DJSONSchema::Unload()
{
    m_references = ReferenceCache();
    m_schema.Clear();
    m_schema = DJSONValue();
}

DResult DJSONSchema::Load(const char* text)
{
    if (text == nullptr) {
        return DResult(core::kInvalidArgument);
    }
    if (text[0] == '\0') {
        return DResult(kSchemaTextEmpty);
    }
    const DString source(text);
    if (!source.IsValid()) {
        return DResult(core::kOutOfMemory);
    }
    DJSONValue parsed;
    uint32_t end = 0;
    const DResult read = ParseObject(source, 0, end, parsed);
    if (read.IsFailure()) {
        return read;
    }
    // The check records references into the new document only: entries of
    // the held document are set aside and come back if the check fails, so
    // the cache never points into a discarded document.
    ReferenceCache held = std::move(m_references);
    m_references = ReferenceCache();
    const DResult checked = CheckSchemaNode(parsed, &parsed);
    if (checked.IsFailure()) {
        m_references = std::move(held);
        return checked;
    }
    m_schema = std::move(parsed);
    return DResult(0);
}

DResult DJSONSchema::ParseTypeKeyword(const DJSONValue& node, JSONTypeSet& out)
{
    out = JSONTypeSet{};
    const DJSONValue* const type = Get(node, "type");
    if (type == nullptr) {
        return DResult(0);
    }
    const DJSONValue* names = type;
    uint32_t count = 1;
    if (!type->IsText()) {
        if (!IsNonEmptyArray(type)) {
            return DResult(kSchemaTypeBad);
        }
        names = type->GetArray()->Data();
        count = type->GetArray()->Size();
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = nullptr;
        uint32_t length = 0;
        char scratch = 0;
        if (!TextOf(names[i], text, length, scratch)) {
            return DResult(kSchemaTypeNotString);
        }
        bool found = false;
        for (uint32_t t = 0; t < 7; ++t) {
            if (std::strlen(kTypeNames[t]) == length && std::memcmp(kTypeNames[t], text, length) == 0) {
                out.Raise(static_cast<JSONType>(t));
                found = true;
                break;
            }
        }
        if (!found) {
            return DResult(kSchemaTypeUnknownName);
        }
    }
    return DResult(0);
}

DResult DJSONSchema::CheckUniqueElements(const DJSONArray& array, JSONTypeSet allowed)
{
    if (!array.IsValid()) {
        return DResult(core::kNoStorage);
    }
    const bool any = allowed.IsEmpty();
    // Sets made on first use; integers of either sign keep separate sets.
    DHashSet<DHashMapPair<DString, bool>> strings;
    DHashSet<DHashMapPair<uint64_t, bool>> signed_values;
    DHashSet<DHashMapPair<uint64_t, bool>> unsigned_values;
    bool seen_true = false;
    bool seen_false = false;
    bool seen_null = false;

    auto insert_number = [](DHashSet<DHashMapPair<uint64_t, bool>>& set, uint64_t key) -> DResult {
        if (!set.HasStorage()) {
            set = DHashSet<DHashMapPair<uint64_t, bool>>(1);
            if (!set.HasStorage()) {
                return DResult(core::kOutOfMemory);
            }
        }
        if (set.Find(key).Result == HashSetQuery<DHashMapPair<uint64_t, bool>>::SUCCEED_FOUND) {
            return DResult(kSchemaElementRepeated);
        }
        return set.SetImpl(DHashMapPair<uint64_t, bool>(key, true));
    };

    for (const DJSONValue& element : array) {
        DResult result(0);
        const char* text = nullptr;
        uint32_t length = 0;
        char scratch = 0;
        if (TextOf(element, text, length, scratch)) {
            if (!any && !allowed.Has(kJSONTypeString)) {
                return DResult(kSchemaElementKindNotAdmitted);
            }
            if (!strings.HasStorage()) {
                strings = DHashSet<DHashMapPair<DString, bool>>(1);
                if (!strings.HasStorage()) {
                    return DResult(core::kOutOfMemory);
                }
            }
            DString key(text, length);
            if (!key.IsValid()) {
                return DResult(core::kOutOfMemory);
            }
            if (strings.Find(key).Result == HashSetQuery<DHashMapPair<DString, bool>>::SUCCEED_FOUND) {
                return DResult(kSchemaElementRepeated);
            }
            result = strings.SetImpl(DHashMapPair<DString, bool>(std::move(key), true));
        } else if (element.IsInteger()) {
            if (!any && !allowed.Has(kJSONTypeNumber) && !allowed.Has(kJSONTypeInteger)) {
                return DResult(kSchemaElementKindNotAdmitted);
            }
            result = element.IsSigned() ? insert_number(signed_values, static_cast<uint64_t>(element.GetInt64()))
                                        : insert_number(unsigned_values, element.GetUInt64());
        } else if (element.IsBool()) {
            if (!any && !allowed.Has(kJSONTypeBoolean)) {
                return DResult(kSchemaElementKindNotAdmitted);
            }
            bool& seen = element.GetBool() ? seen_true : seen_false;
            if (seen) {
                return DResult(kSchemaElementRepeated);
            }
            seen = true;
        } else if (element.IsNull()) {
            if (!any && !allowed.Has(kJSONTypeNull)) {
                return DResult(kSchemaElementKindNotAdmitted);
            }
            if (seen_null) {
                return DResult(kSchemaElementRepeated);
            }
            seen_null = true;
        } else if (element.IsObject() || element.IsArray()) {
            const JSONType needed = element.IsObject() ? kJSONTypeObject : kJSONTypeArray;
            if (!any && !allowed.Has(needed)) {
                return DResult(kSchemaElementKindNotAdmitted);
            }
        } else {
            return DResult(kSchemaElementNotComparable);
        }
        if (result.IsFailure()) {
            return result;
        }
    }
    return DResult(0);
}

DResult DJSONSchema::ResolveReference(const DJSONValue& node, const DJSONValue* root, const DJSONValue*& target) const
{
    target = nullptr;
    const DJSONValue* const reference = Get(node, "$ref");
    if (reference == nullptr) {
        return DResult(0);
    }
    const DString* const text = reference->GetString();
    if (text == nullptr || !text->IsValid() || text->Length() == 0 || text->Data()[0] != '#') {
        return DResult(kSchemaReferenceUnresolved);
    }
    if (m_references.HasStorage()) {
        const auto query = m_references.FindText(text->Data());
        if (query.Result == HashSetQuery<DHashMapPair<DString, const DJSONValue*>>::SUCCEED_FOUND &&
            query.Item()->Value != nullptr) {
            target = query.Item()->Value;
            return DResult(0);
        }
    }
    // Walk member names from the root; segments are taken byte for byte.
    const DJSONValue* current = root;
    const char* const data = text->Data();
    const uint32_t length = text->Length();
    uint32_t i = 1;
    while (i < length) {
        if (data[i] == '/') {
            ++i;
            continue;
        }
        uint32_t j = i;
        while (j < length && data[j] != '/') {
            ++j;
        }
        const DJSONObject* const object = ObjectOf(current);
        if (object == nullptr) {
            return DResult(kSchemaReferenceUnresolved);
        }
        DString segment(data + i, j - i);
        if (!segment.IsValid()) {
            return DResult(kSchemaReferenceUnresolved);
        }
        const auto query = object->Find(segment);
        if (query.Result != DJSONQuery::SUCCEED_FOUND || ObjectOf(&query.Item()->Value) == nullptr) {
            return DResult(kSchemaReferenceUnresolved);
        }
        current = &query.Item()->Value;
        i = j;
    }
    if (current == root || ObjectOf(current) == nullptr) {
        return DResult(kSchemaReferenceUnresolved);
    }
    target = current;
    return DResult(0);
}

DResult DJSONSchema::CheckReference(const DJSONValue& node, const DJSONValue* root)
{
    const DJSONValue* const reference = Get(node, "$ref");
    const DString* const text = reference->GetString();
    if (text == nullptr || !text->IsValid()) {
        return DResult(kSchemaReferenceNotString);
    }
    if (text->Length() > kReferenceMaxBytes) {
        return DResult(kSchemaReferenceTooLong);
    }
    switch (MatchWhole("#(/[^/]+)+$", text->Data(), text->Length(), false)) {
        case RegexOutcome::Match:
            break;
        case RegexOutcome::NoMatch:
            return DResult(kSchemaReferenceMalformed);
        case RegexOutcome::EngineFailure:
            return DResult(kSchemaRegexFailure);
    }
    const DJSONValue* target = nullptr;
    const DResult resolved = ResolveReference(node, root, target);
    if (resolved.IsFailure()) {
        return resolved;
    }
    if (!m_references.HasStorage()) {
        m_references = ReferenceCache(1);
    }
    if (m_references.HasStorage() && m_references.FindText(text->Data()).Result !=
                                         HashSetQuery<DHashMapPair<DString, const DJSONValue*>>::SUCCEED_FOUND) {
        DString key;
        if (key.CopyFrom(*text).IsSuccess() && key.IsValid()) {
            // A reference that cannot be recorded is walked again when used.
            (void)m_references.SetImpl(DHashMapPair<DString, const DJSONValue*>(std::move(key), target));
        }
    }
    return DResult(0);
}

DResult DJSONSchema::CheckSchemaNode(const DJSONValue& node, const DJSONValue* root)
{
    if (ObjectOf(&node) == nullptr) {
        return DResult(kSchemaNodeBad);
    }
    if (Get(node, "$ref") != nullptr) {
        const DResult reference = CheckReference(node, root);
        if (reference.IsFailure()) {
            return reference;
        }
    }
    JSONTypeSet types;
    const DResult typed = ParseTypeKeyword(node, types);
    if (typed.IsFailure()) {
        return typed;
    }
    const bool typed_present = !types.IsEmpty();
    auto excluded = [&](JSONType type) { return typed_present && !types.Has(type); };
    const bool numeric_excluded = typed_present && !types.Has(kJSONTypeNumber) && !types.Has(kJSONTypeInteger);

    // Rows of count pairs: both unsigned, minimum not above maximum.
    struct CountPair {
        const char* Minimum;
        const char* Maximum;
        JSONType Type;
    };
    static constexpr CountPair kPairs[] = {{"minProperties", "maxProperties", kJSONTypeObject},
                                           {"minItems", "maxItems", kJSONTypeArray},
                                           {"minLength", "maxLength", kJSONTypeString}};
    for (const CountPair& pair : kPairs) {
        const DJSONValue* const low = Get(node, pair.Minimum);
        const DJSONValue* const high = Get(node, pair.Maximum);
        if (low == nullptr && high == nullptr) {
            continue;
        }
        if (excluded(pair.Type)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if ((low && !IsUnsignedCount(low)) || (high && !IsUnsignedCount(high))) {
            return DResult(kSchemaCountNotUnsigned);
        }
        if (low && high && low->GetUInt64() > high->GetUInt64()) {
            return DResult(kSchemaBoundsCrossed);
        }
    }

    if (const DJSONValue* names = Get(node, "propertyNames")) {
        if (excluded(kJSONTypeObject)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!IsNonEmptyObject(names)) {
            return DResult(kSchemaPropertyNamesBad);
        }
        // Property names see only references already met in the document.
        const DResult sub = CheckSchemaNode(*names, nullptr);
        if (sub.IsFailure()) {
            return sub;
        }
    }

    if (const DJSONValue* properties = Get(node, "properties")) {
        if (excluded(kJSONTypeObject)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!IsNonEmptyObject(properties)) {
            return DResult(kSchemaPropertiesBad);
        }
        for (const DJSONMember& member : *properties->GetObject()) {
            if (ObjectOf(&member.Value) == nullptr) {
                return DResult(kSchemaPropertyNotObject);
            }
            const DResult sub = CheckSchemaNode(member.Value, root);
            if (sub.IsFailure()) {
                return sub;
            }
        }
    }

    JSONTypeSet strings_only;
    strings_only.Raise(kJSONTypeString);
    auto is_uniqueness_failure = [](DResult result) {
        return result == kSchemaElementKindNotAdmitted || result == kSchemaElementRepeated ||
               result == kSchemaElementNotComparable;
    };

    if (const DJSONValue* required = Get(node, "required")) {
        if (excluded(kJSONTypeObject)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!IsNonEmptyArray(required)) {
            return DResult(kSchemaRequiredBad);
        }
        const DResult unique = CheckUniqueElements(*required->GetArray(), strings_only);
        if (unique.IsFailure()) {
            return is_uniqueness_failure(unique) ? DResult(kSchemaElementsNotUnique) : unique;
        }
    }

    if (const DJSONValue* dependencies = Get(node, "dependencies")) {
        if (excluded(kJSONTypeObject)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!IsNonEmptyObject(dependencies)) {
            return DResult(kSchemaDependenciesBad);
        }
        for (const DJSONMember& member : *dependencies->GetObject()) {
            if (!IsNonEmptyArray(&member.Value)) {
                return DResult(kSchemaDependencyNotArray);
            }
            const DResult unique = CheckUniqueElements(*member.Value.GetArray(), strings_only);
            if (unique.IsFailure()) {
                return is_uniqueness_failure(unique) ? DResult(kSchemaDependencyElements) : unique;
            }
        }
    }

    if (const DJSONValue* additional = Get(node, "additionalProperties")) {
        if (excluded(kJSONTypeObject)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!IsBoolOrObject(additional)) {
            return DResult(kSchemaAdditionalPropertiesBad);
        }
        if (!additional->IsBool()) {
            const DResult sub = CheckSchemaNode(*additional, root);
            if (sub.IsFailure()) {
                return sub;
            }
        }
    }

    const DJSONValue* const additional_items = Get(node, "additionalItems");
    if (const DJSONValue* items = Get(node, "items")) {
        if (excluded(kJSONTypeArray)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (ObjectOf(items) != nullptr && additional_items != nullptr &&
            (ObjectOf(additional_items) != nullptr || IsTrue(additional_items))) {
            return DResult(kSchemaItemsObjectWithAdditional);
        }
        if (ObjectOf(items) != nullptr) {
            const DResult sub = CheckSchemaNode(*items, root);
            if (sub.IsFailure()) {
                return sub;
            }
        } else if (IsNonEmptyArray(items)) {
            for (const DJSONValue& element : *items->GetArray()) {
                if (ObjectOf(&element) == nullptr) {
                    return DResult(kSchemaItemsElementNotObject);
                }
                const DResult sub = CheckSchemaNode(element, root);
                if (sub.IsFailure()) {
                    return sub;
                }
            }
        } else {
            return DResult(kSchemaItemsBad);
        }
    }

    if (const DJSONValue* contains = Get(node, "contains")) {
        if (excluded(kJSONTypeArray)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (ObjectOf(contains) == nullptr) {
            return DResult(kSchemaContainsNotObject);
        }
        const DResult sub = CheckSchemaNode(*contains, root);
        if (sub.IsFailure()) {
            return sub;
        }
    }

    if (additional_items != nullptr) {
        if (excluded(kJSONTypeArray)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!IsBoolOrObject(additional_items)) {
            return DResult(kSchemaAdditionalItemsBad);
        }
        if (!additional_items->IsBool()) {
            const DResult sub = CheckSchemaNode(*additional_items, root);
            if (sub.IsFailure()) {
                return sub;
            }
        }
    }

    if (const DJSONValue* unique = Get(node, "uniqueItems")) {
        if (excluded(kJSONTypeArray)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!unique->IsBool()) {
            return DResult(kSchemaUniqueNotBool);
        }
    }

    // Text keywords that name one of a closed list of values.
    struct NamedKeyword {
        const char* Key;
        DJSONSchemaCode NotString;
        DJSONSchemaCode Unknown;
        const char* const* Names;
        uint32_t Count;
    };
    static constexpr const char* kEncodings[] = {"7bit", "8bit", "binary", "quoted-printable", "base64"};
    static constexpr const char* kFormats[] = {"date-time", "date",     "time", "ipv4",
                                               "email",     "hostname", "uri",  "uri-reference"};
    static constexpr NamedKeyword kNamed[] = {
        {"contentEncoding", kSchemaEncodingNotString, kSchemaEncodingUnknown, kEncodings, 5},
        {"pattern", kSchemaPatternNotString, kSchemaPatternNotString, nullptr, 0},
        {"format", kSchemaFormatNotString, kSchemaFormatUnknown, kFormats, 8},
    };
    for (const NamedKeyword& keyword : kNamed) {
        const DJSONValue* const value = Get(node, keyword.Key);
        if (value == nullptr) {
            continue;
        }
        if (excluded(kJSONTypeString)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        const DString* const text = value->GetString();
        if (text == nullptr || !text->IsValid()) {
            return DResult(keyword.NotString);
        }
        if (keyword.Names == nullptr) {
            continue;
        }
        bool named = false;
        for (uint32_t i = 0; i < keyword.Count && !named; ++i) {
            named = std::strlen(keyword.Names[i]) == text->Length() &&
                    std::memcmp(keyword.Names[i], text->Data(), text->Length()) == 0;
        }
        if (!named) {
            return DResult(keyword.Unknown);
        }
    }

    const bool floats_allowed = typed_present && types.Has(kJSONTypeNumber) && !types.Has(kJSONTypeInteger);
    const DJSONValue* const multiple = Get(node, "multipleOf");
    const DJSONValue* const minimum = Get(node, "minimum");
    const DJSONValue* const maximum = Get(node, "maximum");
    for (const DJSONValue* bound : {multiple, minimum, maximum}) {
        if (bound == nullptr) {
            continue;
        }
        if (numeric_excluded || !bound->IsNumber() || (bound->IsFloating() && !floats_allowed)) {
            return DResult(kSchemaKeywordExcludedByType);
        }
    }
    if (multiple != nullptr) {
        const bool positive = multiple->IsSigned()     ? multiple->GetInt64() >= 1
                              : multiple->IsUnsigned() ? multiple->GetUInt64() != 0
                                                       : multiple->AsDouble() > 0.0;
        if (!positive) {
            return DResult(kSchemaMultipleNotPositive);
        }
    }
    const DJSONValue* const exclusive_minimum = Get(node, "exclusiveMinimum");
    const DJSONValue* const exclusive_maximum = Get(node, "exclusiveMaximum");
    for (const DJSONValue* exclusive : {exclusive_minimum, exclusive_maximum}) {
        if (exclusive == nullptr) {
            continue;
        }
        if (numeric_excluded) {
            return DResult(kSchemaKeywordExcludedByType);
        }
        if (!exclusive->IsBool()) {
            return DResult(kSchemaExclusiveNotBool);
        }
    }
    if (minimum != nullptr && maximum != nullptr) {
        const double low = NumberAsDouble(*minimum);
        const double high = NumberAsDouble(*maximum);
        const bool strict = IsTrue(exclusive_minimum) || IsTrue(exclusive_maximum);
        if (strict ? !(low < high) : low > high) {
            return DResult(kSchemaBoundsCrossed);
        }
    }

    if (const DJSONValue* constant = Get(node, "const")) {
        if (types.Count() > 1) {
            return DResult(kSchemaConstBadKind);
        }
        if (typed_present) {
            bool admitted = false;
            if (constant->IsObject()) {
                admitted = types.Has(kJSONTypeObject);
            } else if (constant->IsArray()) {
                admitted = types.Has(kJSONTypeArray);
            } else if (constant->IsText()) {
                admitted = types.Has(kJSONTypeString);
            } else if (constant->IsFloating()) {
                admitted = types.Has(kJSONTypeNumber);
            } else if (constant->IsInteger()) {
                admitted = types.Has(kJSONTypeNumber) || types.Has(kJSONTypeInteger);
            } else if (constant->IsBool()) {
                admitted = types.Has(kJSONTypeBoolean);
            } else if (constant->IsNull()) {
                admitted = types.Has(kJSONTypeNull);
            }
            if (!admitted) {
                return DResult(kSchemaConstBadKind);
            }
        }
    }

    if (const DJSONValue* enumeration = Get(node, "enum")) {
        if (!IsNonEmptyArray(enumeration)) {
            return DResult(kSchemaEnumBadArray);
        }
        const DResult unique = CheckUniqueElements(*enumeration->GetArray(), types);
        if (unique.IsFailure()) {
            return is_uniqueness_failure(unique) ? DResult(kSchemaElementsNotUnique) : unique;
        }
    }

    const DJSONValue* const condition = Get(node, "if");
    const DJSONValue* const then_branch = Get(node, "then");
    const DJSONValue* const else_branch = Get(node, "else");
    if ((condition == nullptr && (then_branch != nullptr || else_branch != nullptr)) ||
        (condition != nullptr && then_branch == nullptr)) {
        return DResult(kSchemaIfWithoutThen);
    }
    for (const DJSONValue* branch : {condition, then_branch, else_branch}) {
        if (branch == nullptr) {
            continue;
        }
        if (!IsBoolOrObject(branch)) {
            return DResult(kSchemaIfBadValue);
        }
        if (!branch->IsBool()) {
            const DResult sub = CheckSchemaNode(*branch, root);
            if (sub.IsFailure()) {
                return sub;
            }
        }
    }

    for (const char* key : {"allOf", "anyOf", "oneOf"}) {
        const DJSONValue* const list = Get(node, key);
        if (list == nullptr) {
            continue;
        }
        if (!IsNonEmptyArray(list)) {
            return DResult(kSchemaCombinatorBadArray);
        }
        for (const DJSONValue& element : *list->GetArray()) {
            if (ObjectOf(&element) == nullptr) {
                return DResult(kSchemaCombinatorNotObject);
            }
            const DResult sub = CheckSchemaNode(element, root);
            if (sub.IsFailure()) {
                return sub;
            }
        }
    }

    if (const DJSONValue* negated = Get(node, "not")) {
        if (ObjectOf(negated) == nullptr) {
            return DResult(kSchemaNotBadValue);
        }
        const DResult sub = CheckSchemaNode(*negated, root);
        if (sub.IsFailure()) {
            return sub;
        }
    }
    return DResult(0);
}

// --- validation ------------------------------------------------------------
//
// Nodes reached only through "$ref" were never checked at load, so every
// keyword read below tests its kind; a keyword of the wrong kind makes the
// node unusable (-918) rather than being read as another kind.

DResult DJSONSchema::Validate(const DJSONValue& value) const
{
    if (!IsLoaded()) {
        return DResult(kSchemaNodeBad);
    }
    return ValidateNode(value, m_schema, m_schema, 0);
}

bool DJSONSchema::TypeAllows(const DJSONValue& node, const char* name)
{
    const DJSONValue* const type = Get(node, "type");
    if (type == nullptr) {
        return true;
    }
    const uint32_t length = static_cast<uint32_t>(std::strlen(name));
    const bool integer_asked = std::strcmp(name, "integer") == 0;
    auto admits = [&](const DJSONValue& listed) {
        return TextEquals(listed, name, length) || (integer_asked && TextEquals(listed, "number", 6));
    };
    if (type->IsText()) {
        return admits(*type);
    }
    const DJSONArray* const names = type->GetArray();
    if (names == nullptr || !names->IsValid()) {
        return false;
    }
    for (const DJSONValue& listed : *names) {
        if (admits(listed)) {
            return true;
        }
    }
    return false;
}

DResult DJSONSchema::ValidateNode(const DJSONValue& value, const DJSONValue& node, const DJSONValue& root,
                                  uint32_t depth) const
{
    if (!value.IsValid()) {
        return DResult(kSchemaValueInvalid);
    }
    if (ObjectOf(&node) == nullptr || ObjectOf(&root) == nullptr) {
        return DResult(kSchemaNodeBad);
    }
    if (depth >= kSchemaMaxValidationDepth) {
        return DResult(kSchemaReferenceUnresolved);
    }
    const DJSONValue* target = nullptr;
    const DResult resolved = ResolveReference(node, &root, target);
    if (resolved.IsFailure()) {
        return resolved;
    }
    if (target != nullptr) {
        return ValidateNode(value, *target, root, depth + 1);
    }

    if (const DJSONValue* constant = Get(node, "const")) {
        if (!value.Equals(*constant)) {
            return DResult(kSchemaConstMismatch);
        }
    }

    if (const DJSONValue* condition = Get(node, "if")) {
        bool holds = false;
        if (condition->IsBool()) {
            holds = condition->GetBool();
        } else if (ObjectOf(condition) != nullptr) {
            holds = ValidateNode(value, *condition, root, depth + 1).IsSuccess();
        } else {
            return DResult(kSchemaNodeBad);
        }
        const DJSONValue* const applied = Get(node, holds ? "then" : "else");
        if (applied != nullptr) {
            if (applied->IsBool()) {
                if (!applied->GetBool()) {
                    return DResult(kSchemaThenElseFalse);
                }
            } else if (ObjectOf(applied) != nullptr) {
                const DResult branch = ValidateNode(value, *applied, root, depth + 1);
                if (branch.IsFailure()) {
                    return branch;
                }
            } else {
                return DResult(kSchemaNodeBad);
            }
        }
    }

    for (const char* key : {"allOf", "anyOf", "oneOf"}) {
        const DJSONValue* const list = Get(node, key);
        if (list == nullptr) {
            continue;
        }
        const DJSONArray* const elements = list->GetArray();
        if (elements == nullptr || !elements->IsValid()) {
            return DResult(kSchemaNodeBad);
        }
        const bool all = std::strcmp(key, "allOf") == 0;
        const bool any = std::strcmp(key, "anyOf") == 0;
        DResult last(0);
        uint32_t passed = 0;
        for (const DJSONValue& element : *elements) {
            last = ValidateNode(value, element, root, depth + 1);
            if (all) {
                if (last.IsFailure()) {
                    return last;
                }
            } else if (any) {
                if (last.IsSuccess()) {
                    break;
                }
            } else if (last.IsSuccess() && ++passed == 2) {
                break;
            }
        }
        if (any && last.IsFailure()) {
            return last;
        }
        if (!all && !any && passed != 1) {
            return DResult(kSchemaOneOf);
        }
    }

    if (const DJSONValue* negated = Get(node, "not")) {
        if (ValidateNode(value, *negated, root, depth + 1).IsSuccess()) {
            return DResult(kSchemaNotMatched);
        }
    }

    switch (value.Kind()) {
        case Object:
            return ValidateObject(value, node, root, depth);
        case Array:
            return ValidateArray(value, node, root, depth);
        case String: {
            const DString* const text = value.GetString();
            if (text == nullptr || !text->IsValid()) {
                return DResult(core::kNoStorage);
            }
            return ValidateString(text->Data(), text->Length(), node);
        }
        case Char: {
            const char c = value.GetChar();
            return ValidateString(&c, 1, node);
        }
        case Int64:
        case UInt64: {
            const Magnitude m = MagnitudeOf(value);
            return ValidateInteger(m.Value, m.Negative, node);
        }
        case Bool:
            return ValidateBoolean(value.GetBool(), node);
        case Null:
            return ValidateNull(node);
        case WideChar:
        case WideString:
            return DResult(0);
        default:
            return ValidateNumber(value.AsDouble(), node);
    }
}

DResult DJSONSchema::ValidateBoolean(bool value, const DJSONValue& node)
{
    if (!TypeAllows(node, "boolean")) {
        return DResult(kSchemaBooleanType);
    }
    return CheckEnum(node, kSchemaBooleanEnum,
                     [value](const DJSONValue& element) { return element.IsBool() && element.GetBool() == value; });
}

DResult DJSONSchema::ValidateNull(const DJSONValue& node)
{
    if (!TypeAllows(node, "null")) {
        return DResult(kSchemaNullType);
    }
    return CheckEnum(node, kSchemaNullEnum, [](const DJSONValue& element) { return element.IsNull(); });
}

DResult DJSONSchema::ValidateNumber(double x, const DJSONValue& node)
{
    if (!TypeAllows(node, "number")) {
        return DResult(kSchemaNumberType);
    }
    const DJSONValue* const multiple = Get(node, "multipleOf");
    const DJSONValue* const minimum = Get(node, "minimum");
    const DJSONValue* const maximum = Get(node, "maximum");
    for (const DJSONValue* keyword : {multiple, minimum, maximum}) {
        if (keyword != nullptr && !keyword->IsNumber()) {
            return DResult(kSchemaNodeBad);
        }
    }
    if (multiple != nullptr && !(std::fabs(std::fmod(x, NumberAsDouble(*multiple))) < kMultipleTolerance)) {
        return DResult(kSchemaNumberMultipleOf);
    }
    if (minimum != nullptr) {
        const double t = NumberAsDouble(*minimum);
        if (IsTrue(Get(node, "exclusiveMinimum"))) {
            if (!(x > t)) {
                return DResult(kSchemaNumberExclusiveMinimum);
            }
        } else if (x < t) {
            return DResult(kSchemaNumberMinimum);
        }
    }
    if (maximum != nullptr) {
        const double w = NumberAsDouble(*maximum);
        if (IsTrue(Get(node, "exclusiveMaximum"))) {
            if (!(x < w)) {
                return DResult(kSchemaNumberExclusiveMaximum);
            }
        } else if (x > w) {
            return DResult(kSchemaNumberMaximum);
        }
    }
    return DResult(0);
}

DResult DJSONSchema::ValidateInteger(uint64_t magnitude, bool negative, const DJSONValue& node)
{
    const Magnitude value{negative && magnitude != 0, magnitude};
    if (!TypeAllows(node, "integer")) {
        return DResult(kSchemaIntegerType);
    }
    const DJSONValue* const multiple = Get(node, "multipleOf");
    const DJSONValue* const minimum = Get(node, "minimum");
    const DJSONValue* const maximum = Get(node, "maximum");
    for (const DJSONValue* keyword : {multiple, minimum, maximum}) {
        if (keyword != nullptr && !keyword->IsNumber()) {
            return DResult(kSchemaNodeBad);
        }
    }
    if (multiple != nullptr) {
        bool divides = false;
        if (multiple->IsInteger()) {
            const uint64_t divisor = MagnitudeOf(*multiple).Value;
            divides = divisor != 0 && magnitude % divisor == 0;
        } else {
            divides = std::fabs(std::fmod(static_cast<double>(magnitude), multiple->AsDouble())) < kMultipleTolerance;
        }
        if (!divides) {
            return DResult(kSchemaIntegerMultipleOf);
        }
    }
    if (minimum != nullptr) {
        const int order = CompareToBound(value, *minimum);
        if (IsTrue(Get(node, "exclusiveMinimum"))) {
            const bool bound_non_negative =
                minimum->IsInteger() ? !MagnitudeOf(*minimum).Negative : !(minimum->AsDouble() < 0.0);
            if (value.Negative && bound_non_negative) {
                return DResult(kSchemaIntegerMinimum);
            }
            if (order <= 0) {
                return DResult(kSchemaIntegerExclusiveMinimum);
            }
        } else if (order < 0) {
            return DResult(kSchemaIntegerMinimum);
        }
    }
    if (maximum != nullptr) {
        const int order = CompareToBound(value, *maximum);
        if (IsTrue(Get(node, "exclusiveMaximum"))) {
            const bool bound_negative =
                maximum->IsInteger() ? MagnitudeOf(*maximum).Negative : maximum->AsDouble() < 0.0;
            if (!value.Negative && bound_negative) {
                return DResult(kSchemaIntegerMaximum);
            }
            if (order >= 0) {
                return DResult(kSchemaIntegerExclusiveMaximum);
            }
        } else if (order > 0) {
            return DResult(kSchemaIntegerMaximum);
        }
    }
    return CheckEnum(node, kSchemaIntegerEnum, [&value](const DJSONValue& element) {
        return element.IsInteger() && Compare(MagnitudeOf(element), value) == 0;
    });
}

DResult DJSONSchema::ValidateString(const char* text, uint32_t length, const DJSONValue& node)
{
    if (!TypeAllows(node, "string")) {
        return DResult(kSchemaStringType);
    }
    if (const DResult bounds =
            CheckCountBounds(length, node, "minLength", "maxLength", kSchemaStringMinLength, kSchemaStringMaxLength);
        bounds.IsFailure()) {
        return bounds;
    }
    if (const DJSONValue* encoding = Get(node, "contentEncoding")) {
        if (TextEquals(*encoding, "base64", 6)) {
            // Copied by count: base64 judges every byte, NUL bytes included.
            DString copy("");
            if (!copy.IsValid() || (length > 0 && copy.Append(text, length).IsFailure())) {
                return DResult(core::kOutOfMemory);
            }
            if (!IsBase64(copy)) {
                return DResult(kSchemaStringBase64);
            }
        }
    }
    // Pattern and format see the text up to its first NUL byte.
    const void* const nul = std::memchr(text, 0, length);
    const uint32_t visible = nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - text) : length;
    if (const DJSONValue* pattern = Get(node, "pattern")) {
        const DString* const expression = pattern->GetString();
        if (expression == nullptr || !expression->IsValid()) {
            return DResult(kSchemaNodeBad);
        }
        switch (MatchWhole(expression->Data(), text, visible, false)) {
            case RegexOutcome::Match:
                break;
            case RegexOutcome::NoMatch:
                return DResult(kSchemaStringPattern);
            case RegexOutcome::EngineFailure:
                return DResult(kSchemaRegexFailure);
        }
    }
    if (const DJSONValue* format = Get(node, "format")) {
        const DString* const name = format->GetString();
        if (name == nullptr || !name->IsValid()) {
            return DResult(kSchemaNodeBad);
        }
        DString visible_text(text, visible);
        if (!visible_text.IsValid() && visible > 0) {
            return DResult(core::kOutOfMemory);
        }
        if (!CheckFormat(name->Data(), visible_text, nullptr)) {
            return DResult(kSchemaStringFormat);
        }
    }
    return CheckEnum(node, kSchemaStringEnum,
                     [text, length](const DJSONValue& element) { return TextEquals(element, text, length); });
}

DResult DJSONSchema::ValidateArray(const DJSONValue& value, const DJSONValue& node, const DJSONValue& root,
                                   uint32_t depth) const
{
    if (!TypeAllows(node, "array")) {
        return DResult(kSchemaArrayType);
    }
    const DJSONArray* const elements = value.GetArray();
    if (elements == nullptr || !elements->IsValid()) {
        return DResult(core::kNoStorage);
    }
    const uint64_t n = elements->Size();
    if (const DResult bounds = CheckCountBounds(n, node, "minItems", "maxItems", kSchemaTooFew, kSchemaTooMany);
        bounds.IsFailure()) {
        return bounds;
    }
    const DJSONValue* const items = Get(node, "items");
    const DJSONValue* const contains = Get(node, "contains");
    const DJSONValue* const additional = Get(node, "additionalItems");
    const DJSONValue* const unique = Get(node, "uniqueItems");
    if (items == nullptr && contains == nullptr && additional == nullptr && unique == nullptr) {
        return DResult(0);
    }
    const DJSONValue* const list_schema = ObjectOf(items) != nullptr ? items : nullptr;
    const DJSONArray* const tuple = items != nullptr ? items->GetArray() : nullptr;
    const uint64_t k = tuple != nullptr && tuple->IsValid() ? tuple->Size() : 0;
    const DJSONValue* const additional_schema = ObjectOf(additional) != nullptr ? additional : nullptr;
    if (tuple != nullptr && IsFalse(additional) && n > k) {
        return DResult(kSchemaAdditionalItemsFalse);
    }
    if (contains != nullptr && ObjectOf(contains) == nullptr) {
        return DResult(kSchemaNodeBad);
    }
    bool contained = false;
    DResult contains_code(kSchemaContainsEmpty);
    for (uint32_t i = 0; i < n; ++i) {
        const DJSONValue& element = (*elements)[i];
        const DJSONValue* schema = list_schema;
        if (tuple != nullptr) {
            schema = i < k ? &(*tuple)[i] : additional_schema;
        }
        if (schema != nullptr) {
            const DResult result = ValidateNode(element, *schema, root, depth + 1);
            if (result.IsFailure()) {
                return result;
            }
        }
        if (contains != nullptr && !contained) {
            contains_code = ValidateNode(element, *contains, root, depth + 1);
            contained = contains_code.IsSuccess();
        }
    }
    if (contains != nullptr && !contained) {
        return contains_code;
    }
    if (IsTrue(unique)) {
        const DResult result = CheckUniqueElements(*elements, JSONTypeSet{});
        if (result == kSchemaElementRepeated) {
            return DResult(kSchemaUniqueRepeated);
        }
        if (result == kSchemaElementNotComparable) {
            return DResult(kSchemaUniqueNotComparable);
        }
        return result;
    }
    return DResult(0);
}

DResult DJSONSchema::ValidateObject(const DJSONValue& value, const DJSONValue& node, const DJSONValue& root,
                                    uint32_t depth) const
{
    if (!TypeAllows(node, "object")) {
        return DResult(kSchemaObjectType);
    }
    const DJSONObject* const members = value.GetObject();
    if (members == nullptr || !members->HasStorage()) {
        return DResult(core::kNoStorage);
    }
    const uint64_t m = members->Count();
    if (const DResult bounds =
            CheckCountBounds(m, node, "minProperties", "maxProperties", kSchemaTooFew, kSchemaTooMany);
        bounds.IsFailure()) {
        return bounds;
    }
    if (const DJSONValue* dependencies = Get(node, "dependencies")) {
        const DJSONObject* const table = ObjectOf(dependencies);
        if (table == nullptr) {
            return DResult(kSchemaNodeBad);
        }
        for (const DJSONMember& dependency : *table) {
            if (members->Find(dependency.Key).Result != DJSONQuery::SUCCEED_FOUND) {
                continue;
            }
            const DJSONArray* const names = dependency.Value.GetArray();
            if (names == nullptr || !names->IsValid()) {
                return DResult(kSchemaNodeBad);
            }
            for (const DJSONValue& name : *names) {
                const DString* const text = name.GetString();
                if (text == nullptr || !text->IsValid() || members->Find(*text).Result != DJSONQuery::SUCCEED_FOUND) {
                    return DResult(kSchemaDependencyMissing);
                }
            }
        }
    }
    const DJSONValue* const names_schema = Get(node, "propertyNames");
    const DJSONValue* const properties = Get(node, "properties");
    const DJSONValue* const required = Get(node, "required");
    const DJSONValue* const additional = Get(node, "additionalProperties");
    if (names_schema == nullptr && properties == nullptr && required == nullptr && additional == nullptr) {
        return DResult(0);
    }
    if (IsFalse(additional) && properties == nullptr && m > 0) {
        return DResult(kSchemaAdditionalPropertiesFalse);
    }
    const DJSONObject* const named = ObjectOf(properties);
    const DJSONValue* const additional_schema = ObjectOf(additional) != nullptr ? additional : nullptr;
    if ((properties != nullptr && named == nullptr) || (names_schema != nullptr && ObjectOf(names_schema) == nullptr)) {
        return DResult(kSchemaNodeBad);
    }
    for (const DJSONMember& member : *members) {
        if (names_schema != nullptr) {
            const DResult name_result = ValidateString(member.Key.Data(), member.Key.Length(), *names_schema);
            if (name_result.IsFailure()) {
                return name_result;
            }
        }
        const DJSONValue* schema = additional_schema;
        if (named != nullptr) {
            const auto query = named->Find(member.Key);
            if (query.Result == DJSONQuery::SUCCEED_FOUND) {
                schema = &query.Item()->Value;
            }
        }
        if (schema != nullptr) {
            const DResult result = ValidateNode(member.Value, *schema, root, depth + 1);
            if (result.IsFailure()) {
                return result;
            }
        }
    }
    // Every present member passed; now the names that must be present.
    if (required != nullptr) {
        const DJSONArray* const names = required->GetArray();
        if (names == nullptr || !names->IsValid()) {
            return DResult(kSchemaNodeBad);
        }
        for (const DJSONValue& name : *names) {
            const char* text = nullptr;
            uint32_t length = 0;
            char scratch = 0;
            if (!TextOf(name, text, length, scratch)) {
                return DResult(kSchemaNodeBad);
            }
            DString key(text, length);
            if (!key.IsValid() || members->Find(key).Result != DJSONQuery::SUCCEED_FOUND) {
                return DResult(key.IsValid() ? int32_t{kSchemaRequiredMissing} : int32_t{core::kOutOfMemory});
            }
        }
    }
    return DResult(0);
}

}  // namespace tk::utilities
