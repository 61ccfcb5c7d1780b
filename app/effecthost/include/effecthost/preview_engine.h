#pragma once
// The engine of an effect chooser's live preview: the job block a worker thread renders from,
// the state it shares with the dialog under one recursive lock, the start and the stop of the
// worker, its progress message, the playback position and the result hand-over. The worker
// talks to the dialog only by posting kPreviewProgressMessage; it calls no other window
// function. The job, the documents and the lock of a run are held jointly by the dialog and its
// worker, so a worker that outlives a stop time-out never uses freed memory.

#include <effects/effect_records.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CEffectList;
class CFrameSet;
struct EffectCatalogueEntry;
struct CustomizeRecordValues;

inline constexpr UINT kPreviewProgressMessage = 0x6F0;
inline constexpr DWORD kPreviewStopTimeout = 60000;
inline constexpr int kPreviewAreaId = 1131;
inline constexpr int kPreviewProgressId = 1176;
inline constexpr int kPreviewStatusId = 1178;

// Prep, Step and End: one record pointer in, a 16-bit answer out (wider values are masked).
typedef int32_t (*EffectExportFunction)(void* record);
typedef UINT (*PreviewThreadProc)(void* parameter);

class CWinThread;

// The job block, in the order the dialog fills it.
struct EffectPreviewJob
{
    int32_t duration; // tenths of a second
    int32_t framesPerSecond;
    int32_t stepCount;
    EffectExportFunction prep;
    EffectExportFunction step;
    EffectExportFunction end;
    const EffectCatalogueEntry* record;
    HWND window; // receives kPreviewProgressMessage
    int32_t mmx;
    int32_t frameAUsed;
    int32_t frameBUsed;
    int32_t rangeMode; // 1: step k renders from source frame k with its delay
    char text[256];
    LOGFONTA font;
    MemoryHandle textImage; // owned by the run; freed when replaced
    int32_t textWidth;
    int32_t textHeight;
    CRITICAL_SECTION* lock;
    CFrameSet* source;
    CFrameSet* result;
    int* waiting;
};

// What the worker and the dialog share, read and written under the lock.
struct EffectPreviewState
{
    int32_t done = 1;
    int32_t stopped = 0;
    VeloqErrorCode error = VE_SUCCESS;
    int32_t framesReady = 0;
    // A line for status text 1178 while the run goes on; empty: the text stays as it is.
    char status[256] = {};
};

// What the dialog gives the job.
struct PreviewJobSettings
{
    // The effect: its catalogue record and exports (SelectListEffect takes them from the list).
    const EffectCatalogueEntry* record = nullptr;
    EffectExportFunction prep = nullptr;
    EffectExportFunction step = nullptr;
    EffectExportFunction end = nullptr;
    int framesPerSecond = 10;
    int duration = 20;
    int firstSource = 0; // 3: frame A not used
    int secondSource = 0;
    int rangeMode = 0;
    // Above 0: the range choosers' step count (the selected frames), taken with the rate and
    // duration as they are.
    int stepCount = 0;
    const char* text = nullptr;
    const LOGFONTA* font = nullptr;
    int textWidth = 0;
    int textHeight = 0;
};

// The record and the Prep, Step and End of a list entry.
void SelectListEffect(const CEffectList& list, int listIndex, PreviewJobSettings* settings);

// One paint of the preview area.
struct PlaybackStep
{
    enum Action
    {
        kNothing, // nothing rendered yet (or the preview is off)
        kWait,    // the frame is not rendered yet: the worker's next frame repaints
        kDraw,
    } action;
    int frame; // the result frame to draw
    int next;  // the play position afterwards
};

// The play position as a function: a result of stepCount steps (frame 0 input A, 1..N the steps,
// N + 1 input B when used) of which available frames exist. Playback starts and wraps at 1 when
// frame A is not used, else at 0, and wraps after N (no B) or N + 1 (B).
PlaybackStep NextPlayback(int stepCount, bool frameAUsed, bool frameBUsed, int available,
                          int framesReady, int position);

// The recursive lock of a run for a scope.
class CPreviewLockGuard
{
  public:
    explicit CPreviewLockGuard(CRITICAL_SECTION* lock) : m_lock(lock)
    {
        EnterCriticalSection(m_lock);
    }
    ~CPreviewLockGuard() { LeaveCriticalSection(m_lock); }
    CPreviewLockGuard(const CPreviewLockGuard&) = delete;
    CPreviewLockGuard& operator=(const CPreviewLockGuard&) = delete;

