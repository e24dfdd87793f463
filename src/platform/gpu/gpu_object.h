// Reference counting shared by the backends' objects.
#pragma once

#include <atomic>
#include <cstdint>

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

}  // namespace gpu
