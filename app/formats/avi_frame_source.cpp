// CAviFrameSource::ReadAvi: the first video stream of a file read into a frame set.

#include <formats/avi_file.h>
#include <formats/import_options.h>

#include <model/frame.h>
#include <model/placed_image.h>
#include <model/read_budget.h>

#include <afxwin.h>
#include <palisk_guards.h>
#include <vdibcore/status_control_block.h>
#include <winuser.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Imports video frames as animation frames, asking the user for a range and step unless it is a
// preview. ReadAvi drives the work: Open finds the video stream and its decoder, the options and
// size are settled, then each chosen frame is decoded, charged to a budget, copied and inserted
// with its delay. Identical neighbours may be merged at the end. The file, stream and decoder stay
// in the object until Release.
constexpr const char* kUnit = "avi_frame_source";
constexpr const char* kSection = "General";
// Open stores the size of the first decoded frame under these entries, and ReadAvi reads them
// before calling Open, so it sees the size from the import before.
constexpr const char* kWidthEntry = "LastVideoWidth";
constexpr const char* kHeightEntry = "LastVideoHeight";

int ShowMessage(unsigned id, UINT flags)
{
    CWnd* main = AfxGetMainWnd();
    return MessageBoxA(main ? main->GetSafeHwnd() : nullptr, FormatMessageText(id), "Kinemo",
                       flags);
}

// The packed DIB as a new Palisk block.
MemoryHandle CopyDib(const BITMAPINFOHEADER* dib)
{
    const size_t colours = dib->biBitCount <= 8 ? (dib->biClrUsed ? dib->biClrUsed : 256) : 0;
    // Header, palette and pixels lie in one run: an 8-bit frame of 640 by 480 with a full palette
    // takes 40 + 1024 + 307200 = 308264 bytes.
    const size_t total = 40 + colours * 4 + dib->biSizeImage;
    palisk::OwnedBlock block(palisk::Allocate(total, palisk::kMoveable, kUnit), kUnit);
    palisk::LockedBlock locked(block.get(), kUnit);
    if (!locked)
        return nullptr;
    std::memcpy(locked.data(), dib, total);
    locked.Unlock();
    // Release hands the block to the caller, who must free it or pass it on.
    return block.Release();
}

bool SameBlocks(MemoryHandle a, MemoryHandle b)
{
    // Two missing blocks count as equal, so two frames without masks can still match; one missing
    // block never equals a present one.
    if (a == nullptr || b == nullptr)
        return a == b;
    const uint64_t size = palisk::SizeOf(a, kUnit);
    if (size != palisk::SizeOf(b, kUnit))
        return false;
    palisk::LockedBlock left(a, kUnit);
    palisk::LockedBlock right(b, kUnit);
    // A block that cannot be locked counts as different, which keeps both frames.
    return left && right && std::memcmp(left.data(), right.data(), size_t(size)) == 0;
}

} // namespace

CAviFrameSource::~CAviFrameSource()
{
    Release();
}

// Goes from the decoder back to the file, the reverse of the order in which Open obtains them, and
// can be called again without harm.
void CAviFrameSource::Release()
{
    if (m_pGetFrame != nullptr)
        AVIStreamGetFrameClose(m_pGetFrame);
    if (m_pStream != nullptr)
        AVIStreamRelease(m_pStream);
    if (m_pFile != nullptr)
        AVIFileRelease(m_pFile);
    m_pGetFrame = nullptr;
    m_pStream = nullptr;
    m_pFile = nullptr;
}

// Gives -1 when the length cannot be learnt; ReadAvi still tries the first frame then.
int CAviFrameSource::FrameCount() const
{
    AVISTREAMINFOA info{};
    if (m_pStream == nullptr || AVIStreamInfoA(m_pStream, &info, sizeof info) != AVIERR_OK)
        return -1;
    return int(std::min<DWORD>(info.dwLength, INT32_MAX));
}

