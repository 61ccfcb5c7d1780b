/*
 * Renders an effect's frames on a worker thread while the dialog plays back what is ready.
 * StartPreview turns the settings into a job, the worker calls the effect's prep, step and end
 * functions and appends a frame to the result after each successful step, and posted messages
 * bring the progress back to OnProgressMessage. Job, state and both frame sets live in a session
 * that engine and worker hold together, with one critical section for what they share. Calls that
 * change the source or the text image stop the worker first. A worker that does not stop in time
 * keeps its session, and the engine goes on with a new one.
 */
#include "effecthost/preview_engine.h"

#include "effecthost/effect_choice.h"
#include "effecthost/effect_host.h"
#include "effecthost/effect_list.h"

#include <effects/catalogue_reader.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>

#include <afxwin.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr DWORD kStepContext = 1;

// Answers with a block of the same size and bytes, which the caller owns. Null stands both for a
// null input and for a failed allocation or lock.
MemoryHandle DuplicateBlock(MemoryHandle block)
{
    if (block == nullptr)
        return nullptr;
    unsigned long size = PLK_GlobalSize(block, __FILE__, __LINE__);
    const void* from = PLK_GlobalLock(block, __FILE__, __LINE__);
    if (from == nullptr)
        return nullptr;
    MemoryHandle copy = PLK_GlobalAlloc(2, size, __FILE__, __LINE__);
    void* to = copy != nullptr ? PLK_GlobalLock(copy, __FILE__, __LINE__) : nullptr;
    if (to != nullptr) {
        std::memcpy(to, from, size);
        PLK_GlobalUnlock(copy, __FILE__, __LINE__);
    } else if (copy != nullptr) {
        // The comma leaves copy null whatever the free answers, so a copy that could not be filled
        // is never handed out.
        copy = PLK_GlobalFree(copy, __FILE__, __LINE__), copy = nullptr;
    }
    PLK_GlobalUnlock(block, __FILE__, __LINE__);
    return copy;
}

int BitCount(MemoryHandle image)
{
    // The size is checked first, because the whole header is copied out below. 0 means that no
    // depth could be read.
    if (image == nullptr || PLK_GlobalSize(image, __FILE__, __LINE__) < sizeof(BITMAPINFOHEADER))
        return 0;
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (bytes == nullptr)
        return 0;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    return header.biBitCount;
}

// Blocks the worker made and frees when it ends.
class OwnedBlocks
{
  public:
    ~OwnedBlocks()
    {
        for (MemoryHandle block : m_blocks)
            PLK_GlobalFree(block, __FILE__, __LINE__);
    }
    // Passes the block through, null included, so that a call which may fail can be wrapped
    // directly.
    MemoryHandle Keep(MemoryHandle block)
    {
        if (block != nullptr)
            m_blocks.push_back(block);
        return block;
    }

  private:
    std::vector<MemoryHandle> m_blocks;
};

// Turns an answer other than kEffectDone into an error code: a refusal gets the general failure,
// anything else is taken as the code itself.
VeloqErrorCode FailureOf(int32_t answer)
{
    return answer == kEffectRefused ? VE_OPERATION_FAILED : VeloqErrorCode(answer);
}

} // namespace

// ---- The run ------------------------------------------------------------------------------

struct CEffectPreviewEngine::Session
{
    Session() { InitializeCriticalSection(&lock); }
    // Runs on the thread that drops the last reference, which is the worker's own when the engine
    // has given the run up. The lock goes last, after what it guards.
    ~Session()
    {
        for (CFrameSet* set : {source, result}) {
            if (set != nullptr) {
                set->DeleteAllFrames();
                delete set;
            }
        }
        if (job.textImage != nullptr)
            PLK_GlobalFree(job.textImage, __FILE__, __LINE__);
        DeleteCriticalSection(&lock);
    }

    CRITICAL_SECTION lock;
    EffectPreviewJob job{};
    EffectPreviewState state;
    // Not 0 while playback lacks the frame it wants; the next progress message then repaints the
    // preview area.
    int waiting = 0;
    // Number of the run, sent with its messages so that late ones from an earlier run can be told
    // apart.
    uint32_t serial = 0;
    // The last step's message and the closing message can both find the worker ended; this lets
    // one of them do the closing work.
    bool finishHandled = false;
    CFrameSet* source = nullptr;
    CFrameSet* result = nullptr;
    bool frameAExists = false;
    bool frameBExists = false;

