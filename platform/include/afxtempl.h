#pragma once
// The collection templates: CArray (a growable array), CList (a doubly linked list walked by
// POSITION) and CMap (a hash table walked by POSITION). A bad index or a null POSITION throws
// CInvalidArgException instead of touching memory outside the collection.

#include "afxobj.h"
#include "afxstr.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Key hashing for CMap. Integers, enums and pointers are mixed so that small or aligned keys
// spread over the table; strings hash their characters. Other key types specialise it.
template <class ARG_KEY> inline UINT AFXAPI HashKey(ARG_KEY key)
{
    using Key = std::remove_cvref_t<ARG_KEY>;
    uint64_t bits;
    if constexpr (std::is_pointer_v<Key>)
        bits = reinterpret_cast<uintptr_t>(key);
    else if constexpr (std::is_integral_v<Key> || std::is_enum_v<Key>)
        bits = static_cast<uint64_t>(key);
    else
        static_assert(std::is_pointer_v<Key>, "HashKey needs a specialisation for this key type");
    return static_cast<UINT>((bits * 0x9E3779B97F4A7C15ull) >> 32);
}
template <> KINEMO_AFX_EXPORT UINT AFXAPI HashKey<LPCSTR>(LPCSTR key);
template <> KINEMO_AFX_EXPORT UINT AFXAPI HashKey<const CString&>(const CString& key);

// Element equality for CList::Find and CMap keys.
template <class TYPE, class ARG_TYPE>
inline BOOL AFXAPI CompareElements(const TYPE* pElement1, const ARG_TYPE* pElement2)
{
    return *pElement1 == *pElement2;
}