// Shows its own message on failure, so the caller need not. A failure may leave the file or stream
// held; ReadAvi calls Release for that.
VeloqErrorCode CAviFrameSource::Open(const char* path)
{
    Release();
    if (AVIFileOpenA(&m_pFile, path, OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK) {
        m_pFile = nullptr;
        ShowMessage(5405, MB_OK | MB_ICONERROR);
        return VE_FILE_READ;
    }
    // The first stream of video, in index order; the others are let go.
    PAVISTREAM found = nullptr;
    for (LONG i = 0;; ++i) {
        PAVISTREAM stream = nullptr;
        // Type 0 asks for streams of every kind, so sound streams turn up as well and the type is
        // checked below.
        if (AVIFileGetStream(m_pFile, &stream, 0, i) != AVIERR_OK)
            break;
        AVISTREAMINFOA info{};
        if (AVIStreamInfoA(stream, &info, sizeof info) == AVIERR_OK &&
            info.fccType == streamtypeVIDEO) {
            found = stream;
            break;
        }
        AVIStreamRelease(stream);
    }
    if (found == nullptr) {
        ShowMessage(5405, MB_OK | MB_ICONERROR);
        return VE_FILE_READ;
    }
    const HRESULT taken = CreateEditableStream(&m_pStream, found);
    // The editable stream keeps what it needs of the source, so the reference from the search is
    // dropped whether or not the call worked.
    AVIStreamRelease(found);
    if (taken != AVIERR_OK) {
        m_pStream = nullptr;
        ShowMessage(5405, MB_OK | MB_ICONERROR);
        return VE_FILE_READ;
    }
    // No format is asked for, so frames may come with a palette; CopyDib allows for that.
    m_pGetFrame = AVIStreamGetFrameOpen(m_pStream, nullptr);
    if (m_pGetFrame == nullptr) {
        ShowMessage(4585, MB_OKCANCEL | MB_ICONERROR);
        return VE_FILE_READ;
    }
    // Decoding one frame now shows a broken stream before the user is asked for options.
    const auto* first = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(m_pGetFrame, 0));
    if (first == nullptr) {
        ShowMessage(5405, MB_OK | MB_ICONERROR);
        return VE_FILE_READ;
    }
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kSection, kWidthEntry, first->biWidth);
        app->WriteProfileInt(kSection, kHeightEntry, first->biHeight);
    }
    return VE_SUCCESS;
}