    // Whether a worker runs on this session. It lives apart from the session, so that the
    // worker lets go of the session before it says it has ended: whoever sees the end holds
    // what is left of the run.
    struct WorkerEnd
    {
        std::mutex lock;
        bool running = false;
    };
    std::shared_ptr<WorkerEnd> end = std::make_shared<WorkerEnd>();
};

namespace {

using SessionPointer = std::shared_ptr<void>;

// The progress callback gets three numbers and no context, so the worker leaves pointers to its
// session here for its own thread.
thread_local CRITICAL_SECTION* t_lock = nullptr;
thread_local const EffectPreviewState* t_state = nullptr;

// Answers 0 to make the effect stop and 1 to let it go on. A thread without a session gets 1.
int32_t PreviewProgress(int32_t, int32_t, int32_t)
{
    if (t_lock == nullptr || t_state == nullptr)
        return 1;
    CPreviewLockGuard guard(t_lock);
    return t_state->stopped ? 0 : 1;
}

} // namespace

struct PreviewWorker
{
    using Session = CEffectPreviewEngine::Session;

    static void Post(const Session& session, WPARAM progress)
    {
        // Posted, not sent: the dialog's thread may be waiting for this worker in StopWorker, and
        // a sent message would block both until the time-out.
        if (session.job.window != nullptr)
            PostMessageA(session.job.window, kPreviewProgressMessage, progress,
                         LPARAM(session.serial));
    }

    // Locks a frame's image as 24 bits (a converted copy when it has another depth) and its
    // mask as it is.
    static void LockFrame(const CAnimFrame* frame, OwnedBlocks* owned, CRecordLocks* locks,
                          void** image, void** mask)
    {
        MemoryHandle handle = frame->GetLayerImageHandle();
        if (handle != nullptr && BitCount(handle) != 24) {
            MemoryHandle converted = nullptr;
            // The converted copy goes to owned because the record points into it until the run
            // ends; the frame keeps its own image.
            if (ConvertDibToDepth(handle, 24, &converted) == VE_SUCCESS)
                handle = owned->Keep(converted);
        }
        *image = locks->Lock(handle);
        *mask = locks->Lock(frame->GetLayerMaskHandle());
    }

    static VeloqErrorCode AppendStep(Session& session, MemoryHandle output, MemoryHandle mask,
                                     int delay)
    {
        // The effect draws into the same output block at the next step, so the frame needs copies.
        // They are made before the lock is taken, to keep playback waiting less.
        MemoryHandle image = DuplicateBlock(output);
        MemoryHandle imageMask = DuplicateBlock(mask);
        VeloqErrorCode code =
            image != nullptr && imageMask != nullptr ? VE_SUCCESS : VE_OUT_OF_MEMORY;
        CPreviewLockGuard guard(&session.lock);
        CAnimFrame* frame = code == VE_SUCCESS ? session.result->InsertFrames() : nullptr;
        if (frame == nullptr)
            code = VE_OUT_OF_MEMORY;
        if (code == VE_SUCCESS)
            code = frame->SetLayerImageHandle(image);
        // Once the frame has taken a handle, the local one is set to null; what is still set at
        // the end was not taken and is freed below.
        if (code == VE_SUCCESS)
            image = nullptr, code = frame->SetLayerMaskHandle(imageMask);
        if (code == VE_SUCCESS) {
            imageMask = nullptr;
            frame->SetDelay(delay);
            // Counted last, so framesReady covers only steps whose image and mask are both in
            // place.
            ++session.state.framesReady;
        }
        if (image != nullptr)
            PLK_GlobalFree(image, __FILE__, __LINE__);
        if (imageMask != nullptr)
            PLK_GlobalFree(imageMask, __FILE__, __LINE__);
        return code;
    }

