#include "tkonline/json/djsonvalue.h"

#include <cstring>
#include <new>
#include <utility>

namespace tk::utilities {

using core::DResult;

namespace {

uint64_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint64_t DoubleBits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

uint8_t FloatKind(int32_t decimals)
{
    if (decimals <= 1) {
        return kJSONFloatFirst;
    }
    return static_cast<uint8_t>(decimals >= 7 ? kJSONFloatLast : decimals);
}

uint8_t DoubleKind(int32_t decimals)
{
    if (decimals <= 1) {
        return kJSONDoubleFirst;
    }
    return static_cast<uint8_t>(decimals >= 15 ? kJSONDoubleLast : 7 + decimals);
}

// A container copy that came out without storage while its source had it
// is a failed copy (the pools ran dry).
template <class C>
DResult CopyContainer(C& target, const C& source)
{
    return target.CopyFrom(source);
}

}  // namespace

template <class C, class... Args>
bool DJSONValue::MakeContainer(DJSONKind kind, Args&&... args)
{
    m_kind = kind;
    DMemoryHandle block;
    DAllocator::Get().Allocate(block, sizeof(C));
    if (!block.IsValid()) {
        return false;
    }
    new (block.Get()) C(std::forward<Args>(args)...);
    m_payload = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block.Get()));
    return true;
}

DJSONValue::DJSONValue(bool value) : m_payload(value ? 1u : 0u), m_kind(Bool) {}
DJSONValue::DJSONValue(char value) : m_payload(static_cast<unsigned char>(value)), m_kind(Char) {}
DJSONValue::DJSONValue(char16_t value) : m_payload(value), m_kind(WideChar) {}
DJSONValue::DJSONValue(int32_t value) : m_payload(static_cast<uint64_t>(static_cast<int64_t>(value))), m_kind(Int64) {}
DJSONValue::DJSONValue(int64_t value) : m_payload(static_cast<uint64_t>(value)), m_kind(Int64) {}
DJSONValue::DJSONValue(uint64_t value) : m_payload(value), m_kind(UInt64) {}
DJSONValue::DJSONValue(float value, int32_t decimals) : m_payload(FloatBits(value)), m_kind(FloatKind(decimals)) {}
DJSONValue::DJSONValue(double value, int32_t decimals) : m_payload(DoubleBits(value)), m_kind(DoubleKind(decimals)) {}

DJSONValue::DJSONValue(const char* text)
{
    DString copy(text);
    MakeContainer<DString>(String, std::move(copy));
}

DJSONValue::DJSONValue(const char16_t* text)
{
    DWideString copy(text);
    MakeContainer<DWideString>(WideString, std::move(copy));
}

DJSONValue::DJSONValue(DString&& text)
{
    MakeContainer<DString>(String, std::move(text));
}
DJSONValue::DJSONValue(DWideString&& text)
{
    MakeContainer<DWideString>(WideString, std::move(text));
}
DJSONValue::DJSONValue(DJSONArray&& elements)
{
    MakeContainer<DJSONArray>(Array, std::move(elements));
}
DJSONValue::DJSONValue(DJSONObject&& members)
{
    MakeContainer<DJSONObject>(Object, std::move(members));
}

DJSONValue::DJSONValue(const DJSONObject& members)
{
    DJSONObject copy;
    if (copy.CopyFrom(members).IsFailure()) {
        m_kind = Object;
        return;
    }
    MakeContainer<DJSONObject>(Object, std::move(copy));
}

DJSONValue::DJSONValue(const DJSONValue& other)
{
    // A copy whose container could not be made keeps the kind, without one.
    if (AssignFrom(other).IsFailure()) {
        m_kind = other.m_kind;
    }
}

DResult DJSONValue::AssignFrom(const DJSONValue& source)
{
    if (this == &source) {
        return DResult(0);
    }
    DJSONValue built;
    switch (source.m_kind) {
        case Object:
        case Array:
        case String:
        case WideString: {
            built.m_kind = source.m_kind;
            if (source.Container<void>() == nullptr) {
                // Nothing to copy: the copy is as empty as its source.
                break;
            }
            DResult result(0);
            bool placed = false;
            if (source.m_kind == Object) {
                DJSONObject copy;
                result = CopyContainer(copy, *source.Container<DJSONObject>());
                placed = result.IsSuccess() && built.MakeContainer<DJSONObject>(Object, std::move(copy));
            } else if (source.m_kind == Array) {
                DJSONArray copy;
                result = CopyContainer(copy, *source.Container<DJSONArray>());
                placed = result.IsSuccess() && built.MakeContainer<DJSONArray>(Array, std::move(copy));
            } else if (source.m_kind == String) {
                DString copy;
                result = CopyContainer(copy, *source.Container<DString>());
                placed = result.IsSuccess() && built.MakeContainer<DString>(String, std::move(copy));
            } else {
                DWideString copy;
                result = CopyContainer(copy, *source.Container<DWideString>());
                placed = result.IsSuccess() && built.MakeContainer<DWideString>(WideString, std::move(copy));
            }
            if (result.IsFailure()) {
                return result;
            }
            if (!placed) {
                return DResult(core::kOutOfMemory);
            }
            break;
        }
        default:
            built.m_payload = source.m_payload;
            built.m_kind = source.m_kind;
            break;
    }
    MoveAssign(built);
    return DResult(0);
}