// Mode 1 only opens the file, so that FrameCount can be asked afterwards. A preview reads the
// first frame without questions. Frames inserted before a cancel or an error stay in the animation
// for the caller to deal with.
VeloqErrorCode CAviFrameSource::ReadAvi(const char* path, StatusControlBlock* progress,
                                        CFrameSet* animation, WORD* depth, int mode, BOOL preview)
{
    if (depth != nullptr)
        *depth = 0;
    if (path == nullptr || *path == '\0' || animation == nullptr)
        return VE_INVALID_PARAMETER;
    CWinApp* app = AfxGetApp();
    // A provisional size, 100 by 100 if none was stored; the stream's own frame rectangle replaces
    // it below when it can be read.
    if (app != nullptr)
        animation->SetSize(LONG(app->GetProfileInt(kSection, kWidthEntry, 100)),
                           LONG(app->GetProfileInt(kSection, kHeightEntry, 100)));
    AVIFileInit();
    // Pairs AVIFileExit with AVIFileInit on each of the many returns below.
    struct Exit
    {
        ~Exit() { AVIFileExit(); }
    } exit;

    VeloqErrorCode code = Open(path);
    if (code != VE_SUCCESS) {
        Release();
        return VE_FILE_READ;
    }
    const int count = FrameCount();
    if (mode == 1)
        return VE_SUCCESS; // FrameCount answers it

    ImportOptions options{1, 1, 1, false};
    if (!preview && !ChooseImportOptions(ImportSource::Avi, count, path, &options))
        return VE_CANCELLED;
    // Options count from 1, the stream from 0. With 60 frames, a choice of 1 to 100 becomes 0 to
    // 59. An unknown or zero count is taken as 1, so frame 0 is still tried; a preview ends up
    // with just frame 0.
    const int first = options.first - 1;
    const int last = std::min(options.last, std::max(count, 1)) - 1;
    const int step = std::max(options.step, 1);

    AVISTREAMINFOA info{};
    const bool haveInfo = AVIStreamInfoA(m_pStream, &info, sizeof info) == AVIERR_OK;
    // The step lengthens the delay: 25 frames a second with step 2 gives 4 * 2 = 8 hundredths.
    const int delay = haveInfo ? AviFrameDelay(info.dwRate, info.dwScale, step) : 10 * step;
    if (haveInfo)
        animation->SetSize(info.rcFrame.right - info.rcFrame.left,
                           info.rcFrame.bottom - info.rcFrame.top);
    // First 0, last 9 and step 3 give 9 / 3 + 1 = 4 frames: 0, 3, 6 and 9. An empty range gives 0,
    // and the import then ends in VE_FILE_READ.
    const uint64_t frames = last >= first ? uint64_t(last - first) / uint64_t(step) + 1 : 0;
    if (!preview) {
        // Four bytes a pixel, in 64 bits.
        code = ConfirmLargeImport(uint64_t(std::max<LONG>(animation->GetWidth(), 0)),
                                  uint64_t(std::max<LONG>(animation->GetHeight(), 0)), frames * 4);
        if (code != VE_SUCCESS)
            return VE_CANCELLED;
    }

    if (progress != nullptr) {
        progress->m_nPosition = 0;
        progress->m_nTotal = int32_t(std::min<uint64_t>(frames, INT32_MAX));
    }
    CReadBudget budget;
    // Frames already in the set are counted so that merging leaves them alone.
    const int before = animation->GetFrameCount();
    int read = 0;
    // A 64-bit index keeps i += step from overflowing when last is near the top of the int range.
    for (int64_t i = first; i <= last; i += step) {
        const auto* dib =
            static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(m_pGetFrame, LONG(i)));
        // A frame that cannot be decoded ends the import but keeps those before it; the call fails
        // only if there were none.
        if (dib == nullptr) {
            ShowMessage(5405, MB_OK | MB_ICONERROR);
            break;
        }
        // The budget is charged before the copy, so a frame beyond it costs no memory.
        code = budget.ChargeImage(uint64_t(std::max<LONG>(dib->biWidth, 0)),
                                  uint64_t(std::max<LONG>(dib->biHeight, 0)), 24, 1);
        if (code == VE_SUCCESS)
            code = budget.Charge(uint64_t(dib->biSizeImage) + 1064);
        if (code != VE_SUCCESS)
            return code;
        MemoryHandle image = CopyDib(dib);
        if (image == nullptr)
            return VE_OUT_OF_MEMORY;
        CPlacedImage placed;
        code = placed.SetImageHandle(&image);
        // A handle still set after the call was not taken over, so the block is freed here.
        if (image != nullptr)
            palisk::Free(&image, kUnit);
        CAnimFrame* frame = nullptr;
        if (code == VE_SUCCESS)
            code = animation->InsertFrameFromPlacedImage(&placed, -1, PLACE_AT_ORIGIN, FALSE, FALSE,
                                                         &frame);
        if (code != VE_SUCCESS)
            return code;
        frame->SetDelay(delay);
        // The first frame alone decides the reported depth, such as 24 * 1 = 24.
        if (read == 0 && depth != nullptr)
            *depth = WORD(dib->biBitCount * dib->biPlanes);
        ++read;
        if (progress != nullptr && progress->m_pfnProgress != nullptr) {
            progress->m_nPosition = read;
            // A return of 1 from the callback asks to stop.
            if (progress->m_pfnProgress(progress) == 1)
                return VE_CANCELLED;
        }
    }
    if (read == 0)
        return VE_FILE_READ;

    // Runs of identical frames become one frame of their summed delays.
    if (options.merge && animation->GetFrameCount() - before >= 2) {
        // Going backwards, a deletion does not shift the frames still to be compared, and delays
        // gather in the earliest of a run: 4, 4, 4 becomes 4, 8 and then 12. Stopping above before
        // keeps the first new frame from merging into an older one.
        for (int f = animation->GetFrameCount() - 1; f > before; --f) {
            CAnimFrame* later = animation->GetFrame(f);
            CAnimFrame* earlier = animation->GetFrame(f - 1);
            if (SameBlocks(earlier->GetLayerImageHandle(), later->GetLayerImageHandle()) &&
                SameBlocks(earlier->GetLayerMaskHandle(), later->GetLayerMaskHandle())) {
                // The sum is capped, so a very long run may play shorter than its frames did.
                earlier->SetDelay(
                    std::min(earlier->GetDelay() + later->GetDelay(), kAviLongestDelay));
                animation->DeleteFrame(f);
            }
        }
    }
    return VE_SUCCESS;
}