    // The whole run; answers with the state to leave: done, stopped, or a failure code.
    static VeloqErrorCode Render(Session& session, bool* stopped)
    {
        const EffectPreviewJob& job = session.job;
        // Declared before the lock holders and so destroyed after them: the blocks are freed when
        // nothing in this function holds them locked any more.
        OwnedBlocks owned;
        CRecordLocks locks;
        TextEffectRecord record{};
        HostEffectRecord& host = record.host;
        uint32_t category = job.record != nullptr ? job.record->category : 0;
        bool text = category == 3 || category == 4;
        // The stamp tells the effect which record it gets; the text fields further down are filled
        // for categories 3 and 4 only.
        host.cbSize = text ? kTextRecordStamp : kHostRecordStamp;
        host.stepCount = job.stepCount;
        host.variant = job.record != nullptr ? int32_t(job.record->variant) : 0;
        host.hwndParent = job.window;
        host.stepContext = kStepContext;
        host.progressCallback = PreviewProgress;
        host.useMmx = job.mmx ? 1 : 0;

        const CFrameSet* source = job.source;
        int sourceCount = 0;
        MemoryHandle output = nullptr, outputMask = nullptr;
        {
            // Held while the source is read and frame 0 is added, and released before prep, so
            // that the dialog can paint and ask for a stop while the effect works.
            CPreviewLockGuard guard(&session.lock);
            sourceCount = source->GetFrameCount();
            if (sourceCount <= 0)
                return VE_INVALID_PARAMETER;
            host.sourceValue = source->GetBackgroundColour();
            host.sourceFlag = source->GetTransparentFlag();
            const CAnimFrame* first = source->GetFrame(0);
            const CAnimFrame* last = source->GetFrame(sourceCount - 1);
            if (job.frameAUsed)
                LockFrame(first, &owned, &locks, &host.imageA, &host.maskA);
            if (job.frameBUsed)
                LockFrame(last, &owned, &locks, &host.imageB, &host.maskB);
            // One output for the whole run, pre-filled with frame A: effects that build on the
            // previous step start from it.
            MemoryHandle start = host.imageA != nullptr
                                     ? PLK_GlobalHandle(host.imageA, __FILE__, __LINE__)
                                     : nullptr;
            MemoryHandle startMask =
                host.maskA != nullptr ? PLK_GlobalHandle(host.maskA, __FILE__, __LINE__) : nullptr;
            // The copy is made from the block behind the locked pointer, not from the frame's own
            // handle, so it has the 24 bits the effect was given for input A.
            output = owned.Keep(start != nullptr ? DuplicateBlock(start) : nullptr);
            outputMask = owned.Keep(startMask != nullptr ? DuplicateBlock(startMask) : nullptr);
            // Without a frame A the run starts from an image filled with 0 and a mask filled with
            // 255, in the size of the source.
            if (output == nullptr &&
                CreateDibFilled(&output, source->GetWidth(), source->GetHeight(), 24, FALSE, 0, 0,
                                0) == VE_SUCCESS)
                owned.Keep(output);
            if (outputMask == nullptr &&
                CreateDibFilled(&outputMask, source->GetWidth(), source->GetHeight(), 8, TRUE, 255,
                                255, 255) == VE_SUCCESS)
                owned.Keep(outputMask);
            if (output == nullptr || outputMask == nullptr)
                return VE_OUT_OF_MEMORY;
            // Frame 0 of the result: input A, or a placeholder when A is not used.
            VeloqErrorCode code = session.result->AppendCopyOfFrame(first);
            if (code != VE_SUCCESS)
                return code;
        }
        host.outputImage = locks.Lock(output);
        host.outputMask = locks.Lock(outputMask);
        if (host.outputImage == nullptr || host.outputMask == nullptr)
            return VE_OUT_OF_MEMORY;
        if (text) {
            CopyRecordText(job.text, record.text, sizeof(record.text));
            CopyRecordFont(job.font, &record.logFont);
            record.textImage = locks.Lock(job.textImage);
            record.textWidth = job.textWidth;
            record.textHeight = job.textHeight;
        }

        // Only the low 16 bits of an answer count. When prep does not answer done, the run ends
        // here and end is not called.
        int32_t answer = job.prep(&record) & 0xFFFF;
        if (answer != kEffectDone)
            return FailureOf(answer);
        VeloqErrorCode code = VE_SUCCESS;
        int delay = RenderedFrameDelay(job.framesPerSecond);
        // Apart from locks, because the range inputs change at every step while the output blocks
        // must stay locked for the whole run.
        CRecordLocks rangeLocks;
        for (int k = 0; k < job.stepCount && code == VE_SUCCESS; ++k) {
            // Asked before every step too, so that an effect which never calls the progress
            // callback can still be stopped between steps.
            if (PreviewProgress(0, 0, 0) == 0) {
                *stopped = true;
                break;
            }
            int stepDelay = delay;
            if (job.rangeMode == 1) {
                CPreviewLockGuard guard(&session.lock);
                // In range mode step k reads source frame k as input A and takes over its delay;
                // past the end the last frame repeats. With 3 source frames and 5 steps the inputs
                // are 0, 1, 2, 2, 2.
                const CAnimFrame* frame = source->GetFrame(std::min(k, sourceCount - 1));
                rangeLocks.UnlockAll();
                LockFrame(frame, &owned, &rangeLocks, &host.imageA, &host.maskA);
                stepDelay = frame->GetDelay();
            }
            host.stepIndex = k;
            answer = job.step(&record) & 0xFFFF;
            // A stop is no failure: code stays VE_SUCCESS, so no error is shown, and the frames
            // made so far remain in the result.
            if (answer == kEffectStopped) {
                *stopped = true;
                break;
            }
            if (answer != kEffectDone) {
                code = FailureOf(answer);
                break;
            }
            code = AppendStep(session, output, outputMask, stepDelay);
            // Percentage of finished steps, rounded down: step index 2 of 8 gives 3 * 100 / 8 =
            // 37.
            Post(session, WPARAM((k + 1) * 100 / job.stepCount));
        }
        // The closing frame follows a complete run only; after a stop or a failure it would sit in
        // the place of a missing step.
        if (code == VE_SUCCESS && !*stopped && job.frameBUsed) {
            CPreviewLockGuard guard(&session.lock);
            code = session.result->AppendCopyOfFrame(source->GetFrame(sourceCount - 1));
        }
        // Reached after a stop or a failed step as well, since prep succeeded and the effect has
        // to finish what it began.
        job.end(&record);
        return code;
    }

