// DArray: the library's growable array over one block of the memory manager.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tkonline/core/dassert.h"
#include "tkonline/core/dresult.h"
#include "tkonline/core/dtypename.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

namespace tk::utilities {

using core::DResult;

// How containers copy and check their items. Items whose copy can fail (a
// string, a JSON value) specialise this next to their own definition.
template <class T>
struct DItemTraits {
    // Copy-constructs `source` into the raw storage at `at`.
    static DResult CopyConstruct(T* at, const T& source)
    {
        new (at) T(source);
        return DResult(0);
    }
    static bool IsValidItem(const T&) { return true; }
};

namespace detail {
inline constexpr const char* kArrayHeader = "tkonline/include/memory/utilities/darray.h";

template <class T>
struct DArrayNames {
    static constexpr std::string_view Prefix = "tk::utilities::DArray<";
    static constexpr std::string_view Type = core::TypeName<T>();
    static constexpr std::string_view Index = ">::operator []";
    static constexpr const char* IndexOperator() { return core::JoinedText<Prefix, Type, Index>::c_str(); }
};
}  // namespace detail

template <class T>
class DArray {
public:
    DArray() = default;
    explicit DArray(uint32_t initial_capacity)
    {
        if (initial_capacity > 0) {
            Reserve(initial_capacity);
        }
    }
    // A copy that fails is left empty without storage; CopyFrom reports why.
    DArray(const DArray& other) { CopyFrom(other); }
    DArray(DArray&& other) noexcept { TakeFrom(other); }
    DArray& operator=(DArray&& other) noexcept
    {
        if (this != &other) {
            Destroy();
            TakeFrom(other);
        }
        return *this;
    }
    DArray& operator=(const DArray&) = delete;
    ~DArray() { Destroy(); }

    bool IsValid() const { return m_data.IsValid(); }
    uint32_t Size() const { return ArraySize; }
    uint32_t Capacity() const { return m_capacity; }
    T* Data() const { return m_data.As<T>(); }
    const DMemoryHandle& Handle() const { return m_data; }
    T* begin() const { return Data(); }
    T* end() const { return Data() + ArraySize; }

    // Index up to and including ArraySize is accepted (a string's terminator
    // is addressable). Past that, or outside the storage, the access is
    // reported and lands on a per-thread dummy element so that a caller that
    // goes on after the assertion handler stays inside memory it may touch.
    T& operator[](uint32_t Index) const
    {
        if (!TK_ASSERT_TEXT(Index <= ArraySize, "Index <= ArraySize", detail::DArrayNames<T>::IndexOperator(),
                            detail::kArrayHeader, "Array Index out of range")) {
            return Dummy();
        }
        const bool constructed = Index < ArraySize || std::is_trivially_copyable_v<T>;
        if (!m_data.IsValid() || Index >= m_capacity || !constructed) {
            return Dummy();
        }
        return Data()[Index];
    }

    // Capacity in elements. Below the current capacity: -999; the block
    // already large enough: only the capacity grows; otherwise a new block
    // and the elements move over (-1000 leaves the array as it was).
    DResult Reserve(uint32_t new_capacity)
    {
        if (new_capacity < m_capacity) {
            return DResult(core::kInvalidArgument);
        }
        if (new_capacity == m_capacity) {
            return DResult(0);
        }
        const size_t bytes = static_cast<size_t>(new_capacity) * sizeof(T);
        DAllocator& allocator = DAllocator::Get();
        if (!m_data.IsValid()) {
            DMemoryHandle block;
            allocator.Allocate(block, bytes);
            if (!block.IsValid()) {
                return DResult(core::kOutOfMemory);
            }
            m_data = std::move(block);
            m_capacity = new_capacity;
            return DResult(0);
        }
        if (!allocator.Owns(m_data)) {
            return DResult(core::kNotManagedStorage);
        }
        if (allocator.BlockSize(m_data) >= bytes) {
            m_capacity = new_capacity;
            return DResult(0);
        }
        DMemoryHandle block;
        allocator.Allocate(block, bytes);
        if (!block.IsValid()) {
            return DResult(core::kOutOfMemory);
        }
        T* const to = block.As<T>();
        T* const from = Data();
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(static_cast<void*>(to), static_cast<const void*>(from),
                        static_cast<size_t>(ArraySize) * sizeof(T));
        } else {
            for (uint32_t i = 0; i < ArraySize; ++i) {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
        }
        allocator.Free(m_data);
        m_data = std::move(block);
        m_capacity = new_capacity;
        return DResult(0);
    }

