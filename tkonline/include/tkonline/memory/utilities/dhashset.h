// DHashSet: the library's associative container, a set of DHashMapPair
// entries chained in DSinglyLinkedList buckets. Bucket counts come from a
// fixed table of primes; growth starts at 0.75 items per bucket and moves
// nodes without copying them. Members iterate bucket by bucket, and within
// a bucket in insertion order.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tkonline/memory/utilities/darray.h"
#include "tkonline/memory/utilities/dbasicstring.h"
#include "tkonline/memory/utilities/dhasher.h"
#include "tkonline/memory/utilities/dsinglylinkedlist.h"

namespace tk::utilities {

template <class K, class V>
struct DHashMapPair {
    using KeyType = K;
    using ValueType = V;

    K Key{};
    V Value{};

    DHashMapPair() = default;
    DHashMapPair(K key, V value) : Key(std::move(key)), Value(std::move(value)) {}
    DHashMapPair(DHashMapPair&&) noexcept = default;
    DHashMapPair& operator=(DHashMapPair&&) noexcept = default;
    DHashMapPair(const DHashMapPair& other) : Key(other.Key), Value(other.Value) {}
    DHashMapPair& operator=(const DHashMapPair&) = delete;
};

template <class K, class V>
struct DItemTraits<DHashMapPair<K, V>> {
    // On failure nothing is left constructed at `at` (the DItemTraits contract).
    static DResult CopyConstruct(DHashMapPair<K, V>* at, const DHashMapPair<K, V>& source)
    {
        K* const key = &at->Key;
        V* const value = &at->Value;
        if (DItemTraits<K>::CopyConstruct(key, source.Key).IsFailure()) {
            return DResult(core::kFailed);
        }
        if (DItemTraits<V>::CopyConstruct(value, source.Value).IsFailure()) {
            key->~K();
            return DResult(core::kFailed);
        }
        return DResult(0);
    }
    static bool IsValidItem(const DHashMapPair<K, V>& pair)
    {
        return DItemTraits<K>::IsValidItem(pair.Key) && DItemTraits<V>::IsValidItem(pair.Value);
    }
};

// How a key type is hashed and matched against a probe.
template <class K>
struct DKeyTraits;

template <>
struct DKeyTraits<DString> {
    struct Probe {
        const char* Text;
        uint32_t Length;  // measured up to the terminator
        uint64_t HashValue;
    };
    static Probe FromKey(const DString& key)
    {
        return Probe{key.Data(), key.IsValid() ? DString::Measure(key.Data()) : 0u, DHasher::Hash(key)};
    }
    static Probe FromText(const char* text)
    {
        const uint32_t length = text ? DString::Measure(text) : 0u;
        return Probe{text, length, DHasher::HashBytes(text ? text : "", length)};
    }
    static bool Matches(const DString& key, const Probe& probe)
    {
        if (!key.IsValid() || probe.Text == nullptr) {
            return false;
        }
        if (key.Data() == probe.Text) {
            return true;
        }
        return key.Length() == probe.Length && std::memcmp(key.Data(), probe.Text, probe.Length) == 0;
    }
};

template <>
struct DKeyTraits<uint64_t> {
    struct Probe {
        uint64_t Key;
        uint64_t HashValue;
    };
    static Probe FromKey(uint64_t key) { return Probe{key, DHasher::Hash(key)}; }
    static bool Matches(uint64_t key, const Probe& probe) { return key == probe.Key; }
};

template <class T>
struct HashSetQuery {
    enum QueryResult : int32_t {
        SUCCEED_FOUND = -1,
        SUCCEED_FOUND_INSERT_INDEX = -2,
        FAILED_ALREADY_EXISTS = -3,
        FAILED_NOT_FOUND = -4,
    };
    int32_t Result = SUCCEED_FOUND_INSERT_INDEX;
    uint32_t BucketIndex = 0;
    DMemoryHandle Previous;
    DMemoryHandle Node;
    DSinglyLinkedList<T>* List = nullptr;
    uint32_t NodeIndex = 0;  // position of Node in its bucket

