#pragma once
// Which frames of an animation are selected, the current frame and the anchor of a range, one
// flag per frame kept in step with the frame set, and the indices whose look changed so that the
// view that shows the selection repaints only those frames.

#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

// Position codes accepted wherever a position is taken, besides an index 0..n-1.
enum EFramePosition : int
{
    FRAME_NONE = -1,
    FRAME_END = -2,
    FRAME_ANCHOR = -3,
    FRAME_CURRENT = -4,
    FRAME_FIRST = -5,
    FRAME_LAST = -6,
    FRAME_NEXT = -7,
    FRAME_PREVIOUS = -8,
    FRAME_NONE_TOO = -9,
};

// One repaint request of the frame strip.
struct StripRefresh
{
    int32_t frame;
    int32_t kind;
    int32_t value;
};

inline constexpr int32_t kStripRefreshSelection = 4;

// What a selection asks of the view that shows it.
class IFrameSelectionOwner
{
  public:
    virtual ~IFrameSelectionOwner() = default;
    // The frames the view shows, first..last; last < first when it shows none.
    virtual void GetVisibleFrameRange(int* first, int* last) = 0;
    virtual void QueueStripRefresh(const StripRefresh& refresh) = 0;
    virtual void RepaintWindow() = 0;
};

// A growable array: size, allocated entries and a growth step (0 = size / 8 within 4..1024).
// Growing allocates max(new size, allocated + step) entries, new entries 0; size 0 frees.
template <typename T> class CSelectionArray
{
  public:
    CSelectionArray() = default;
    ~CSelectionArray() { delete[] m_pData; }
    CSelectionArray(const CSelectionArray&) = delete;
    CSelectionArray& operator=(const CSelectionArray&) = delete;

    void SetSize(int size);
    void CopyFrom(const CSelectionArray& other);
    int GetSize() const { return m_nSize; }
    int GetAllocated() const { return m_nAllocated; }
    void SetGrowBy(int step) { m_nGrowBy = step; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T& operator[](int index) { return m_pData[index]; }
    const T& operator[](int index) const { return m_pData[index]; }
    void Add(T value)
    {
        SetSize(m_nSize + 1);
        m_pData[m_nSize - 1] = value;
    }

  private:
    T* m_pData = nullptr;
    int m_nSize = 0;
    int m_nAllocated = 0;
    int m_nGrowBy = 0;
};

class CFrameSelection
{
  public:
    // n unselected frames; anchor and current 0, or -1 when n <= 0.
    explicit CFrameSelection(int count = 0);
    ~CFrameSelection() = default;
    CFrameSelection(const CFrameSelection&) = delete;
    CFrameSelection& operator=(const CFrameSelection&) = delete;

    // n unselected frames, anchor and current as after construction, nothing recorded; the
    // owner stays.
    void Init(int count);
    // count flags, the first ones kept and new ones unselected; current and anchor past the end
    // move to the new last frame. VE_INVALID_PARAMETER for a negative count.
    VeloqErrorCode ResizeItems(int count);

    // The index a position code stands for (-1 for none).
    int ResolvePosition(int position) const;

    bool IsSelected(int position) const;
    int CountSelected() const;
    // The first selected index after the position (from 0 when it resolves to -1), or -1.
    int NextSelected(int position) const;
    // The last selected index before the position (from the end when it resolves to -1), or -1.
    int PrevSelected(int position) const;
    // Frames before the position whose flag equals the flag at the position; -1 outside.
    int CountSameBefore(int position) const;

    // VE_INVALID_PARAMETER outside 0..n-1.
    VeloqErrorCode Select(int position, int value);
    // A single frame, or every frame for -1; VE_INVALID_PARAMETER for another position outside
    // 0..n-1.
    VeloqErrorCode SelectIndexOrAll(int position, int value);
    VeloqErrorCode Toggle(int position);
    void InvertAll();
    // Every flag from min(a, b) to max(a, b); VE_INVALID_PARAMETER when the low end is negative or
    // the high end is n or more.
    VeloqErrorCode SetRange(int a, int b, int value);
    // VE_INVALID_PARAMETER when the position resolves to n or more.
    VeloqErrorCode SetAnchor(int position);
    VeloqErrorCode SetCurrent(int position);

    // count unselected flags at the position (0..n); anchor and current stay where they are.
    VeloqErrorCode InsertItems(int count, int position);
    // The same with the arguments the other way round.
    VeloqErrorCode InsertItemsAt(int position, int count) { return InsertItems(count, position); }
    // count flags from the position (0..n-1, all of them inside); current and anchor past the
    // new end move down.
    VeloqErrorCode RemoveItems(int count, int position);
    // Moves count flags from one position so that the first of them lands at another (both
    // within 0..n-count); current and anchor follow their frames.
    VeloqErrorCode MoveItems(int from, int to, int count);

    // Owner, anchor, current, flags and the changed list.
    void CopyFrom(const CFrameSelection& other);

    // Repaint requests for the changed indices the owner shows; the list is emptied either way.
    void FlushChanges();
    void Refresh();

    void SetOwner(IFrameSelectionOwner* owner) { m_pOwner = owner; }
    IFrameSelectionOwner* GetOwner() const { return m_pOwner; }
    int GetCount() const { return m_flags.GetSize(); }
    int GetAnchor() const { return m_nAnchor; }
    int GetCurrent() const { return m_nCurrent; }
    // The indices recorded since the last flush, in the order they were recorded.
    int GetChangedCount() const { return m_changed.GetSize(); }
    int GetChanged(int i) const { return m_changed[i]; }

  private:
    void Record(int index);
    void SetFlag(int index, BYTE value);

    IFrameSelectionOwner* m_pOwner = nullptr;
    CSelectionArray<int32_t> m_changed;
    CSelectionArray<BYTE> m_flags;
    int m_nAnchor = -1;
    int m_nCurrent = -1;
};