    static UINT Main(void* parameter)
    {
        // Takes over the heap-allocated reference made by StartPreview, which keeps the session
        // alive even if the engine lets go of it.
        std::unique_ptr<std::shared_ptr<Session>> held(
            static_cast<std::shared_ptr<Session>*>(parameter));
        Session& session = **held;
        t_lock = &session.lock;
        t_state = &session.state;
        bool stopped = false;
        VeloqErrorCode code = VE_SUCCESS;
        // No exception may leave the thread function; whatever is thrown becomes an out-of-memory
        // failure of the run.
        try {
            code = Render(session, &stopped);
        } catch (...) {
            code = VE_OUT_OF_MEMORY;
        }
        {
            CPreviewLockGuard guard(&session.lock);
            // The shared flag is tested as well as the local one: a stop asked for during the last
            // step must not end as a finished run.
            if (code == VE_SUCCESS && !stopped && !session.state.stopped) {
                session.state.done = 1;
            } else {
                // Failures set stopped too; a nonzero error is what tells them from a stop that
                // was asked for.
                session.state.stopped = 1;
                session.state.error = code;
            }
        }
        // Cleared before the session is let go, since both point into it.
        t_lock = nullptr;
        t_state = nullptr;
        // Window, serial and end marker are copied out because the session may be destroyed by the
        // reset below.
        HWND window = session.job.window;
        LPARAM serial = LPARAM(session.serial);
        std::shared_ptr<Session::WorkerEnd> end = session.end;
        held.reset(); // an abandoned run goes here, on this thread
        {
            std::lock_guard guard(end->lock);
            end->running = false;
        }
        // After the end is marked, so that the handler of this message sees a finished run.
        if (window != nullptr)
            PostMessageA(window, kPreviewProgressMessage, 100, serial);
        return 0;
    }
};

// The three functions come from the same list entry. One that is null is turned down by
// PrepareJob, not here.
void SelectListEffect(const CEffectList& list, int listIndex, PreviewJobSettings* settings)
{
    settings->record = list.GetRecord(listIndex);
    settings->prep = reinterpret_cast<EffectExportFunction>(list.GetEntry(kEffectPrep, listIndex));
    settings->step = reinterpret_cast<EffectExportFunction>(list.GetEntry(kEffectStep, listIndex));
    settings->end = reinterpret_cast<EffectExportFunction>(list.GetEntry(kEffectEnd, listIndex));
}