    T* Item() const { return Node.IsValid() ? &DSinglyLinkedList<T>::NodeOf(Node)->Element : nullptr; }
};

namespace detail {
inline constexpr const char* kHashSetHeader = "tkonline/include/memory/utilities/dhashset.h";
inline constexpr uint32_t kBucketPrimes[] = {11, 31, 67, 137, 277, 557};

template <class T>
struct DHashSetNames {
    static constexpr std::string_view Prefix = "tk::utilities::DHashSet<";
    static constexpr std::string_view Type = core::TypeName<T>();
    static constexpr std::string_view Set = ">::SetImpl";
    static constexpr std::string_view Record = ">::RecordEntry";
    static constexpr std::string_view Expand = ">::ExpandHashSetIfNeeded";
    static constexpr std::string_view Empty = ">::IsBucketEmpty";
    static const char* SetImpl() { return core::JoinedText<Prefix, Type, Set>::c_str(); }
    static const char* RecordEntry() { return core::JoinedText<Prefix, Type, Record>::c_str(); }
    static const char* ExpandHashSetIfNeeded() { return core::JoinedText<Prefix, Type, Expand>::c_str(); }
    static const char* IsBucketEmpty() { return core::JoinedText<Prefix, Type, Empty>::c_str(); }
};
}  // namespace detail

template <class T>
class DHashSet {
public:
    using Item = T;
    using KeyType = typename T::KeyType;
    using List = DSinglyLinkedList<T>;
    using Traits = DKeyTraits<KeyType>;
    using Probe = typename Traits::Probe;
    using Query = HashSetQuery<T>;

    // The first prime p of the table with n < 0.75 p; 0 when none (n >= 418).
    static uint32_t NewCapacity(uint32_t n)
    {
        for (uint32_t p : detail::kBucketPrimes) {
            if (static_cast<uint64_t>(n) * 4 < static_cast<uint64_t>(p) * 3) {
                return p;
            }
        }
        return 0;
    }

    class Iterator {
    public:
        Iterator() = default;
        Iterator(const DHashSet* set, uint32_t bucket) : m_set(set), m_bucket(bucket)
        {
            if (m_set == nullptr || m_bucket >= m_set->BucketCount()) {
                MakeEnd();
                return;
            }
            m_list = &m_set->BucketList[m_bucket];
            m_node = m_list->Head;
            if (!m_node.IsValid()) {
                Advance();
            }
        }

        T& operator*() const { return List::NodeOf(m_node)->Element; }
        T* operator->() const { return &List::NodeOf(m_node)->Element; }
        const DMemoryHandle& NodeHandle() const { return m_node; }
        uint32_t BucketIndex() const { return m_bucket; }
        Iterator& operator++()
        {
            Advance();
            return *this;
        }
        bool operator==(const Iterator& other) const
        {
            return m_set == other.m_set && m_bucket == other.m_bucket && m_previous == other.m_previous &&
                   m_node == other.m_node && m_list == other.m_list;
        }

    private:
        void MakeEnd()
        {
            m_bucket = m_set ? m_set->BucketCount() : 0;
            m_previous.Reset();
            m_node.Reset();
            m_list = nullptr;
        }

        void Advance()
        {
            if (m_set == nullptr || m_set->m_item_count == 0 || m_bucket >= m_set->BucketCount()) {
                MakeEnd();
                return;
            }
            if (m_node.IsValid()) {
                m_previous = m_node;
                m_node = List::NodeOf(m_node)->Next;
                if (m_node.IsValid()) {
                    return;
                }
            }
            for (uint32_t next = m_bucket + 1; next < m_set->BucketCount(); ++next) {
                if (!m_set->IsBucketEmpty(next)) {
                    m_bucket = next;
                    m_list = &m_set->BucketList[next];
                    m_previous.Reset();
                    m_node = m_list->Head;
                    return;
                }
            }
            MakeEnd();
        }

        const DHashSet* m_set = nullptr;
        uint32_t m_bucket = 0;
        DMemoryHandle m_previous;
        DMemoryHandle m_node;
        List* m_list = nullptr;
    };

    // No bucket storage: insertions answer -979.
    DHashSet() = default;
    // Buckets for an expected item count; from 418 on, no storage.
    explicit DHashSet(uint32_t expected_items) { MakeBuckets(NewCapacity(expected_items)); }
    DHashSet(std::initializer_list<T> pairs) { AssignPairs(pairs.begin(), static_cast<uint32_t>(pairs.size())); }
    DHashSet(const DHashSet& other) { CopyFrom(other); }
    DHashSet(DHashSet&& other) noexcept { TakeFrom(other); }
    DHashSet& operator=(DHashSet&& other) noexcept
    {
        if (this != &other) {
            BucketList = DArray<List>();
            TakeFrom(other);
        }
        return *this;
    }
    DHashSet& operator=(const DHashSet&) = delete;
    ~DHashSet() = default;  // the bucket array clears every list