    // Appends one element; a full array first doubles its room.
    DResult PushBack(T&& value) { return Emplace(std::move(value)); }
    DResult PushBack(const T& value)
    {
        const DResult room = MakeRoomForOne();
        if (room.IsFailure()) {
            return room;
        }
        const DResult copied = DItemTraits<T>::CopyConstruct(Data() + ArraySize, value);
        if (copied.IsFailure()) {
            return copied;
        }
        ++ArraySize;
        return DResult(0);
    }
    template <class... Args>
    DResult Emplace(Args&&... args)
    {
        const DResult room = MakeRoomForOne();
        if (room.IsFailure()) {
            return room;
        }
        new (Data() + ArraySize) T(std::forward<Args>(args)...);
        ++ArraySize;
        return DResult(0);
    }

    // Destroys the elements and keeps the storage; -979 without storage.
    DResult Clear()
    {
        if (!m_data.IsValid()) {
            return DResult(core::kNoStorage);
        }
        DestroyElements();
        return DResult(0);
    }

    // Deep copy of `other`: only a complete copy replaces this array's
    // contents; an invalid element gives -999, a failed copy its code.
    DResult CopyFrom(const DArray& other)
    {
        if (this == &other) {
            return DResult(0);
        }
        DArray copy;
        if (other.m_data.IsValid()) {
            const DResult reserved = copy.Reserve(other.m_capacity > 0 ? other.m_capacity : 1);
            if (reserved.IsFailure()) {
                Destroy();
                return reserved;
            }
            for (uint32_t i = 0; i < other.ArraySize; ++i) {
                const T& item = other.Data()[i];
                DResult result =
                    DItemTraits<T>::IsValidItem(item) ? copy.PushBack(item) : DResult(core::kInvalidArgument);
                if (result.IsFailure()) {
                    Destroy();
                    return result;
                }
            }
        }
        Destroy();
        TakeFrom(copy);
        return DResult(0);
    }

    // Lowers ArraySize without touching the storage (elements past it must
    // already be destroyed, or be trivial). For the string type only.
    void SetSizeUnchecked(uint32_t size) { ArraySize = size; }

    // Takes caller-owned storage without copying; ForgetUnowned lets go of
    // it without giving it back. Freeing it by mistake is harmless: the
    // manager ignores pointers outside its arena.
    void AdoptUnowned(T* data, uint32_t size, uint32_t capacity)
    {
        Destroy();
        m_data = DMemoryHandle(data);
        ArraySize = size;
        m_capacity = capacity;
    }
    void ForgetUnowned()
    {
        m_data.Reset();
        ArraySize = 0;
        m_capacity = 0;
    }

    uint32_t ArraySize = 0;

private:
    static T& Dummy()
    {
        thread_local T dummy{};
        dummy = T{};
        return dummy;
    }

    DResult MakeRoomForOne()
    {
        if (m_data.IsValid() && ArraySize < m_capacity) {
            return DResult(0);
        }
        const uint32_t doubled = m_capacity > 0 ? m_capacity * 2 : 1;
        if (doubled <= m_capacity) {
            return DResult(core::kOutOfMemory);
        }
        return Reserve(doubled);
    }

    void DestroyElements()
    {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (uint32_t i = 0; i < ArraySize; ++i) {
                Data()[i].~T();
            }
        }
        ArraySize = 0;
    }

    void Destroy()
    {
        if (m_data.IsValid()) {
            DestroyElements();
            DAllocator::Get().Free(m_data);
        }
        m_data.Reset();
        ArraySize = 0;
        m_capacity = 0;
    }

    void TakeFrom(DArray& other)
    {
        m_data = std::move(other.m_data);
        ArraySize = other.ArraySize;
        m_capacity = other.m_capacity;
        other.ArraySize = 0;
        other.m_capacity = 0;
    }

    DMemoryHandle m_data;
    uint32_t m_capacity = 0;
};

}  // namespace tk::utilities
