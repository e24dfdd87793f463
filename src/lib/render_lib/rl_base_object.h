// The base of every renderer object, and the singleton base of the services
// that exist once (the renderer, the shader library, the primitive renderer,
// the debug drawer, the vertex-format library, the particle renderer, the
// shadow system and their like).
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "lib/render_lib/rl_memory.h"

constexpr uint32_t RL_NO_CLASS_KEY = 0xFFFFFFFFu;

/// Four virtual operations, in this order: destroy (the destructor), a hook,
/// release and class_key. Release gives the object back where it came from
/// (its factory pool or the renderer allocator); pooled classes defer it as
/// scene operation 6 while scene operations are deferred.
class rl_base_object {
public:
    rl_base_object() = default;
    rl_base_object(const rl_base_object&) = delete;
    rl_base_object& operator=(const rl_base_object&) = delete;
    virtual ~rl_base_object() = default;
    virtual void hook() {}
    virtual void release() = 0;
    // The key of the class: pooled classes answer the key of their factory
    // registration, every other class all bits set.
    virtual uint32_t class_key() const { return RL_NO_CLASS_KEY; }
};

/// Runs the destructor and gives the memory back to the renderer allocator:
/// the release of objects made with rl_alloc_aligned.
void rl_destroy_and_free(rl_base_object* object);

/// The part of every singleton that tracks it for shutdown.
class rl_singleton_base {
public:
    rl_singleton_base() = default;
    rl_singleton_base(const rl_singleton_base&) = delete;
    rl_singleton_base& operator=(const rl_singleton_base&) = delete;

protected:
    // Untracks the singleton (it is gone, whoever released it).
    virtual ~rl_singleton_base();
};

/// The second base of a singleton: one process-wide pointer per T, set by
/// the constructor and cleared by the destructor. Users that may run first
/// create the singleton on demand when the pointer is null.
template <class T>
class rl_singleton : public rl_singleton_base {
public:
    static T* instance() { return s_instance; }

protected:
    explicit rl_singleton(T* self) : m_self(self) { s_instance = self; }
    // Clears the pointer only when it still names this singleton.
    ~rl_singleton() override
    {
        if (s_instance == m_self) {
            s_instance = nullptr;
        }
    }

private:
    static inline T* s_instance = nullptr;
    T* const m_self;
};

/// Remembers a created singleton; rl_singletons_release_all releases the
/// remembered ones that still exist, last created first.
void rl_singleton_track(rl_base_object* object, rl_singleton_base* singleton);
void rl_singletons_release_all();

/// Creates a singleton from the renderer allocator (alignment 8 unless the
/// class asks for more) and constructs it in place; null when the allocator
/// has no room. The class's constructor stores the singleton pointer.
template <class T, class... Args>
T* rl_singleton_create(uint64_t alignment, Args&&... args)
{
    static_assert(alignof(T) <= 16, "the renderer allocator aligns singletons to at most 16");
    void* memory = rl_alloc_aligned(sizeof(T), alignment < alignof(T) ? alignof(T) : alignment);
    if (memory == nullptr) {
        return nullptr;
    }
    T* object = new (memory) T(std::forward<Args>(args)...);
    rl_singleton_track(object, object);
    return object;
}