    bool HasStorage() const { return BucketList.IsValid(); }
    uint32_t BucketCount() const { return BucketList.ArraySize; }
    uint32_t Count() const { return m_item_count; }
    uint32_t UsedBuckets() const { return m_used_buckets; }

    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, BucketCount()); }

    // Builds the set from `count` pairs (copied); the first failure (-985 a
    // duplicate, -999 an invalid pair, -979 no storage) leaves the set empty.
    DResult AssignPairs(const T* pairs, uint32_t count)
    {
        DHashSet built(count);
        for (uint32_t i = 0; i < count; ++i) {
            const DResult result = built.SetImpl(pairs[i]);
            if (result.IsFailure()) {
                *this = DHashSet();
                return result;
            }
        }
        *this = std::move(built);
        return DResult(0);
    }

    // A copy of every pair; the first failure leaves this set empty.
    DResult CopyFrom(const DHashSet& other)
    {
        if (this == &other) {
            return DResult(0);
        }
        DHashSet copy(other.BucketCount());
        for (const T& pair : other) {
            const DResult result = copy.SetImpl(pair);
            if (result.IsFailure()) {
                *this = DHashSet();
                return result;
            }
        }
        *this = std::move(copy);
        return DResult(0);
    }

    // Inserts a copy of a pair with a new key: -979 without buckets, -999 for
    // a key without storage or an invalid value, -1 when the copy fails,
    // -985 when the key is present (the set is unchanged).
    DResult SetImpl(const T& pair) { return Insert(pair, false); }
    // As SetImpl, moving the pair in; on failure the pair is left as it was.
    DResult SetImpl(T&& pair) { return Insert(pair, true); }

    // Appends the pair at the end of a bucket.
    DResult RecordEntry(T& pair, uint32_t bucket_index, bool move)
    {
        if (bucket_index >= BucketCount()) {
            TK_ASSERT_TEXT(false, "BucketIndex < BucketList.ArraySize", detail::DHashSetNames<T>::RecordEntry(),
                           detail::kHashSetHeader, "Bucket index out of boundary");
            return DResult(core::kIndexOutOfRange);
        }
        List& bucket = BucketList[bucket_index];
        typename List::Node* node = nullptr;
        const DResult inserted = bucket.InsertEmptyNode(List::NPOS, node);
        if (inserted.IsFailure()) {
            return inserted;
        }
        if (move) {
            node->Element = std::move(pair);
        } else {
            node->Element.~T();
            if (DItemTraits<T>::CopyConstruct(&node->Element, pair).IsFailure()) {
                new (&node->Element) T();
                bucket.Remove(bucket.NumNode - 1);
                return DResult(core::kOutOfMemory);
            }
        }
        if (!DItemTraits<T>::IsValidItem(node->Element)) {
            bucket.Remove(bucket.NumNode - 1);
            return DResult(core::kOutOfMemory);
        }
        if (bucket.NumNode == 1) {
            ++m_used_buckets;
        }
        ++m_item_count;
        return DResult(0);
    }

    // Grows the buckets once the load reaches 0.75. -977 when nothing
    // happens (also when the table has no larger prime: the set goes on in
    // longer chains).
    DResult ExpandHashSetIfNeeded()
    {
        if (!DAllocator::Get().Owns(BucketList.Handle()) ||
            static_cast<uint64_t>(m_item_count) * 4 < static_cast<uint64_t>(BucketCount()) * 3) {
            return DResult(core::kNothingToDo);
        }
        const uint32_t b = NewCapacity(m_item_count);
        if (!TK_ASSERT_TEXT(b != 0, "NewCapacity != 0", detail::DHashSetNames<T>::ExpandHashSetIfNeeded(),
                            detail::kHashSetHeader, "The hash set is not designed to expand the bucket further")) {
            return DResult(core::kNothingToDo);
        }
        uint32_t count = 0;
        for (uint32_t p : detail::kBucketPrimes) {
            if (static_cast<uint64_t>(p) * 3 > static_cast<uint64_t>(b) * 4) {
                count = p;
                break;
            }
        }
        if (count == 0) {
            return DResult(core::kNothingToDo);
        }
        DHashSet grown;
        if (!grown.MakeBuckets(count)) {
            return DResult(core::kNothingToDo);
        }
        // Advance first, then detach: the iterator must not follow a link
        // that now belongs to the new set.
        for (Iterator it = begin(); it != end();) {
            DMemoryHandle node = it.NodeHandle();
            ++it;
            typename List::Node* const raw = List::NodeOf(node);
            raw->Next.Reset();
            const uint32_t bucket_index = static_cast<uint32_t>(Traits::FromKey(raw->Element.Key).HashValue % count);
            List& bucket = grown.BucketList[bucket_index];
            bucket.InsertHandle(node, List::NPOS);
            if (bucket.NumNode == 1) {
                ++grown.m_used_buckets;
            }
            ++grown.m_item_count;
        }
        for (List& bucket : BucketList) {
            bucket.Forget();
        }
        *this = std::move(grown);
        return DResult(0);
    }

    bool IsBucketEmpty(uint32_t bucket_index) const
    {
        if (!TK_ASSERT_TEXT(bucket_index < BucketList.ArraySize, "BucketIndex < BucketList.ArraySize",
                            detail::DHashSetNames<T>::IsBucketEmpty(), detail::kHashSetHeader,
                            "Bucket index out of boundary")) {
            return false;
        }
        return !BucketList[bucket_index].Head.IsValid();
    }

    // Finds a key: -1 with the node, its predecessor and its bucket; -2 with
    // the bucket to insert into.
    Query Find(const Probe& probe) const
    {
        Query query;
        query.Result = Query::SUCCEED_FOUND_INSERT_INDEX;
        if (BucketCount() == 0) {
            return query;
        }
        query.BucketIndex = static_cast<uint32_t>(probe.HashValue % BucketCount());
        List& bucket = BucketList[query.BucketIndex];
        DMemoryHandle previous;
        uint32_t index = 0;
        for (DMemoryHandle node = bucket.Head; node.IsValid(); node = List::NodeOf(node)->Next, ++index) {
            if (Traits::Matches(List::NodeOf(node)->Element.Key, probe)) {
                query.Result = Query::SUCCEED_FOUND;
                query.Previous = previous;
                query.Node = node;
                query.List = &bucket;
                query.NodeIndex = index;
                return query;
            }
            previous = node;
        }
        return query;
    }
    Query Find(const KeyType& key) const { return Find(Traits::FromKey(key)); }
    // Text lookup for string-keyed sets.
    Query FindText(const char* text) const requires std::is_same_v<KeyType, DString>
    {
        return Find(Traits::FromText(text));
    }

    // Removes a key: 0, -984 when absent, -979 without buckets.
    DResult Remove(const Probe& probe)
    {
        if (!BucketList.IsValid()) {
            return DResult(core::kNoStorage);
        }
        Query query = Find(probe);
        if (query.Result == Query::SUCCEED_FOUND_INSERT_INDEX) {
            return DResult(core::kKeyNotFound);
        }
        if (query.Result != Query::SUCCEED_FOUND) {
            return DResult(core::kFailed);
        }
        const DResult removed = query.List->Remove(query.NodeIndex);
        if (removed.IsFailure()) {
            return removed;
        }
        --m_item_count;
        if (query.List->NumNode == 0) {
            --m_used_buckets;
        }
        return DResult(0);
    }
    DResult Remove(const KeyType& key) { return Remove(Traits::FromKey(key)); }

    // Removes every item and keeps the buckets.
    void ClearItems()
    {
        for (List& bucket : BucketList) {
            bucket.Clear();
        }
        m_item_count = 0;
        m_used_buckets = 0;
    }

    DArray<List> BucketList;