// ---- Playback -----------------------------------------------------------------------------

PlaybackStep NextPlayback(int stepCount, bool frameAUsed, bool frameBUsed, int available,
                          int framesReady, int position)
{
    // Nothing is played before the first rendered step, even though the result already holds frame
    // 0.
    if (framesReady <= 0)
        return {PlaybackStep::kNothing, position, position};
    // Frame 0 is a mere placeholder when A is not used, so playback then starts at 1.
    int start = frameAUsed ? 0 : 1;
    // Frame 0, the steps, and the closing frame when B is used: 10 steps with B make 12 frames, at
    // positions 0 to 11.
    int total = stepCount + 1 + (frameBUsed ? 1 : 0);
    if (position >= total || position < start)
        position = start;
    // The frame is still to come: position stays, so the next tick asks for the same one. With 4
    // frames present, position 4 waits.
    if (position >= available)
        return {PlaybackStep::kWait, position, position};
    // Wraps to the start after the last frame: with 12 frames, 11 is followed by 0, or by 1 when A
    // is not used.
    int next = position + 1;
    if (next >= total)
        next = start;
    return {PlaybackStep::kDraw, position, next};
}

// ---- The engine ---------------------------------------------------------------------------

CEffectPreviewEngine::CEffectPreviewEngine() : m_session(std::make_shared<Session>()) {}

CEffectPreviewEngine::~CEffectPreviewEngine()
{
    // No box from a destructor: a worker that does not end keeps its run alive by itself.
    std::shared_ptr<Session> session = m_session;
    {
        CPreviewLockGuard guard(&session->lock);
        if (!session->state.done)
            session->state.stopped = 1;
    }
    WaitForWorker();
    // A thread still running uses its object, which is left to it.
    ReleaseEndedWorkers();
}

// Joins the thread and deletes its object; true means that no worker is left in m_worker. After a
// time-out the object moves to m_abandoned, as the thread still uses it.
bool CEffectPreviewEngine::WaitForWorker()
{
    if (m_worker == nullptr)
        return true;
    // The handle's wait reads the layer's clock, so a test's virtual clock decides the time-out.
    if (WaitForSingleObject(m_worker->m_hThread, kPreviewStopTimeout) != WAIT_OBJECT_0) {
        m_abandoned.push_back(m_worker);
        m_worker = nullptr;
        return false;
    }
    delete m_worker;
    m_worker = nullptr;
    return true;
}

// Looks at the abandoned threads without waiting and deletes those that have ended; the others
// stay for a later call.
void CEffectPreviewEngine::ReleaseEndedWorkers()
{
    auto ended = [](CWinThread* thread) {
        if (WaitForSingleObject(thread->m_hThread, 0) != WAIT_OBJECT_0)
            return false;
        delete thread;
        return true;
    };
    m_abandoned.erase(std::remove_if(m_abandoned.begin(), m_abandoned.end(), ended),
                      m_abandoned.end());
}

// The job takes the window over in PrepareJob, so a run under way keeps posting to the one it
// started with.
void CEffectPreviewEngine::SetWindow(HWND window)
{
    m_window = window;
}

VeloqErrorCode CEffectPreviewEngine::PrepareSourceDocuments(const CFrameSet* animation,
                                                            int currentIndex)
{
    // The worker reads and fills the sets deleted below. The session must be looked up after this
    // call, because a time-out replaces it.
    StopWorker();
    SourceDocuments documents;
    VeloqErrorCode code = ::PrepareSourceDocuments(animation, currentIndex, &documents);
    CPreviewLockGuard guard(&m_session->lock);
    for (CFrameSet* set : {m_session->source, m_session->result}) {
        if (set != nullptr) {
            set->DeleteAllFrames();
            delete set;
        }
    }
    // The session owns both sets from here on, also when the code answered is a failure.
    m_session->source = documents.source;
    m_session->result = documents.result;
    m_session->frameAExists = documents.frameAExists;
    m_session->frameBExists = documents.frameBExists;
    return code;
}

CFrameSet* CEffectPreviewEngine::GetSourceDocument() const
{
    return m_session->source;
}

// The set stays the session's. While a worker runs it grows, so it has to be read under GetLock.
CFrameSet* CEffectPreviewEngine::GetResultDocument() const
{
    return m_session->result;
}

