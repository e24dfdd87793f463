// DJSONValue: the online library's one JSON datum, a 64-bit payload and a
// kind. Scalars live in the payload; Object, Array, String and WideString
// own one container block of the memory manager through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tkonline/memory/utilities/darray.h"
#include "tkonline/memory/utilities/dbasicstring.h"
#include "tkonline/memory/utilities/dhashset.h"

namespace tk::utilities {

enum DJSONKind : uint8_t {
    kJSONFloatFirst = 1,  // 1-7: float, the kind is the decimal places written
    kJSONFloatLast = 7,
    kJSONDoubleFirst = 8,  // 8-22: double, the kind minus 7 is the places written
    kJSONDoubleLast = 22,
    Object = 23,
    Array = 24,
    Char = 25,
    WideChar = 26,
    String = 27,
    WideString = 28,
    Int64 = 29,
    UInt64 = 30,
    Bool = 31,
    Null = 32,
    Invalid = 33,
};

class DJSONValue;
using DJSONMember = DHashMapPair<DString, DJSONValue>;
using DJSONObject = DHashSet<DJSONMember>;
using DJSONArray = DArray<DJSONValue>;
using DJSONQuery = HashSetQuery<DJSONMember>;

class DJSONValue {
public:
    DJSONValue() = default;
    explicit DJSONValue(std::nullptr_t) : m_kind(Null) {}
    explicit DJSONValue(bool value);
    explicit DJSONValue(char value);
    explicit DJSONValue(char16_t value);
    explicit DJSONValue(int32_t value);
    explicit DJSONValue(int64_t value);
    explicit DJSONValue(uint64_t value);
    // Decimal places: 0 or 1 give one place; floats show at most 7, doubles 15.
    DJSONValue(float value, int32_t decimals);
    DJSONValue(double value, int32_t decimals);
    // Copied text; a null text gives a String (WideString) without storage.
    explicit DJSONValue(const char* text);
    explicit DJSONValue(const char16_t* text);
    // Containers moved in (their source is left empty).
    explicit DJSONValue(DString&& text);
    explicit DJSONValue(DWideString&& text);
    explicit DJSONValue(DJSONArray&& elements);
    explicit DJSONValue(DJSONObject&& members);
    // Every key and value of the table copied.
    explicit DJSONValue(const DJSONObject& members);

    DJSONValue(const DJSONValue& other);  // deep copy
    DJSONValue(DJSONValue&& other) noexcept { MoveAssign(other); }
    DJSONValue& operator=(DJSONValue&& other) noexcept
    {
        MoveAssign(other);
        return *this;
    }
    DJSONValue& operator=(const DJSONValue&) = delete;
    ~DJSONValue() { Clear(); }

    // Deep copy of another value: the old container is released only once
    // the new one is complete (-1000 / -999 / -1 otherwise, value unchanged).
    core::DResult AssignFrom(const DJSONValue& source);
    // Releases this value's container and takes the other's payload and
    // kind; a container kind leaves the other with its kind and no container.
    void MoveAssign(DJSONValue& other) noexcept;
    // Releases the container and everything below it; the kind stays.
    void Clear() noexcept;

    uint8_t Kind() const { return m_kind; }
    bool IsObject() const { return m_kind == Object; }
    bool IsArray() const { return m_kind == Array; }
    bool IsChar() const { return m_kind == Char; }
    bool IsText() const { return m_kind == Char || m_kind == String; }
    bool IsInteger() const { return m_kind == Int64 || m_kind == UInt64; }
    bool IsSigned() const { return m_kind == Int64; }
    bool IsUnsigned() const { return m_kind == UInt64; }
    bool IsBool() const { return m_kind == Bool; }
    bool IsNull() const { return m_kind == Null; }
    bool IsValid() const { return m_kind != Invalid; }
    bool IsFloat() const { return m_kind >= kJSONFloatFirst && m_kind <= kJSONFloatLast; }
    bool IsDouble() const { return m_kind >= kJSONDoubleFirst && m_kind <= kJSONDoubleLast; }
    bool IsFloating() const { return m_kind >= kJSONFloatFirst && m_kind <= kJSONDoubleLast; }
    bool IsNumber() const { return IsInteger() || IsFloating(); }
    bool IsContainerKind() const
    {
        return m_kind == Object || m_kind == Array || m_kind == String || m_kind == WideString;
    }

    // Payload reads; the caller has tested the kind. Nothing is converted.
    float GetFloat() const;
    double GetDouble() const;
    double AsDouble() const;  // a double kind as is, anything else read as a float
    char GetChar() const { return static_cast<char>(m_payload & 0xFF); }
    char16_t GetWideChar() const { return static_cast<char16_t>(m_payload & 0xFFFF); }
    bool GetBool() const { return (m_payload & 0xFF) != 0; }
    int64_t GetInt64() const { return static_cast<int64_t>(m_payload); }
    uint64_t GetUInt64() const { return m_payload; }
    // Decimal places the text form shows, for float and double kinds.
    uint32_t Decimals() const;

    // The container, or null when the value is another kind or has none.
    DJSONObject* GetObject() const { return m_kind == Object ? Container<DJSONObject>() : nullptr; }
    DJSONArray* GetArray() const { return m_kind == Array ? Container<DJSONArray>() : nullptr; }
    DString* GetString() const { return m_kind == String ? Container<DString>() : nullptr; }
    DWideString* GetWideString() const { return m_kind == WideString ? Container<DWideString>() : nullptr; }
    DMemoryHandle ContainerHandle() const
    {
        return IsContainerKind() ? DMemoryHandle(Container<void>()) : DMemoryHandle();
    }

    // No member, element or character (also a container kind without a
    // container); false for every other kind.
    bool IsEmpty() const;
    // The member named by NUL-terminated text; Result -1 when found.
    DJSONQuery FindMember(const char* key) const;
    // The member's value, or null.
    DJSONValue* Member(const char* key) const;

    bool Equals(const DJSONValue& other) const;

private:
    template <class C>
    C* Container() const
    {
        return reinterpret_cast<C*>(static_cast<uintptr_t>(m_payload));
    }
    template <class C, class... Args>
    bool MakeContainer(DJSONKind kind, Args&&... args);

    uint64_t m_payload = 0;
    uint8_t m_kind = Invalid;
};

template <>
struct DItemTraits<DJSONValue> {
    static core::DResult CopyConstruct(DJSONValue* at, const DJSONValue& source)
    {
        new (at) DJSONValue();
        const core::DResult copied = at->AssignFrom(source);
        if (copied.IsFailure()) {
            at->~DJSONValue();
        }
        return copied;
    }
    static bool IsValidItem(const DJSONValue& value) { return value.IsValid(); }
};

}  // namespace tk::utilities
