// DBasicString: text in a DArray of characters. ArraySize is the length;
// the storage always holds a terminating zero behind the last character and
// the capacity counts it. A string without storage is invalid.
#pragma once

#include <cstdint>
#include <cstring>

#include "tkonline/memory/utilities/darray.h"

namespace tk::utilities {

template <class C>
class DBasicString {
public:
    static constexpr uint32_t kMeasure = UINT32_MAX;

    DBasicString() = default;
    // From text and a requested length: null text gives a string without
    // storage; a request of exactly 1 is taken without measuring; any other
    // request (kMeasure: the whole text) is cut to the text's length.
    DBasicString(const C* text, uint32_t requested_length)
    {
        if (text == nullptr) {
            return;
        }
        uint32_t length = requested_length;
        if (requested_length != 1) {
            // Measured no further than asked: a caller's text of a known
            // length need not be terminated right after it.
            length = MeasureUpTo(text, requested_length);
        }
        if (length == UINT32_MAX) {
            return;
        }
        if (m_chars.Reserve(length + 1).IsFailure()) {
            return;
        }
        C* const out = m_chars.Data();
        for (uint32_t i = 0; i < length; ++i) {
            out[i] = text[i];
        }
        out[length] = C(0);
        m_chars.SetSizeUnchecked(length);
    }
    explicit DBasicString(const C* text) : DBasicString(text, kMeasure) {}

    // A copy holds exactly length + 1 characters; it stays without storage
    // when the source has none or the allocation fails.
    DBasicString(const DBasicString& other) { CopyFrom(other); }
    DBasicString(DBasicString&& other) noexcept = default;
    DBasicString& operator=(DBasicString&& other) noexcept = default;
    DBasicString& operator=(const DBasicString&) = delete;

    DResult CopyFrom(const DBasicString& other)
    {
        if (this == &other) {
            return DResult(0);
        }
        DBasicString copy;
        if (other.IsValid()) {
            const uint32_t length = other.Length();
            if (copy.m_chars.Reserve(length + 1).IsFailure()) {
                *this = DBasicString();
                return DResult(core::kOutOfMemory);
            }
            const C* const from = other.Data();
            C* const to = copy.m_chars.Data();
            for (uint32_t i = 0; i < length; ++i) {
                to[i] = from[i];
            }
            to[length] = C(0);
            copy.m_chars.SetSizeUnchecked(length);
        }
        *this = std::move(copy);
        return DResult(0);
    }

    bool IsValid() const { return m_chars.IsValid(); }
    uint32_t Length() const { return m_chars.ArraySize; }
    uint32_t Capacity() const { return m_chars.Capacity(); }
    // The characters, terminated; null without storage.
    C* Data() const { return m_chars.Data(); }
    const DMemoryHandle& Handle() const { return m_chars.Handle(); }
    bool IsEmpty() const { return Length() == 0; }
    C& operator[](uint32_t index) const { return m_chars[index]; }

    // Capacity counts the terminator. Rules as DArray::Reserve.
    DResult Reserve(uint32_t new_capacity) { return m_chars.Reserve(new_capacity); }

    // Appends `count` characters: -979 without storage, -999 for a null
    // source. When the room is short it doubles from the current capacity
    // until it holds length + count + 1, and one more is reserved.
    DResult Append(const C* text, uint32_t count)
    {
        if (!IsValid()) {
            return DResult(core::kNoStorage);
        }
        if (text == nullptr) {
            return DResult(core::kInvalidArgument);
        }
        if (count == 0) {
            return DResult(0);
        }
        const uint64_t need = static_cast<uint64_t>(Length()) + count + 1;
        const DResult grown = GrowFor(need);
        if (!core::IsSuccessOrNothingToDo(grown)) {
            return grown;
        }
        C* const out = m_chars.Data();
        const uint32_t length = Length();
        std::memcpy(out + length, text, static_cast<size_t>(count) * sizeof(C));
        out[length + count] = C(0);
        m_chars.SetSizeUnchecked(length + count);
        return DResult(0);
    }
    DResult Append(const C* text) { return text ? Append(text, Measure(text)) : DResult(core::kInvalidArgument); }
    DResult Append(const DBasicString& other)
    {
        return other.IsValid() ? Append(other.Data(), other.Length()) : DResult(core::kInvalidArgument);
    }
    DResult Append(C c) { return Append(&c, 1); }

    // Empties the text and keeps the storage; -979 without storage.
    DResult Clear()
    {
        if (!IsValid()) {
            return DResult(core::kNoStorage);
        }
        m_chars.SetSizeUnchecked(0);
        m_chars.Data()[0] = C(0);
        return DResult(0);
    }

    // Sets the length to n inside the current room (n < capacity) and writes
    // the terminator. For the text utilities that size a string themselves.
    void SetLengthWithinRoom(uint32_t n)
    {
        m_chars.SetSizeUnchecked(n);
        m_chars.Data()[n] = C(0);
    }

    // The growth step of Append: -977 when the room already holds `need`.
    DResult GrowFor(uint64_t need)
    {
        if (need <= Capacity()) {
            return DResult(core::kNothingToDo);
        }
        uint64_t n = Capacity() > 0 ? Capacity() : 1;
        while (n < need) {
            n *= 2;
        }
        if (n + 1 > UINT32_MAX) {
            return DResult(core::kOutOfMemory);
        }
        return Reserve(static_cast<uint32_t>(n + 1));
    }

    // Adopts caller-owned text as storage without copying (see MakeTextView).
    void AdoptView(C* text, uint32_t length)
    {
        *this = DBasicString();
        m_chars.AdoptUnowned(text, length, length + 1);
    }
    // Lets go of adopted storage without giving it back.
    void ForgetView() { m_chars.ForgetUnowned(); }

    static uint32_t Measure(const C* text)
    {
        uint32_t n = 0;
        while (text[n] != C(0) && n < UINT32_MAX - 1) {
            ++n;
        }
        return n;
    }
    static uint32_t MeasureUpTo(const C* text, uint32_t limit)
    {
        uint32_t n = 0;
        while (n < limit && n < UINT32_MAX - 1 && text[n] != C(0)) {
            ++n;
        }
        return n;
    }

private:
    DArray<C> m_chars;
};

using DString = DBasicString<char>;
using DWideString = DBasicString<char16_t>;

template <class C>
struct DItemTraits<DBasicString<C>> {
    static DResult CopyConstruct(DBasicString<C>* at, const DBasicString<C>& source)
    {
        new (at) DBasicString<C>();
        const DResult copied = at->CopyFrom(source);
        if (copied.IsFailure() || at->IsValid() != source.IsValid()) {
            at->~DBasicString<C>();
            return DResult(core::kFailed);
        }
        return DResult(0);
    }
    static bool IsValidItem(const DBasicString<C>& s) { return s.IsValid(); }
};

}  // namespace tk::utilities
