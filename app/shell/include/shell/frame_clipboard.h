#pragma once
// The frame strip's edit commands and the clipboard's side of frames: the data source that
// offers copied or dragged frames and renders each format on request, the order in which Paste
// and a drop look for a format, the range deletion of owning pointer arrays.

#include <model/frame_set.h>
#include <model/ptr_grow_array.h>

#include <afxole.h>
#include <veloq_error.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFrameDropSource;
class CFrameSelection;
class CFrameStripView;
class CClipFormat;
struct ProgressRecord;

// The clipboard host of the formats' readers and the five private format numbers, installed on
// first use.
void EnsureClipboardServices();

// The medium a format travels in: a bitmap, a metafile picture or a global block.
DWORD ClipMediumOf(UINT format);

// The nine formats Paste and a drop try, in its order (the private ones by their registered
// numbers).
std::vector<UINT> PasteFormatOrder();
// The eleven a drop tries: those of Paste with, before CF_HDROP, pictures of other programs
// under their MIME names, "image/gif" first so that an animation keeps its frames.
std::vector<UINT> DropFormatOrder();
// The first of them the clipboard offers now (it must be open or not, as the caller has it); 0
// for none.
UINT FirstPasteFormat();

// Copied or dragged frames: a copy of the selected frames with the animation's settings, offered
// in the private formats, CF_DIB, CF_BITMAP and CF_METAFILEPICT, each rendered when asked.
class CFrameDataSource : public COleDataSource
{
  public:
    CFrameDataSource();
    ~CFrameDataSource() override;

    // A copy of the selected frames (the record counts them); on an error nothing is kept.
    VeloqErrorCode CacheFrames(const CFrameSet& frames, const CFrameSelection& selection,
                               ProgressRecord* progress);
    // 110 without frames; else every format offered for rendering, and with onClipboard the
    // source goes on the clipboard (the process keeps it until the next copy).
    VeloqErrorCode OfferFormats(bool onClipboard);
    int GetFrameCount() const { return m_pFrames ? m_pFrames->GetFrameCount() : 0; }
    CFrameSet* GetFrames() const { return m_pFrames.get(); }

    // A handle of the format's data the receiver owns; 110 without frames.
    VeloqErrorCode Render(UINT format, HANDLE* handle);
    BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) override;

    void SetDropSource(std::unique_ptr<CFrameDropSource> source);
    CFrameDropSource* GetDropSource() const { return m_pDropSource.get(); }
    bool IsOnClipboard() const { return m_bOnClipboard; }
    // A drop in the drag's own document did the move itself: the drag side deletes nothing.
    void SetMoveDone(bool done) { m_bMoveDone = done; }
    bool IsMoveDone() const { return m_bMoveDone; }
    CFrameStripView* GetSourceView() const;

    // The module type frames dragged out as files are written in (PNG).
    static constexpr int kDragFileType = 28;
    // The private folder those files go to (empty when it cannot be made).
    static const std::string& DragFileRoot();

  private:
    VeloqErrorCode RenderFileList(HANDLE* handle);

    std::unique_ptr<CFrameSet> m_pFrames;
    bool m_bOnClipboard = false;
    bool m_bRendered = false;
    // The first private format, rendered once; every request gets a copy of its own.
    MemoryHandle m_hRendered = nullptr;
    std::unique_ptr<CFrameDropSource> m_pDropSource;
    bool m_bMoveDone = false;
};
using CFrameStripDataSource = CFrameDataSource;

// The source the clipboard holds now (null when none); it is replaced by the next copy and
// released at exit, after the clipboard rendered what it offers.
CFrameDataSource* GetClipboardSource();
void SetClipboardSource(std::unique_ptr<CFrameDataSource> source);
void ReleaseClipboardSource();

// Deletes the objects of first .. first + count - 1 and closes the gaps; the current index
// follows its object (a removed one moves to its follower, the last, or -1). A range leaving the
// array answers VE_INVALID_PARAMETER with nothing deleted.
template <class T> VeloqErrorCode DeleteObjectRange(CPtrGrowArray<T>& array, int first, int count)
{
    return array.DeleteRange(first, count);
}
// The same without closing the gaps: the slots are left empty.
template <class T>
VeloqErrorCode DeleteObjectRangeInPlace(CPtrGrowArray<T>& array, int first, int count)
{
    if (count < 0 || first < 0 || first >= array.GetCount() ||
        int64_t(first) + count > array.GetCount())
        return VE_INVALID_PARAMETER;
    for (int i = first; i < first + count; ++i) {
        delete array.GetAt(i);
        array.SetAt(i, nullptr);
    }
    return VE_SUCCESS;
}