bool CEffectPreviewEngine::FrameAExists() const
{
    return m_session->frameAExists;
}

bool CEffectPreviewEngine::FrameBExists() const
{
    return m_session->frameBExists;
}

// Good for the present session only: after a stop that timed out, the engine has another lock and
// other documents.
CRITICAL_SECTION* CEffectPreviewEngine::GetLock() const
{
    return &m_session->lock;
}

VeloqErrorCode CEffectPreviewEngine::SetFrameSource(const CFrameSet* animation, int currentIndex,
                                                    int which, int option, COLORREF colour)
{
    StopWorker();
    CPreviewLockGuard guard(&m_session->lock);
    return ApplyFrameSource(m_session->source, animation, currentIndex, which, option, colour);
}

// Hands the effect a record over the source's frames and answers with what call returns, or 1 if
// it throws.
int CEffectPreviewEngine::CustomizeEffect(const CustomizeRecordValues& values,
                                          const std::function<int(HostEffectRecord*)>& call)
{
    StopWorker();
    // This reference keeps the session, and with it the source and its lock, alive until the call
    // has returned.
    std::shared_ptr<Session> session = m_session;
    CRecordLocks locks;
    TextEffectRecord record;
    {
        CPreviewLockGuard guard(&session->lock);
        FillCustomizeRecord(values, session->source, &locks, &record);
    }
    int result = 1;
    try {
        result = call(&record.host);
    } catch (...) {
        result = 1;
    }
    // The lock is not held during the call itself; it is taken again because the blocks being
    // unlocked belong to the shared source.
    CPreviewLockGuard guard(&session->lock);
    locks.UnlockAll();
    return result;
}

// Takes ownership of the image and frees the one before. Null just drops the old one, and the
// handle already held is kept as it is.
void CEffectPreviewEngine::SetTextImage(MemoryHandle image)
{
    // A running worker has the old image locked and its record points into it, so it must end
    // before the image is freed.
    StopWorker();
    CPreviewLockGuard guard(&m_session->lock);
    if (m_session->job.textImage != nullptr && m_session->job.textImage != image)
        PLK_GlobalFree(m_session->job.textImage, __FILE__, __LINE__);
    m_session->job.textImage = image;
}

EffectPreviewJob CEffectPreviewEngine::GetJob() const
{
    CPreviewLockGuard guard(&m_session->lock);
    return m_session->job;
}

EffectPreviewState CEffectPreviewEngine::GetState() const
{
    CPreviewLockGuard guard(&m_session->lock);
    return m_session->state;
}

int CEffectPreviewEngine::PrepareJob()
{
    Session& session = *m_session;
    CPreviewLockGuard guard(&session.lock);
    EffectPreviewJob& job = session.job;
    const PreviewJobSettings& s = m_settings;
    // A given step count is used as it is, with a rate of at least 1; otherwise rate and duration
    // are clamped and the count is computed from them.
    if (s.stepCount > 0) {
        job.duration = s.duration;
        job.framesPerSecond = std::max(s.framesPerSecond, 1);
        job.stepCount = s.stepCount;
    } else {
        job.duration = ClampDuration(s.duration);
        job.framesPerSecond = ClampRate(s.framesPerSecond);
        job.stepCount = ComputeStepCount(job.framesPerSecond, job.duration);
    }
    job.prep = s.prep;
    job.step = s.step;
    job.end = s.end;
    job.record = s.record;
    job.window = m_window;
    job.mmx = GetEffectHost().GetMmxFlag() ? 1 : 0;
    job.frameAUsed = s.firstSource != kSourceNone;
    job.frameBUsed = s.secondSource != kSourceNone;
    job.rangeMode = s.rangeMode == 1 ? 1 : 0;
    CopyRecordText(s.text, job.text, sizeof(job.text));
    // A text that fills the whole buffer still gets its closing zero.
    job.text[sizeof(job.text) - 1] = 0;
    if (s.font != nullptr)
        CopyRecordFont(*s.font, &job.font);
    job.textWidth = s.textWidth;
    job.textHeight = s.textHeight;
    job.lock = &session.lock;
    job.source = session.source;
    job.result = session.result;
    job.waiting = &session.waiting;
    // Forgets the stop, error and frame count of the previous run, which the new worker and
    // playback would otherwise take for their own.
    session.state = EffectPreviewState{};
    session.state.done = 0;
    // Checked before the masks, because the code below fetches the first and last frame of the
    // source.
    if (job.prep == nullptr || job.step == nullptr || job.end == nullptr || job.source == nullptr ||
        job.result == nullptr || job.source->GetFrameCount() <= 0)
        return VE_INVALID_PARAMETER;
    // Every used frame has a mask: an opaque one where it had none.
    CFrameSet* source = session.source;
    if (job.frameAUsed && source->GetFrame(0)->GetLayerMaskHandle() == nullptr)
        source->GetFrame(0)->EnsureLayerMask();
    // With a single source frame this is also frame 0; its mask then exists already if A is used.
    CAnimFrame* last = source->GetFrame(source->GetFrameCount() - 1);
    if (job.frameBUsed && last->GetLayerMaskHandle() == nullptr)
        last->EnsureLayerMask();
    return 0;
}

