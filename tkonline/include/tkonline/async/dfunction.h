// DFunction: an owning, type-erased function object whose callable lives in
// one block of the library's allocator instead of the general heap.
// SharedCallable lets several holders share one such function.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "tkonline/core/dresult.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

namespace tk::utilities {

template <class Signature>
class DFunction;

template <class R, class... Args>
class DFunction<R(Args...)> {
public:
    class ICallable {
    public:
        virtual ~ICallable() = default;
        virtual R Invoke(Args... args) = 0;
        // Copies this callable into a new block handed to the empty `out`:
        // 0, or -1000 when no block can be had.
        virtual core::DResult Clone(DFunction& out) const = 0;
    };

    template <class F>
    class DCallable final : public ICallable {
    public:
        explicit DCallable(F&& function) : m_function(std::move(function)) {}
        explicit DCallable(const F& function) : m_function(function) {}
        R Invoke(Args... args) override { return m_function(std::forward<Args>(args)...); }
        core::DResult Clone(DFunction& out) const override { return out.Emplace<F>(m_function); }

    private:
        F m_function;
    };

    DFunction() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, DFunction> &&
                                                std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    DFunction(F&& function)  // NOLINT: functions convert implicitly, as std::function does
    {
        (void)Emplace<std::decay_t<F>>(std::forward<F>(function));
    }
    DFunction(const DFunction& other)
    {
        if (other.m_handle.IsValid()) {
            (void)other.Callable()->Clone(*this);
        }
    }
    DFunction(DFunction&& other) noexcept : m_handle(std::move(other.m_handle)) {}
    DFunction& operator=(DFunction&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_handle = std::move(other.m_handle);
        }
        return *this;
    }
    DFunction& operator=(const DFunction&) = delete;
    ~DFunction() { Reset(); }

    bool IsEmpty() const { return !m_handle.IsValid(); }
    explicit operator bool() const { return m_handle.IsValid(); }
    // Only on a non-empty function.
    R operator()(Args... args) const { return Callable()->Invoke(std::forward<Args>(args)...); }

    void Reset()
    {
        if (m_handle.IsValid()) {
            Callable()->~ICallable();
            DAllocator::Get().Free(m_handle);
            m_handle.Reset();
        }
    }

    // As Reset, but the block is handed to the caller instead of freed (to
    // free many under one lock with DAllocator::FreeMany); empty when the
    // function was.
    DMemoryHandle ReleaseBlock()
    {
        if (m_handle.IsValid()) {
            Callable()->~ICallable();
        }
        return std::move(m_handle);
    }

private:
    template <class F, class Source>
    core::DResult Emplace(Source&& source)
    {
        Reset();
        DMemoryHandle block;
        DAllocator::Get().Allocate(block, sizeof(DCallable<F>));
        if (!block.IsValid()) {
            return core::DResult(core::kOutOfMemory);
        }
        new (block.Get()) DCallable<F>(std::forward<Source>(source));
        // The block holds a DCallable<F>; the handle is read back through
        // its ICallable base.
        m_handle = DMemoryHandle(static_cast<ICallable*>(block.As<DCallable<F>>()));
        return core::DResult(0);
    }
    ICallable* Callable() const { return m_handle.As<ICallable>(); }

    DMemoryHandle m_handle;
};

// A counted holder of one function: copies of a callback registration
// share it. The count is atomic; the release that takes it to zero frees.
template <class Signature>
class SharedCallable {
public:
    SharedCallable() = default;
    // Count 1 and a clone of `function`; empty when the block or the clone
    // cannot be had.
    static SharedCallable Make(const DFunction<Signature>& function)
    {
        SharedCallable made;
        if (function.IsEmpty()) {
            return made;
        }
        DMemoryHandle block;
        DAllocator::Get().Allocate(block, sizeof(Block));
        if (!block.IsValid()) {
            return made;
        }
        Block* const shared = new (block.Get()) Block(function);
        if (shared->Function.IsEmpty()) {
            shared->~Block();
            DAllocator::Get().Free(block);
            return made;
        }
        made.m_block = shared;
        return made;
    }
    SharedCallable(const SharedCallable& other) : m_block(other.m_block)
    {
        if (m_block) {
            m_block->Count.fetch_add(1, std::memory_order_relaxed);
        }
    }
    SharedCallable(SharedCallable&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    SharedCallable& operator=(const SharedCallable&) = delete;
    SharedCallable& operator=(SharedCallable&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    ~SharedCallable() { Release(); }

    bool IsEmpty() const { return m_block == nullptr; }
    const DFunction<Signature>* Function() const { return m_block ? &m_block->Function : nullptr; }

private:
    struct Block {
        explicit Block(const DFunction<Signature>& function) : Function(function) {}
        std::atomic<int32_t> Count{1};
        DFunction<Signature> Function;
    };

    void Release()
    {
        if (m_block == nullptr) {
            return;
        }
        if (m_block->Count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            m_block->~Block();
            DMemoryHandle block(m_block);
            DAllocator::Get().Free(block);
        }
        m_block = nullptr;
    }

    Block* m_block = nullptr;
};

}  // namespace tk::utilities