private:
    DResult Insert(T& pair, bool move)
    {
        if (!BucketList.IsValid()) {
            return DResult(core::kNoStorage);
        }
        if (!DItemTraits<T>::IsValidItem(pair)) {
            return DResult(core::kInvalidArgument);
        }
        const Query query = Find(Traits::FromKey(pair.Key));
        if (query.Result == Query::SUCCEED_FOUND) {
            TK_ASSERT_TEXT(false, "false", detail::DHashSetNames<T>::SetImpl(), detail::kHashSetHeader,
                           "This item has already existed");
            return DResult(core::kKeyExists);
        }
        if (query.Result != Query::SUCCEED_FOUND_INSERT_INDEX) {
            TK_ASSERT_TEXT(false, "false", detail::DHashSetNames<T>::SetImpl(), detail::kHashSetHeader,
                           "Something went wrong");
            return DResult(core::kFailed);
        }
        DResult result = RecordEntry(pair, query.BucketIndex, move);
        if (result.IsSuccess()) {
            ExpandHashSetIfNeeded();
        } else if (!move) {
            // A copy that could not be made is the caller's -1.
            result = DResult(core::kFailed);
        }
        return result;
    }
    DResult Insert(const T& pair, bool move) { return Insert(const_cast<T&>(pair), move); }

    bool MakeBuckets(uint32_t count)
    {
        if (count == 0) {
            return false;
        }
        DArray<List> buckets;
        if (buckets.Reserve(count).IsFailure()) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            buckets.Emplace();
        }
        BucketList = std::move(buckets);
        m_item_count = 0;
        m_used_buckets = 0;
        return true;
    }

    void TakeFrom(DHashSet& other)
    {
        BucketList = std::move(other.BucketList);
        m_item_count = other.m_item_count;
        m_used_buckets = other.m_used_buckets;
        other.m_item_count = 0;
        other.m_used_buckets = 0;
    }

    uint32_t m_item_count = 0;
    uint32_t m_used_buckets = 0;
};

}  // namespace tk::utilities