bool CEffectPreviewEngine::StartPreview()
{
    if (!StopWorker())
        return false;
    // OK stays disabled until OnProgressMessage sees a run that ended without a stop.
    if (m_window != nullptr)
        EnableWindow(GetDlgItem(m_window, IDOK), FALSE);
    Session& session = *m_session;
    {
        CPreviewLockGuard guard(&session.lock);
        // Frame by frame: emptying the set at once would forget its size and background.
        CFrameSet* result = session.result;
        while (result != nullptr && result->GetFrameCount() > 0)
            result->DeleteFrame(result->GetFrameCount() - 1);
    }
    if (PrepareJob() != 0) {
        CPreviewLockGuard guard(&session.lock);
        // No worker starts, so the state is marked done at once; no message is posted and OK stays
        // disabled.
        session.state.done = 1;
        return false;
    }
    // The counter is the engine's, not the session's, so a run in a replacement session does not
    // repeat the number of an abandoned one.
    session.serial = ++m_runSerial;
    session.finishHandled = false;
    m_playPosition = session.job.frameAUsed ? 0 : 1;
    {
        CPreviewLockGuard guard(&session.lock);
        // Makes the first progress message repaint the preview area.
        session.waiting = 1;
    }
    {
        std::lock_guard end(session.end->lock);
        // Set before the thread starts: a short run could otherwise clear the flag first and then
        // be marked as running for good.
        session.end->running = true;
    }
    auto* share = new std::shared_ptr<Session>(m_session);
    if (StartWorkerThread(&PreviewWorker::Main, share))
        return true;
    // Main owns the reference once its thread runs; only a failed start leaves it to be deleted
    // here.
    delete share;
    {
        std::lock_guard end(session.end->lock);
        session.end->running = false;
    }
    {
        CPreviewLockGuard guard(&session.lock);
        session.state.stopped = 1;
        session.state.error = VE_OUT_OF_MEMORY;
    }
    // Shown once, by the progress handler, like any other failure of a run.
    if (m_window != nullptr)
        PostMessageA(m_window, kPreviewProgressMessage, 100, LPARAM(session.serial));
    return false;
}

bool CEffectPreviewEngine::IsWorkerRunning() const
{
    std::lock_guard end(m_session->end->lock);
    return m_session->end->running;
}

// True means that no worker uses the session any more; false means that it timed out, the session
// was replaced and the dialog was told to close.
bool CEffectPreviewEngine::StopWorker()
{
    std::shared_ptr<Session> session = m_session;
    {
        std::lock_guard end(session->end->lock);
        // The thread's object may still be in m_worker at this point; it is joined by the next
        // StartWorkerThread or by the destructor.
        if (!session->end->running)
            return true;
    }
    {
        CPreviewLockGuard guard(&session->lock);
        if (!session->state.done)
            session->state.stopped = 1;
    }
    if (WaitForWorker())
        return true;
    // The worker keeps its run (job, documents, lock) until it ends; the dialog starts afresh.
    m_session = std::make_shared<Session>();
    OnWorkerTimeout();
    return false;
}