template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject
{
    static_assert(!std::is_same_v<TYPE, bool>, "CArray<bool> would not have element storage");

  public:
    CArray() = default;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_items.empty(); }
    int GetUpperBound() const { return GetSize() - 1; }

    // New elements are value-initialised (0 for numbers and pointers). nGrowBy >= 0 sets how many
    // elements each reallocation adds beyond the need; 0 picks a share of the size.
    void SetSize(int nNewSize, int nGrowBy = -1)
    {
        if (nNewSize < 0)
            AfxThrowInvalidArgException();
        if (nGrowBy >= 0)
            m_nGrowBy = nGrowBy;
        if (nNewSize == 0) {
            std::vector<TYPE>().swap(m_items);
            return;
        }
        Reserve(nNewSize);
        m_items.resize(static_cast<size_t>(nNewSize));
    }
    void FreeExtra() { m_items.shrink_to_fit(); }
    void RemoveAll() { SetSize(0); }

    TYPE GetAt(int nIndex) const { return m_items[Checked(nIndex)]; }
    void SetAt(int nIndex, ARG_TYPE newElement) { m_items[Checked(nIndex)] = newElement; }
    TYPE& ElementAt(int nIndex) { return m_items[Checked(nIndex)]; }
    const TYPE& ElementAt(int nIndex) const { return m_items[Checked(nIndex)]; }
    TYPE operator[](int nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](int nIndex) { return ElementAt(nIndex); }
    const TYPE* GetData() const { return m_items.empty() ? nullptr : m_items.data(); }
    TYPE* GetData() { return m_items.empty() ? nullptr : m_items.data(); }

    // Grows the array as needed to hold nIndex.
    void SetAtGrow(int nIndex, ARG_TYPE newElement)
    {
        if (nIndex < 0)
            AfxThrowInvalidArgException();
        TYPE copy(newElement); // newElement may be an element that growing moves
        if (nIndex >= GetSize())
            SetSize(Sum(nIndex, 1));
        m_items[static_cast<size_t>(nIndex)] = std::move(copy);
    }
    // The index of the new element.
    int Add(ARG_TYPE newElement)
    {
        int index = GetSize();
        SetAtGrow(index, newElement);
        return index;
    }
    // The index of the first appended element.
    int Append(const CArray& src)
    {
        int oldSize = GetSize();
        std::vector<TYPE> copy(src.m_items); // src may be this array
        Reserve(Sum(oldSize, static_cast<int>(copy.size())));
        m_items.insert(m_items.end(), std::make_move_iterator(copy.begin()),
                       std::make_move_iterator(copy.end()));
        return oldSize;
    }
    void Copy(const CArray& src)
    {
        if (&src != this)
            m_items = src.m_items;
    }

    // Inserts nCount copies at nIndex, moving later elements up; an index at or past the end
    // grows the array first (the gap is value-initialised).
    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1)
    {
        if (nIndex < 0 || nCount < 0)
            AfxThrowInvalidArgException();
        if (nCount == 0)
            return;
        TYPE copy(newElement);
        int oldSize = GetSize();
        if (nIndex >= oldSize) {
            SetSize(Sum(nIndex, nCount));
            std::fill_n(m_items.begin() + nIndex, nCount, copy);
            return;
        }
        Reserve(Sum(oldSize, nCount));
        m_items.insert(m_items.begin() + nIndex, static_cast<size_t>(nCount), copy);
    }
    void InsertAt(int nStartIndex, CArray* pNewArray)
    {
        if (!pNewArray || nStartIndex < 0)
            AfxThrowInvalidArgException();
        std::vector<TYPE> copy(pNewArray->m_items);
        if (copy.empty())
            return;
        if (nStartIndex > GetSize())
            SetSize(nStartIndex);
        Reserve(Sum(GetSize(), static_cast<int>(copy.size())));
        m_items.insert(m_items.begin() + nStartIndex, std::make_move_iterator(copy.begin()),
                       std::make_move_iterator(copy.end()));
    }
    // Removes nCount elements from nIndex on, moving later elements down.
    void RemoveAt(int nIndex, int nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || int64_t{nIndex} + nCount > GetSize())
            AfxThrowInvalidArgException();
        m_items.erase(m_items.begin() + nIndex, m_items.begin() + nIndex + nCount);
    }

  private:
    size_t Checked(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<size_t>(nIndex);
    }
    static int Sum(int a, int b)
    {
        int64_t sum = int64_t{a} + b;
        if (sum > INT_MAX)
            AfxThrowMemoryException();
        return static_cast<int>(sum);
    }
    // Room for nSize elements, growing by the grow-by step so that repeated Adds do not
    // reallocate every time.
    void Reserve(int nSize)
    {
        size_t capacity = m_items.capacity();
        if (static_cast<size_t>(nSize) <= capacity)
            return;
        int64_t step = m_nGrowBy;
        if (step == 0)
            step = std::clamp<int64_t>(GetSize() / 8, 4, 1024);
        int64_t wanted = capacity == 0 ? std::max<int64_t>(nSize, m_nGrowBy)
                                       : std::max<int64_t>(nSize, int64_t(capacity) + step);
        try {
            m_items.reserve(static_cast<size_t>(std::min<int64_t>(wanted, INT_MAX)));
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }

    std::vector<TYPE> m_items;
    int m_nGrowBy = 0;
};

