// Shared by the GPU layer's tests: holds one reference to a layer object and
// releases it at scope end.
#pragma once

namespace gpu_test {

template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    void reset()
    {
        if (p != nullptr) {
            p->Release();
            p = nullptr;
        }
    }
    // The slot a create call fills; any reference held before is released.
    T** put()
    {
        reset();
        return &p;
    }
    T* operator->() const { return p; }
    T* get() const { return p; }
};

}  // namespace gpu_test
