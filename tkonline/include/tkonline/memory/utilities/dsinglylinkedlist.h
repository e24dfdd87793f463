// DSinglyLinkedList: the bucket list of DHashSet. A node is one block of the
// memory manager holding the element and the handle of the next node.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

#include "tkonline/core/dassert.h"
#include "tkonline/core/dresult.h"
#include "tkonline/core/dtypename.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

namespace tk::utilities {

using core::DResult;

namespace detail {
inline constexpr const char* kListHeader = "tkonline/include/memory/utilities/dsinglylinkedlist.h";

template <class T>
struct DListNames {
    static constexpr std::string_view Prefix = "tk::utilities::DSinglyLinkedList<";
    static constexpr std::string_view Type = core::TypeName<T>();
    static constexpr std::string_view Insert = ">::InsertEmptyNode";
    static constexpr std::string_view InsertH = ">::InsertHandle";
    static constexpr std::string_view Rem = ">::Remove";
    static constexpr std::string_view Clr = ">::Clear";
    static const char* InsertEmptyNode() { return core::JoinedText<Prefix, Type, Insert>::c_str(); }
    static const char* InsertHandle() { return core::JoinedText<Prefix, Type, InsertH>::c_str(); }
    static const char* Remove() { return core::JoinedText<Prefix, Type, Rem>::c_str(); }
    static const char* Clear() { return core::JoinedText<Prefix, Type, Clr>::c_str(); }
};
}  // namespace detail

template <class T>
class DSinglyLinkedList {
public:
    static constexpr uint32_t NPOS = UINT32_MAX;

    struct Node {
        T Element;
        DMemoryHandle Next;
    };

    DSinglyLinkedList() = default;
    DSinglyLinkedList(const DSinglyLinkedList&) = delete;
    DSinglyLinkedList& operator=(const DSinglyLinkedList&) = delete;
    DSinglyLinkedList(DSinglyLinkedList&& other) noexcept : Head(std::move(other.Head)), NumNode(other.NumNode)
    {
        other.NumNode = 0;
    }
    DSinglyLinkedList& operator=(DSinglyLinkedList&& other) noexcept
    {
        if (this != &other) {
            Clear();
            Head = std::move(other.Head);
            NumNode = other.NumNode;
            other.NumNode = 0;
        }
        return *this;
    }
    ~DSinglyLinkedList() { Clear(); }

    static Node* NodeOf(const DMemoryHandle& handle) { return handle.As<Node>(); }

    // Allocates a node with a default element and links it in before
    // position `index` (NPOS: at the end). -983 past the end, -1000 when no
    // block is left.
    DResult InsertEmptyNode(uint32_t index, Node*& out)
    {
        out = nullptr;
        if (!TK_ASSERT_TEXT(index <= NumNode || index == NPOS, "Index <= NumNode || Index == DSinglyLinkedList::NPOS",
                            detail::DListNames<T>::InsertEmptyNode(), detail::kListHeader, "Index out of range")) {
            return DResult(core::kIndexOutOfRange);
        }
        DMemoryHandle block;
        DAllocator::Get().Allocate(block, sizeof(Node));
        if (!block.IsValid()) {
            return DResult(core::kOutOfMemory);
        }
        Node* const node = new (block.Get()) Node();
        Link(block, index == NPOS ? NumNode : index);
        out = node;
        return DResult(0);
    }

    // Links an existing node in before position `index` (NPOS: the end).
    DResult InsertHandle(const DMemoryHandle& node, uint32_t index)
    {
        if (!TK_ASSERT_TEXT(index <= NumNode || index == NPOS, "Index <= NumNode || Index == DSinglyLinkedList::NPOS",
                            detail::DListNames<T>::InsertHandle(), detail::kListHeader, "Index out of range")) {
            return DResult(core::kIndexOutOfRange);
        }
        if (!node.IsValid()) {
            return DResult(core::kInvalidArgument);
        }
        Link(node, index == NPOS ? NumNode : index);
        return DResult(0);
    }

    // Unlinks, destroys and frees the node at `index`.
    DResult Remove(uint32_t index)
    {
        if (!TK_ASSERT_TEXT(index < NumNode, "Index < NumNode", detail::DListNames<T>::Remove(), detail::kListHeader,
                            "Index out of range")) {
            return DResult(core::kIndexOutOfRange);
        }
        DMemoryHandle previous;
        DMemoryHandle current = Head;
        for (uint32_t i = 0; i < index && current.IsValid(); ++i) {
            previous = current;
            current = NodeOf(current)->Next;
        }
        if (!TK_ASSERT_TEXT(current.IsValid(), "false", detail::DListNames<T>::Remove(), detail::kListHeader,
                            "Invalid iterator")) {
            return DResult(core::kInvalidIterator);
        }
        Node* const node = NodeOf(current);
        if (previous.IsValid()) {
            NodeOf(previous)->Next = node->Next;
        } else {
            Head = node->Next;
        }
        node->~Node();
        DAllocator::Get().Free(current);
        --NumNode;
        return DResult(0);
    }

    // Destroys and frees every node.
    DResult Clear()
    {
        DMemoryHandle current = std::move(Head);
        while (current.IsValid()) {
            Node* const node = NodeOf(current);
            DMemoryHandle next = node->Next;
            node->~Node();
            DAllocator::Get().Free(current);
            current = next;
            if (NumNode > 0) {
                --NumNode;
            }
        }
        Head.Reset();
        TK_ASSERT_TEXT(NumNode == 0, "NumNode == 0", detail::DListNames<T>::Clear(), detail::kListHeader,
                       "Something went wrong in clearing the linked list");
        NumNode = 0;
        return DResult(0);
    }

    // Lets go of the nodes without freeing them: they now belong to another
    // list (a hash set moving its nodes into new buckets).
    void Forget()
    {
        Head.Reset();
        NumNode = 0;
    }

    DMemoryHandle Head;
    uint32_t NumNode = 0;

private:
    void Link(const DMemoryHandle& block, uint32_t position)
    {
        DMemoryHandle previous;
        DMemoryHandle current = Head;
        for (uint32_t i = 0; i < position && current.IsValid(); ++i) {
            previous = current;
            current = NodeOf(current)->Next;
        }
        NodeOf(block)->Next = current;
        if (previous.IsValid()) {
            NodeOf(previous)->Next = block;
        } else {
            Head = block;
        }
        ++NumNode;
    }
};

}  // namespace tk::utilities
