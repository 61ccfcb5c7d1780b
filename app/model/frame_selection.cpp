/*
 * Keeps one byte flag per frame, together with an anchor and a current index that are -1 when
 * unset. Methods that call ResolvePosition accept either a plain index or a negative FRAME_
 * position, and range checks come after that step. Flag edits, block moves and changes of the
 * current index note the affected indexes in m_changed instead of repainting. FlushChanges turns
 * those notes into refresh requests to the owner and empties the list, so a caller ends a run of
 * edits with FlushChanges or Refresh.
 */
#include <model/frame_selection.h>

#include <algorithm>
#include <cstring>
#include <memory>

// Elements gained by growing read as zero, whether they come from a new block or from spare room
// left by an earlier shrink. Shrinking to a positive size keeps the block, while zero or less
// frees it. A pointer from GetData can go stale when the array grows.
template <typename T> void CSelectionArray<T>::SetSize(int size)
{
    if (size <= 0) {
        delete[] m_pData;
        m_pData = nullptr;
        m_nSize = 0;
        m_nAllocated = 0;
        return;
    }
    if (size > m_nAllocated) {
        int step = m_nGrowBy;
        // Without a fixed step the block grows by an eighth of the current size, held between 4
        // and 1024: a full array of 80 asked for 81 gets room for 90.
        if (step == 0)
            step = std::clamp(m_nSize / 8, 4, 1024);
        int allocated = std::max(size, m_nAllocated + step);
        T* data = new T[allocated];
        if (m_nSize > 0)
            std::memcpy(data, m_pData, sizeof(T) * m_nSize);
        std::memset(data + m_nSize, 0, sizeof(T) * (allocated - m_nSize));
        delete[] m_pData;
        m_pData = data;
        m_nAllocated = allocated;
    } else if (size > m_nSize) {
        std::memset(m_pData + m_nSize, 0, sizeof(T) * (size - m_nSize));
    }
    m_nSize = size;
}

template <typename T> void CSelectionArray<T>::CopyFrom(const CSelectionArray& other)
{
    if (&other == this)
        return;
    // Emptying first spares SetSize from carrying over old elements that are about to be
    // overwritten.
    SetSize(0);
    SetSize(other.m_nSize);
    if (other.m_nSize > 0)
        std::memcpy(m_pData, other.m_pData, sizeof(T) * other.m_nSize);
}

// The member templates are defined in this source file, so other files can link only against the
// element types instantiated here.
template class CSelectionArray<int32_t>;
template class CSelectionArray<BYTE>;

CFrameSelection::CFrameSelection(int count)
{
    Init(count);
}

void CFrameSelection::Init(int count)
{
    m_changed.SetSize(0);
    // Going through size zero makes the flags come back cleared, even when the count stays the
    // same.
    m_flags.SetSize(0);
    m_flags.SetSize(std::max(count, 0));
    m_nAnchor = count > 0 ? 0 : -1;
    m_nCurrent = m_nAnchor;
}

VeloqErrorCode CFrameSelection::ResizeItems(int count)
{
    if (count < 0)
        return VE_INVALID_PARAMETER;
    m_flags.SetSize(count);
    // Shrinking pulls both indexes back to the last item, or to -1 when nothing is left; growing
    // leaves them alone.
    m_nCurrent = std::min(m_nCurrent, count - 1);
    m_nAnchor = std::min(m_nAnchor, count - 1);
    return VE_SUCCESS;
}

// A non-negative position is returned unchecked, so callers must still compare it with GetCount.
// FRAME_END gives the count itself, one past the last item, which suits an insertion but fails the
// range check of Select.
int CFrameSelection::ResolvePosition(int position) const
{
    if (position >= 0)
        return position;
    int count = GetCount();
    switch (position) {
    case FRAME_END:
        return count;
    case FRAME_ANCHOR:
        return m_nAnchor;
    case FRAME_CURRENT:
        return m_nCurrent;
    case FRAME_FIRST:
        return count > 0 ? 0 : -1;
    case FRAME_LAST:
        return count > 0 ? count - 1 : -1;
    case FRAME_NEXT:
        return m_nCurrent + 1 < count ? m_nCurrent + 1 : -1;
    case FRAME_PREVIOUS:
        return m_nCurrent > 0 ? m_nCurrent - 1 : -1;
    default:
        return -1;
    }
}