void CEffectPreviewEngine::OnWorkerTimeout()
{
    CString text;
    if (!text.LoadString(5421))
        text = "The effect preview did not stop in time. The dialog closes.";
    AfxMessageBox(text, MB_OK | MB_ICONSTOP, 5421);
    // The message box runs a message loop, in which the window may have been destroyed, hence the
    // second test.
    if (m_window != nullptr && IsWindow(m_window))
        EndDialog(m_window, IDCANCEL);
}

bool CEffectPreviewEngine::StartWorkerThread(PreviewThreadProc procedure, void* parameter)
{
    // The previous worker has left its run by now; its thread is joined before another starts.
    WaitForWorker();
    ReleaseEndedWorkers();
    // Started suspended, so that automatic deletion is off before the thread can end; otherwise
    // its object could be gone while m_worker still points to it.
    CWinThread* thread =
        AfxBeginThread(procedure, parameter, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
    if (thread == nullptr)
        return false;
    thread->m_bAutoDelete = FALSE;
    m_worker = thread;
    thread->ResumeThread();
    return true;
}

void CEffectPreviewEngine::OnProgressMessage(WPARAM wParam, LPARAM lParam)
{
    Session& session = *m_session;
    // The check also drops messages of an abandoned worker, whose serial differs from that of the
    // present session.
    if (uint32_t(lParam) != session.serial)
        return; // a message of an earlier run
    bool finished = !IsWorkerRunning();
    int stopped = 0, done = 0;
    std::string status;
    VeloqErrorCode shown = VE_SUCCESS;
    bool repaint = false;
    {
        CPreviewLockGuard guard(&session.lock);
        stopped = session.state.stopped;
        done = session.state.done;
        finished = finished && (stopped || done);
        if (finished) {
            if (session.finishHandled)
                return;
            // Set before the error box opens, because the box's message loop can bring another
            // message of this run here.
            session.finishHandled = true;
            shown = session.state.error;
            // The error is taken out of the state, so it is shown once.
            session.state.error = VE_SUCCESS;
        }
        repaint = session.waiting != 0;
        status = session.state.status;
    }
    if (m_window != nullptr) {
        if (!finished) {
            SendDlgItemMessageA(m_window, kPreviewProgressId, PBM_SETPOS, wParam, 0);
            if (!status.empty())
                SetDlgItemTextA(m_window, kPreviewStatusId, status.c_str());
            if (repaint)
                InvalidateRect(GetDlgItem(m_window, kPreviewAreaId), nullptr, FALSE);
        } else {
            ShowWindow(GetDlgItem(m_window, kPreviewProgressId), SW_HIDE);
            ShowWindow(GetDlgItem(m_window, kPreviewStatusId), SW_HIDE);
            if (repaint)
                InvalidateRect(GetDlgItem(m_window, kPreviewAreaId), nullptr, FALSE);
        }
    }
    if (!finished)
        return;
    // Shown after the lock is released: the box's own loop paints and runs timers.
    if (stopped && shown != VE_SUCCESS)
        GetEffectHost().ShowErrorCode(shown);
    if (!stopped && done && m_window != nullptr)
        EnableWindow(GetDlgItem(m_window, IDOK), TRUE);
    OnPreviewFinished(stopped, done);
}

// One tick of playback: waiting is set when the wanted frame is missing and cleared when one can
// be drawn; with nothing rendered yet it stays as it was.
PlaybackStep CEffectPreviewEngine::AdvancePlayback()
{
    Session& session = *m_session;
    CPreviewLockGuard guard(&session.lock);
    int available = session.result != nullptr ? session.result->GetFrameCount() : 0;
    PlaybackStep step = NextPlayback(session.job.stepCount, session.job.frameAUsed != 0,
                                     session.job.frameBUsed != 0, available,
                                     session.state.framesReady, m_playPosition);
    if (step.action == PlaybackStep::kWait)
        session.waiting = 1;
    else if (step.action == PlaybackStep::kDraw)
        session.waiting = 0;
    m_playPosition = step.next;
    return step;
}

// Gives the range of rendered steps, without frame 0 and the closing copy of B: 10 finished steps
// give 1 to 10. With none ready, last is 0 and the range is empty. The set remains the session's.
void CEffectPreviewEngine::GetResult(CFrameSet** result, int* first, int* last) const
{
    CPreviewLockGuard guard(&m_session->lock);
    *result = m_session->result;
    *first = 1;
    *last = m_session->state.framesReady;
}