void DJSONValue::MoveAssign(DJSONValue& other) noexcept
{
    if (this == &other) {
        return;
    }
    Clear();
    m_payload = other.m_payload;
    m_kind = other.m_kind;
    if (other.IsContainerKind()) {
        other.m_payload = 0;
    }
}

void DJSONValue::Clear() noexcept
{
    if (!IsContainerKind() || m_payload == 0) {
        return;
    }
    DMemoryHandle block(Container<void>());
    switch (m_kind) {
        case Object:
            Container<DJSONObject>()->~DJSONObject();
            break;
        case Array:
            Container<DJSONArray>()->~DJSONArray();
            break;
        case String:
            Container<DString>()->~DString();
            break;
        default:
            Container<DWideString>()->~DWideString();
            break;
    }
    DAllocator::Get().Free(block);
    m_payload = 0;
}

float DJSONValue::GetFloat() const
{
    const uint32_t bits = static_cast<uint32_t>(m_payload);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double DJSONValue::GetDouble() const
{
    double value;
    std::memcpy(&value, &m_payload, sizeof value);
    return value;
}

double DJSONValue::AsDouble() const
{
    return IsDouble() ? GetDouble() : static_cast<double>(GetFloat());
}

uint32_t DJSONValue::Decimals() const
{
    if (IsFloat()) {
        return m_kind;
    }
    return IsDouble() ? static_cast<uint32_t>(m_kind - 7) : 0u;
}

bool DJSONValue::IsEmpty() const
{
    switch (m_kind) {
        case Object:
            return GetObject() == nullptr || GetObject()->Count() == 0;
        case Array:
            return GetArray() == nullptr || GetArray()->Size() == 0;
        case String:
            return GetString() == nullptr || GetString()->Length() == 0;
        case WideString:
            return GetWideString() == nullptr || GetWideString()->Length() == 0;
        default:
            return false;
    }
}

DJSONQuery DJSONValue::FindMember(const char* key) const
{
    const DJSONObject* const members = GetObject();
    if (members == nullptr || key == nullptr) {
        return DJSONQuery();
    }
    return members->FindText(key);
}

DJSONValue* DJSONValue::Member(const char* key) const
{
    const DJSONQuery query = FindMember(key);
    return query.Result == DJSONQuery::SUCCEED_FOUND ? &query.Item()->Value : nullptr;
}

namespace {

template <class C>
bool EqualText(const DBasicString<C>* a, const DBasicString<C>* b)
{
    if (a == nullptr || !a->IsValid() || b == nullptr || !b->IsValid()) {
        return false;
    }
    if (a->Data() == b->Data()) {
        return true;
    }
    // b's length is its length up to its first zero unit.
    const uint32_t b_length = DBasicString<C>::Measure(b->Data());
    const uint32_t shorter = a->Length() < b_length ? a->Length() : b_length;
    for (uint32_t i = 0; i < shorter; ++i) {
        if (a->Data()[i] != b->Data()[i]) {
            return false;
        }
    }
    return a->Length() == b_length;
}

}  // namespace

bool DJSONValue::Equals(const DJSONValue& other) const
{
    // Values of unrelated kinds are unequal; only the pairs that share a
    // payload reading are compared across kinds.
    const bool same_family = m_kind == other.m_kind || (IsFloat() && other.IsFloat()) ||
                             (IsDouble() && other.IsDouble()) || (IsInteger() && other.IsInteger());
    if (!same_family) {
        return false;
    }
    switch (m_kind) {
        case Object: {
            if (this == &other) {
                return true;
            }
            const DJSONObject* const a = GetObject();
            const DJSONObject* const b = other.GetObject();
            if (a == nullptr || b == nullptr || !a->HasStorage() || !b->HasStorage() || a->Count() != b->Count()) {
                return false;
            }
            for (const DJSONMember& member : *a) {
                const DJSONValue* const found = other.Member(member.Key.Data());
                if (found == nullptr || !member.Value.Equals(*found)) {
                    return false;
                }
            }
            return true;
        }
        case Array: {
            if (this == &other) {
                return true;
            }
            const DJSONArray* const a = GetArray();
            const DJSONArray* const b = other.GetArray();
            if (a == nullptr || b == nullptr || !a->IsValid() || !b->IsValid() || a->Size() != b->Size()) {
                return false;
            }
            for (uint32_t i = 0; i < a->Size(); ++i) {
                if (!a->Data()[i].Equals(b->Data()[i])) {
                    return false;
                }
            }
            return true;
        }
        case String:
            return EqualText(GetString(), other.GetString());
        case WideString:
            return EqualText(GetWideString(), other.GetWideString());
        case Char:
            return GetChar() == other.GetChar();
        case WideChar:
            return GetWideChar() == other.GetWideChar();
        case Int64:
        case UInt64:
            return m_payload == other.m_payload;
        case Bool:
            return GetBool() == other.GetBool();
        case Null:
        case Invalid:
            return true;
        default:
            break;
    }
    if (IsFloat()) {
        const float a = GetFloat();
        const float b = other.GetFloat();
        return !(a > b) && !(b > a);
    }
    if (IsDouble()) {
        const double a = GetDouble();
        const double b = other.GetDouble();
        return !(a > b) && !(b > a);
    }
    return false;  // kind 0 or above 33: equal to nothing
}

}  // namespace tk::utilities