template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject
{
    struct CNode
    {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

  public:
    // Nodes are made one at a time; the block size is accepted for the framework's signature.
    explicit CList(int nBlockSize = 10) {}
    ~CList() override { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The head and tail of an empty list throw CInvalidArgException.
    TYPE& GetHead() { return NonEmpty(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return NonEmpty(m_pNodeHead)->data; }
    TYPE& GetTail() { return NonEmpty(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return NonEmpty(m_pNodeTail)->data; }
    TYPE RemoveHead()
    {
        CNode* node = NonEmpty(m_pNodeHead);
        TYPE value(std::move(node->data));
        Unlink(node);
        return value;
    }
    TYPE RemoveTail()
    {
        CNode* node = NonEmpty(m_pNodeTail);
        TYPE value(std::move(node->data));
        Unlink(node);
        return value;
    }

    POSITION AddHead(ARG_TYPE newElement) { return Link(newElement, nullptr, m_pNodeHead); }
    POSITION AddTail(ARG_TYPE newElement) { return Link(newElement, m_pNodeTail, nullptr); }
    // Copies another list's elements, in their order, before the head or after the tail. The
    // list may be this one.
    void AddHead(CList* pNewList)
    {
        if (!pNewList)
            AfxThrowInvalidArgException();
        CNode* node = pNewList->m_pNodeTail;
        for (int left = pNewList->m_nCount; left > 0; --left, node = node->pPrev)
            AddHead(node->data);
    }
    void AddTail(CList* pNewList)
    {
        if (!pNewList)
            AfxThrowInvalidArgException();
        CNode* node = pNewList->m_pNodeHead;
        for (int left = pNewList->m_nCount; left > 0; --left, node = node->pNext)
            AddTail(node->data);
    }
    void RemoveAll()
    {
        while (m_pNodeHead)
            Unlink(m_pNodeHead);
    }

    POSITION GetHeadPosition() const { return ToPosition(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pNodeTail); }
    // The element at rPosition; rPosition moves on to the next (previous) one, null at the end.
    TYPE& GetNext(POSITION& rPosition)
    {
        CNode* node = FromPosition(rPosition);
        rPosition = ToPosition(node->pNext);
        return node->data;
    }
    const TYPE& GetNext(POSITION& rPosition) const
    {
        CNode* node = FromPosition(rPosition);
        rPosition = ToPosition(node->pNext);
        return node->data;
    }
    TYPE& GetPrev(POSITION& rPosition)
    {
        CNode* node = FromPosition(rPosition);
        rPosition = ToPosition(node->pPrev);
        return node->data;
    }
    const TYPE& GetPrev(POSITION& rPosition) const
    {
        CNode* node = FromPosition(rPosition);
        rPosition = ToPosition(node->pPrev);
        return node->data;
    }
    TYPE& GetAt(POSITION position) { return FromPosition(position)->data; }
    const TYPE& GetAt(POSITION position) const { return FromPosition(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { FromPosition(pos)->data = newElement; }
    void RemoveAt(POSITION position) { Unlink(FromPosition(position)); }
    // A null position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return AddHead(newElement);
        CNode* node = FromPosition(position);
        return Link(newElement, node->pPrev, node);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        if (!position)
            return AddTail(newElement);
        CNode* node = FromPosition(position);
        return Link(newElement, node, node->pNext);
    }

    // The first element equal to searchValue after startAfter (from the head when null), or null.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        CNode* node = startAfter ? FromPosition(startAfter)->pNext : m_pNodeHead;
        for (; node; node = node->pNext) {
            if (CompareElements<TYPE>(&node->data, &searchValue))
                return ToPosition(node);
        }
        return nullptr;
    }
    // The position of the element with that 0-based index, or null when there is none.
    POSITION FindIndex(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        CNode* node = m_pNodeHead;
        while (nIndex-- > 0)
            node = node->pNext;
        return ToPosition(node);
    }

  private:
    static POSITION ToPosition(CNode* node) { return reinterpret_cast<POSITION>(node); }
    static CNode* FromPosition(POSITION position)
    {
        if (!position)
            AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(position);
    }
    static CNode* NonEmpty(CNode* node)
    {
        if (!node)
            AfxThrowInvalidArgException();
        return node;
    }
    POSITION Link(ARG_TYPE newElement, CNode* prev, CNode* next)
    {
        if (m_nCount == INT_MAX)
            AfxThrowMemoryException();
        CNode* node = new (std::nothrow) CNode{next, prev, TYPE(newElement)};
        if (!node)
            AfxThrowMemoryException();
        (prev ? prev->pNext : m_pNodeHead) = node;
        (next ? next->pPrev : m_pNodeTail) = node;
        ++m_nCount;
        return ToPosition(node);
    }
    void Unlink(CNode* node)
    {
        (node->pPrev ? node->pPrev->pNext : m_pNodeHead) = node->pNext;
        (node->pNext ? node->pNext->pPrev : m_pNodeTail) = node->pPrev;
        --m_nCount;
        delete node;
    }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject
{
    struct CAssoc
    {
        CAssoc* pNext;
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

  public:
    // Associations are made one at a time; the block size is accepted for the framework's
    // signature.
    explicit CMap(int nBlockSize = 10) {}
    ~CMap() override { RemoveAll(); }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        CAssoc* assoc = Find(key, HashKey<ARG_KEY>(key));
        if (!assoc)
            return FALSE;
        rValue = assoc->value;
        return TRUE;
    }
    // The value of key, added value-initialised when the key is new.
    VALUE& operator[](ARG_KEY key)
    {
        UINT hash = HashKey<ARG_KEY>(key);
        if (CAssoc* assoc = Find(key, hash))
            return assoc->value;
        if (m_nCount == INT_MAX)
            AfxThrowMemoryException();
        // The table grows once it holds more keys than buckets, so look-ups stay short.
        if (m_table.empty() || static_cast<size_t>(m_nCount) >= m_table.size())
            Rehash(m_table.empty() ? m_nHashTableSize : NextTableSize());
        CAssoc*& bucket = m_table[hash % m_table.size()];
        CAssoc* assoc = new (std::nothrow) CAssoc{bucket, hash, KEY(key), VALUE()};
        if (!assoc)
            AfxThrowMemoryException();
        bucket = assoc;
        ++m_nCount;
        return bucket->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        if (m_table.empty())
            return FALSE;
        UINT hash = HashKey<ARG_KEY>(key);
        for (CAssoc** link = &m_table[hash % m_table.size()]; *link; link = &(*link)->pNext) {
            CAssoc* assoc = *link;
            if (assoc->nHashValue == hash && CompareElements(&assoc->key, &key)) {
                *link = assoc->pNext;
                delete assoc;
                --m_nCount;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll()
    {
        for (CAssoc*& bucket : m_table) {
            while (bucket) {
                CAssoc* next = bucket->pNext;
                delete bucket;
                bucket = next;
            }
        }
        m_table.clear();
        m_nCount = 0;
    }

    // Walks every association once, in no particular order. Removing the association just
    // returned is allowed; adding keys during a walk may reorder the table.
    POSITION GetStartPosition() const { return ToPosition(FirstFrom(0)); }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        if (!rNextPosition)
            AfxThrowInvalidArgException();
        CAssoc* assoc = reinterpret_cast<CAssoc*>(rNextPosition);
        rKey = assoc->key;
        rValue = assoc->value;
        CAssoc* next = assoc->pNext;
        if (!next)
            next = FirstFrom(assoc->nHashValue % m_table.size() + 1);
        rNextPosition = ToPosition(next);
    }

    UINT GetHashTableSize() const
    {
        return m_table.empty() ? m_nHashTableSize : static_cast<UINT>(m_table.size());
    }
    // Sets the number of buckets (the table still grows later as keys are added).
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE)
    {
        if (hashSize == 0 || hashSize > (1u << 28))
            AfxThrowInvalidArgException();
        m_nHashTableSize = hashSize;
        if (bAllocNow || !m_table.empty())
            Rehash(hashSize);
    }

  private:
    static POSITION ToPosition(CAssoc* assoc) { return reinterpret_cast<POSITION>(assoc); }
    CAssoc* Find(ARG_KEY key, UINT hash) const
    {
        if (m_table.empty())
            return nullptr;
        for (CAssoc* assoc = m_table[hash % m_table.size()]; assoc; assoc = assoc->pNext) {
            if (assoc->nHashValue == hash && CompareElements(&assoc->key, &key))
                return assoc;
        }
        return nullptr;
    }
    CAssoc* FirstFrom(size_t bucket) const
    {
        for (; bucket < m_table.size(); ++bucket) {
            if (m_table[bucket])
                return m_table[bucket];
        }
        return nullptr;
    }
    size_t NextTableSize() const { return std::min<size_t>(m_table.size() * 2 + 1, 1u << 28); }
    void Rehash(size_t size)
    {
        std::vector<CAssoc*> table(size, nullptr);
        for (CAssoc* bucket : m_table) {
            while (bucket) {
                CAssoc* next = bucket->pNext;
                CAssoc*& target = table[bucket->nHashValue % size];
                bucket->pNext = target;
                target = bucket;
                bucket = next;
            }
        }
        m_table.swap(table);
    }

    std::vector<CAssoc*> m_table;
    UINT m_nHashTableSize = 17;
    int m_nCount = 0;
};
