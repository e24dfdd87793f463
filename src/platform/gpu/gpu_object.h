// Reference counting and out-pointer handling shared by the backends' objects.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/gpu/gpu_types.h"

namespace gpu {

// Implements AddRef/Release of an interface; the object starts with one
// reference (the one handed to its creator) and deletes itself at zero.
template <class Interface>
class RefCounted : public Interface {
public:
    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<uint32_t> refs_{1};
};

// Releases an object when it is not null and clears the pointer.
template <class T>
void safe_release(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Nulls an out-pointer the caller passed, so that it is null after a failure.
template <class T>
void clear_out(T** out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
}

// Hands a new object (with its one reference) to the caller. A null
// out-pointer asks only whether the creation works: the object goes again.
template <class T>
HRESULT hand_out(T* object, T** out)
{
    if (out == nullptr) {
        object->Release();
    } else {
        *out = object;
    }
    return S_OK;
}

}  // namespace gpu