bool CFrameSelection::IsSelected(int position) const
{
    int index = ResolvePosition(position);
    return index >= 0 && index < GetCount() && m_flags[index] != 0;
}

int CFrameSelection::CountSelected() const
{
    int selected = 0;
    for (int i = 0; i < GetCount(); ++i)
        selected += m_flags[i] != 0;
    return selected;
}

// The search starts after the given position, so feeding each result back in walks the selection
// upwards. A position that resolves to a negative index starts at item 0.
int CFrameSelection::NextSelected(int position) const
{
    int index = ResolvePosition(position);
    for (int i = index < 0 ? 0 : index + 1; i < GetCount(); ++i) {
        if (m_flags[i] != 0)
            return i;
    }
    return -1;
}

int CFrameSelection::PrevSelected(int position) const
{
    int index = ResolvePosition(position);
    // Capping the index at the count lets a position past the end start at the last item instead
    // of reading outside the flags.
    for (int i = index < 0 ? GetCount() - 1 : std::min(index, GetCount()) - 1; i >= 0; --i) {
        if (m_flags[i] != 0)
            return i;
    }
    return -1;
}

// Counts the earlier items in the same state as this one: with flags 1, 0, 1, 1, position 3 gives
// 2 and position 1 gives 0.
int CFrameSelection::CountSameBefore(int position) const
{
    int index = ResolvePosition(position);
    if (index < 0 || index >= GetCount())
        return -1;
    bool selected = m_flags[index] != 0;
    int same = 0;
    for (int i = 0; i < index; ++i)
        same += (m_flags[i] != 0) == selected;
    return same;
}

void CFrameSelection::Record(int index)
{
    m_changed.Add(index);
}

// The write is unchecked, so the index must already be in range.
void CFrameSelection::SetFlag(int index, BYTE value)
{
    m_flags[index] = value;
    Record(index);
}

VeloqErrorCode CFrameSelection::Select(int position, int value)
{
    int index = ResolvePosition(position);
    if (index < 0 || index >= GetCount())
        return VE_INVALID_PARAMETER;
    SetFlag(index, value != 0);
    return VE_SUCCESS;
}

VeloqErrorCode CFrameSelection::SelectIndexOrAll(int position, int value)
{
    if (position != -1)
        return Select(position, value);
    // An empty set counts as success here, because SetRange would refuse the range 0 to -1.
    if (GetCount() == 0)
        return VE_SUCCESS;
    return SetRange(0, GetCount() - 1, value);
}

VeloqErrorCode CFrameSelection::Toggle(int position)
{
    int index = ResolvePosition(position);
    if (index < 0 || index >= GetCount())
        return VE_INVALID_PARAMETER;
    SetFlag(index, m_flags[index] == 0);
    return VE_SUCCESS;
}

void CFrameSelection::InvertAll()
{
    // Every flag changes its look, so every index is recorded for the repaint.
    for (int i = 0; i < GetCount(); ++i)
        SetFlag(i, m_flags[i] == 0);
}

// The ends may come in either order; if either one resolves to -1, nothing is changed.
VeloqErrorCode CFrameSelection::SetRange(int a, int b, int value)
{
    int first = ResolvePosition(a);
    int second = ResolvePosition(b);
    int low = std::min(first, second);
    int high = std::max(first, second);
    if (low < 0 || high >= GetCount())
        return VE_INVALID_PARAMETER;
    for (int i = low; i <= high; ++i)
        SetFlag(i, value != 0);
    return VE_SUCCESS;
}

VeloqErrorCode CFrameSelection::SetAnchor(int position)
{
    int index = ResolvePosition(position);
    if (index >= GetCount())
        return VE_INVALID_PARAMETER;
    m_nAnchor = index;
    return VE_SUCCESS;
}

VeloqErrorCode CFrameSelection::SetCurrent(int position)
{
    int index = ResolvePosition(position);
    if (index >= GetCount())
        return VE_INVALID_PARAMETER;
    // Both the old and the new current item are recorded, since each of them changes its look.
    if (m_nCurrent >= 0)
        Record(m_nCurrent);
    m_nCurrent = index;
    if (index >= 0)
        Record(index);
    return VE_SUCCESS;
}

