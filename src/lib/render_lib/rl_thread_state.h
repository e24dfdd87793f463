// A per-thread state that is either the one shared state or a private one:
// the pattern of the primitive renderer, the shader library and the
// material library. The thread that holds the renderer's immediate context
// uses the shared state; a thread that records into its own deferred state
// manager gets a private state of its own.
//
// State supplies `static State* create()` (null when there is no memory) and
// its release(). The shared state is created by the first attach (from any
// thread); one thread's slot is changed only by that thread.
#pragma once

#include <atomic>

template <class State>
class rl_thread_state_slot {
public:
    /// The calling thread's state, or null.
    State* current() const { return t_current; }
    State* shared() const { return m_shared.load(std::memory_order_acquire); }
    bool is_private() const { return t_current != nullptr && t_current != shared(); }

    /// The calling thread takes the shared state, creating it on first use.
    State* attach()
    {
        State* state = shared();
        if (state == nullptr) {
            State* const made = State::create();
            if (made != nullptr && !m_shared.compare_exchange_strong(state, made, std::memory_order_acq_rel)) {
                made->release();  // another thread made it first
            } else {
                state = made;
            }
        }
        t_current = state;
        return state;
    }

    /// Releases the calling thread's private state and leaves it without one.
    void detach()
    {
        release_private();
        t_current = nullptr;
    }

    /// On: a thread on the shared state gets a new private one. Off: a thread
    /// with a private state releases it and takes the shared one again.
    void use_private(bool on)
    {
        if (on) {
            if (t_current != nullptr && t_current == shared()) {
                t_current = State::create();
            }
        } else if (is_private()) {
            release_private();
            t_current = shared();
        }
    }

    /// Releases the calling thread's private state and the shared state
    /// (the owner's shutdown).
    void release_all()
    {
        detach();
        State* const state = m_shared.exchange(nullptr, std::memory_order_acq_rel);
        if (state != nullptr) {
            state->release();
        }
    }

private:
    void release_private()
    {
        if (is_private()) {
            t_current->release();
            t_current = nullptr;
        }
    }

    static inline thread_local State* t_current = nullptr;
    std::atomic<State*> m_shared{nullptr};
};