  private:
    CRITICAL_SECTION* m_lock;
};

class CEffectPreviewEngine
{
  public:
    CEffectPreviewEngine();
    // Stops the worker first.
    virtual ~CEffectPreviewEngine();
    CEffectPreviewEngine(const CEffectPreviewEngine&) = delete;
    CEffectPreviewEngine& operator=(const CEffectPreviewEngine&) = delete;

    // The dialog window: receiver of the progress message, owner of controls 1131, 1176, 1178
    // and IDOK. May be null for a run without a window.
    void SetWindow(HWND window);
    HWND GetWindow() const { return m_window; }

    // Builds the source and result documents (see effect_choice.h); the dialog shows 5435 on
    // failure.
    VeloqErrorCode PrepareSourceDocuments(const CFrameSet* animation, int currentIndex);
    CFrameSet* GetSourceDocument() const;
    CFrameSet* GetResultDocument() const;
    bool FrameAExists() const;
    bool FrameBExists() const;
    // The run's lock, which guards the documents, the job and the shared state.
    CRITICAL_SECTION* GetLock() const;

    // The document side of a frame source (ApplyFrameSource), after stopping the worker.
    VeloqErrorCode SetFrameSource(const CFrameSet* animation, int currentIndex, int which,
                                  int option, COLORREF colour);
    // Customize in any form: stops the worker, fills the record from the source document under
    // the lock with its blocks locked, runs call (an exception counts as 1) and unlocks every
    // block whatever the call did. Answers the call's result.
    int CustomizeEffect(const CustomizeRecordValues& values,
                        const std::function<int(HostEffectRecord*)>& call);

    void SetJobSettings(const PreviewJobSettings& settings) { m_settings = settings; }
    const PreviewJobSettings& GetJobSettings() const { return m_settings; }
    // The composed text image of the text choosers; the engine owns it from here on and frees
    // the one it replaces (stopping the worker first).
    void SetTextImage(MemoryHandle image);
    // A copy of the job block and of the shared state, taken under the lock.
    EffectPreviewJob GetJob() const;
    EffectPreviewState GetState() const;
    int GetPlayPosition() const { return m_playPosition; }

    // Fills the job from the settings and clears the shared state; 0 when the job can run.
    virtual int PrepareJob();
    // The core of the preview timer: stops the worker, empties the result, prepares the job and
    // starts a worker at below-normal priority. False when nothing was started (a time-out, a
    // refused job, or a thread that did not start: that run is stopped with 102, shown once).
    bool StartPreview();
    // Asks a running worker to stop and waits up to 60 s on the layer's clock. False after a
    // time-out: OnWorkerTimeout ran and the documents went with the worker. Never call it while
    // holding the lock.
    bool StopWorker();
    bool IsWorkerRunning() const;

    // The handler of kPreviewProgressMessage.
    void OnProgressMessage(WPARAM wParam, LPARAM lParam);
    // The next paint of the preview area: moves the play position and the waiting flag.
    PlaybackStep AdvancePlayback();

    // The rendered frames only: the result, 1 and the number of rendered steps.
    void GetResult(CFrameSet** result, int* first, int* last) const;

  protected:
    virtual void OnPreviewFinished(int stopped, int done) {}
    // Shows message 5421 (stop icon) and cancels the dialog.
    virtual void OnWorkerTimeout();
    // Starts the worker thread at below-normal priority, after the previous worker's thread has
    // ended; false when it cannot be started. An override starts through this one, whose thread
    // the stop waits for.
    virtual bool StartWorkerThread(PreviewThreadProc procedure, void* parameter);

  private:
    friend struct PreviewWorker;
    struct Session;
    // Waits on the worker's thread handle up to kPreviewStopTimeout on the layer's clock and
    // deletes the thread object once it has ended; false after the time-out, when the object
    // is kept among the abandoned ones until its thread ends.
    bool WaitForWorker();
    // Deletes the abandoned thread objects whose threads have ended.
    void ReleaseEndedWorkers();
    std::shared_ptr<Session> m_session;
    PreviewJobSettings m_settings;
    HWND m_window = nullptr;
    int m_playPosition = 0;
    uint32_t m_runSerial = 0;
    CWinThread* m_worker = nullptr; // not deleting itself, so that its handle stays valid
    std::vector<CWinThread*> m_abandoned;
};