VeloqErrorCode CFrameSelection::InsertItems(int count, int position)
{
    int index = ResolvePosition(position);
    int n = GetCount();
    if (count < 1 || index < 0 || index > n)
        return VE_INVALID_PARAMETER;
    m_flags.SetSize(n + count);
    // The pointer is fetched after SetSize, which may have moved the flags to a new block.
    BYTE* flags = m_flags.GetData();
    std::memmove(flags + index + count, flags + index, n - index);
    std::memset(flags + index, 0, count);
    return VE_SUCCESS;
}

VeloqErrorCode CFrameSelection::RemoveItems(int count, int position)
{
    int index = ResolvePosition(position);
    int n = GetCount();
    // All of the range must lie inside, so that nothing is removed past the end.
    if (count < 1 || index < 0 || index >= n || count > n - index)
        return VE_INVALID_PARAMETER;
    for (int k = 0; k < count; ++k) {
        BYTE* flags = m_flags.GetData();
        std::memmove(flags + index, flags + index + 1, n - index - 1);
        --n;
        m_flags.SetSize(n);
        if (m_nCurrent >= n)
            --m_nCurrent;
        if (m_nAnchor >= n)
            --m_nAnchor;
    }
    return VE_SUCCESS;
}

// The target is the block's start after the move. With from 1, to 3 and count 2, items 1 and 2
// land at 3 and 4, while 3 and 4 slide down to 1 and 2; indexes 1 to 4 are then recorded.
VeloqErrorCode CFrameSelection::MoveItems(int from, int to, int count)
{
    int n = GetCount();
    if (count < 1 || from < 0 || to < 0 || count > n || from > n - count || to > n - count)
        return VE_INVALID_PARAMETER;
    if (from == to)
        return VE_SUCCESS;
    // The block is set aside because sliding the neighbours overwrites it.
    std::unique_ptr<BYTE[]> moved(new BYTE[count]);
    BYTE* flags = m_flags.GetData();
    std::memcpy(moved.get(), flags + from, count);
    if (to < from)
        std::memmove(flags + to + count, flags + to, from - to);
    else
        std::memmove(flags + from, flags + from + count, to - from);
    std::memcpy(flags + to, moved.get(), count);

    // Where the frame at an old index ends up.
    auto follow = [&](int index) {
        if (index < 0)
            return index;
        if (index >= from && index < from + count)
            return index - from + to;
        if (to < from && index >= to && index < from)
            return index + count;
        if (to > from && index >= from + count && index < to + count)
            return index - count;
        return index;
    };
    m_nCurrent = follow(m_nCurrent);
    m_nAnchor = follow(m_nAnchor);
    for (int i = std::min(from, to); i < std::max(from, to) + count; ++i)
        Record(i);
    return VE_SUCCESS;
}

// The owner and the pending changes are copied too, so flushing the copy sends requests to the
// same owner.
void CFrameSelection::CopyFrom(const CFrameSelection& other)
{
    if (&other == this)
        return;
    m_pOwner = other.m_pOwner;
    m_nAnchor = other.m_nAnchor;
    m_nCurrent = other.m_nCurrent;
    m_flags.CopyFrom(other.m_flags);
    m_changed.CopyFrom(other.m_changed);
}

void CFrameSelection::FlushChanges()
{
    if (m_pOwner != nullptr && m_changed.GetSize() > 0) {
        int first = 0;
        int last = -1;
        m_pOwner->GetVisibleFrameRange(&first, &last);
        // A view that shows no frames gets no requests (and no table of negative size).
        if (last >= first) {
            // The table merges repeated records, so a visible frame is queued once per flush, in
            // ascending order.
            std::unique_ptr<BYTE[]> marked(new BYTE[size_t(last) - first + 1]());
            for (int i = 0; i < m_changed.GetSize(); ++i) {
                int index = m_changed[i];
                if (index >= first && index <= last)
                    marked[index - first] = 1;
            }
            for (int index = first; index <= last; ++index) {
                if (marked[index - first])
                    m_pOwner->QueueStripRefresh({index, kStripRefreshSelection, 0});
            }
        }
    }
    // Pending changes are dropped even without an owner or when they lie out of view.
    m_changed.SetSize(0);
}

void CFrameSelection::Refresh()
{
    FlushChanges();
    if (m_pOwner != nullptr)
        m_pOwner->RepaintWindow();
}
