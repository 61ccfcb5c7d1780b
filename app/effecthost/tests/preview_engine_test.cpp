// The preview engine with fake effects (plain functions the job calls), a headless window that
// receives the progress message, and the virtual clock for the stop time-out; then Tessary's
// Fade and Dissolve through the engine beside a plain Prep, Step, End loop.

#include "effecthost_fixture.h"

#include <effecthost/effect_choice.h>
#include <effecthost/effect_list.h>
#include <effecthost/preview_engine.h>
#include <effects/catalogue_reader.h>

#include <afxwin.h>
#include <kinemo_testing_ui.h>
#include <testing/virtual_clock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace effecthost_test;
using namespace std::chrono_literals;

// ---- Fake effects -------------------------------------------------------------------------

enum class StepKind
{
    Mark,       // writes the step index into the output's first pixel
    PollStop,   // waits in Step until the callback asks it to stop, then answers 2
    IgnoreStop, // waits in Step until the test releases it, whatever the callback says
    Fail,       // answers 101
};

// The state shared by the test thread and the worker. It is global because the effect is three
// plain functions that are handed nothing but the record. Single values are atomic; the vectors
// are written by the worker under the lock.
struct FakeEffect
{
    std::atomic<StepKind> kind{StepKind::Mark};
    std::atomic<int> prepAnswer{0};
    std::atomic<bool> inStep{false};
    std::atomic<bool> release{false};
    std::atomic<int> ends{0};
    std::mutex lock;
    std::vector<std::string> events;
    std::vector<COLORREF> outputBeforeFirstStep;
    std::vector<bool> masksPresent;
    std::vector<DWORD> stepContexts;
    std::atomic<int> prepPriority{-100};

    void Log(const std::string& event)
    {
        std::lock_guard guard(lock);
        events.push_back(event);
    }
} g_fake;

COLORREF PixelOfDib(const void* dib)
{
    auto* bytes = static_cast<const BYTE*>(dib);
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    // The pixels follow the header and a colour table of four-byte entries, if there is one. A
    // pixel is stored blue first, so the bytes are swapped round for RGB.
    const BYTE* pixel = bytes + header.biSize + header.biClrUsed * 4;
    return RGB(pixel[2], pixel[1], pixel[0]);
}

int32_t FakePrep(void* record)
{
    auto* host = static_cast<HostEffectRecord*>(record);
    // Log takes the same mutex, which is not recursive, so it must come before the guard below or
    // the worker would block on itself.
    g_fake.Log("prep");
    g_fake.prepPriority = AfxGetThread()->GetThreadPriority();
    std::lock_guard guard(g_fake.lock);
    // An entry is true when the image is absent or has its mask, so a false one means an image
    // that came without a mask.
    g_fake.masksPresent = {host->imageA == nullptr || host->maskA != nullptr,
                           host->imageB == nullptr || host->maskB != nullptr};
    return g_fake.prepAnswer;
}

int32_t FakeStep(void* record)
{
    auto* host = static_cast<HostEffectRecord*>(record);
    {
        std::lock_guard guard(g_fake.lock);
        // Sampled at step 0 alone, before this step writes, to show what the engine put into the
        // output beforehand.
        if (host->stepIndex == 0)
            g_fake.outputBeforeFirstStep.push_back(PixelOfDib(host->outputImage));
        g_fake.stepContexts.push_back(host->stepContext);
    }
    // The guard above has ended with its block. The waits below can last as long as the test
    // likes, and the lock must not be held through them.
    switch (g_fake.kind.load()) {
    case StepKind::PollStop:
        g_fake.inStep = true;
        // The callback answers 0 once the worker is to stop; any other answer means go on.
        while (host->progressCallback(1, 2, 3) != 0)
            std::this_thread::sleep_for(1ms);
        return kEffectStopped;
    case StepKind::IgnoreStop:
        g_fake.inStep = true;
        // The callback is never asked here, so a stop request goes unnoticed until the test sets
        // release.
        while (!g_fake.release)
            std::this_thread::sleep_for(1ms);
        return kEffectDone;
    case StepKind::Fail:
        return 101;
    case StepKind::Mark:
        break;
    }
    // Relies on an output without a colour table, so that the first pixel comes right after the
    // header. Step 0 writes 100 and step 2 writes 102, which lets a test tell from a result frame
    // which step drew it.
    auto* pixel = static_cast<BYTE*>(host->outputImage) + sizeof(BITMAPINFOHEADER);
    pixel[0] = BYTE(100 + host->stepIndex); // blue
    return 0x10000 | kEffectDone;           // only the low 16 bits count
}

int32_t FakeEnd(void*)
{
    g_fake.Log("end");
    ++g_fake.ends;
    return 0;
}

// The engine under test with two hooks: it counts the finish reports and keeps the last one, and
// it can pretend that the worker thread did not start.
class FakeEffectEngine : public CEffectPreviewEngine
{
  public:
    bool refuseThread = false;
    int finished = 0;
    int lastStopped = -1, lastDone = -1;

  protected:
    void OnPreviewFinished(int stopped, int done) override
    {
        ++finished;
        lastStopped = stopped;
        lastDone = done;
    }
    bool StartWorkerThread(PreviewThreadProc procedure, void* parameter) override
    {
        // A refusal returns before the base class is called, so no thread exists at all.
        return !refuseThread && CEffectPreviewEngine::StartWorkerThread(procedure, parameter);
    }
};

// ---- A window for the engine --------------------------------------------------------------

LRESULT CALLBACK EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for the messages that arrive while the window is being created, since the pointer is
    // stored after that.
    auto* engine =
        reinterpret_cast<CEffectPreviewEngine*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == kPreviewProgressMessage && engine != nullptr)
        engine->OnProgressMessage(wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

class EngineWindow
{
  public:
    explicit EngineWindow(CEffectPreviewEngine* engine)
    {
        WNDCLASSA type{};
        type.lpfnWndProc = EngineWindowProc;
        type.lpszClassName = "EffectHostEngineTest";
        // Each test registers the class again. The repeated call fails because the name is taken,
        // and the first registration goes on serving.
        RegisterClassA(&type);
        window = CreateWindowExA(0, "EffectHostEngineTest", "preview", WS_POPUP, 0, 0, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
        // For a child window the menu argument is its identifier. The tests look at this button to
        // see whether the engine has disabled or enabled it.
        ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE, 10, 150, 60, 20, window,
                             reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
        // The pointer is stored before the engine learns of the window, so a progress message sent
        // from then on finds its engine.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
        engine->SetWindow(window);
    }
    ~EngineWindow() { DestroyWindow(window); }
    HWND window = nullptr;
    HWND ok = nullptr;
};

bool WaitFor(const std::atomic<bool>& flag)
{
    // Gives up after 20000 sleeps of at least a millisecond, some 20 seconds, so a worker that
    // hangs fails the caller's assertion and does not block the run.
    for (int i = 0; i < 20000 && !flag; ++i)
        std::this_thread::sleep_for(1ms);
    return flag;
}

// Waits until the worker has ended, then handles its messages.
void PumpUntilFinished(CEffectPreviewEngine& engine)
{
    // No messages are handled during this wait, so OnProgressMessage first sees them when the
    // worker is already over.
    for (int i = 0; i < 20000 && engine.IsWorkerRunning(); ++i)
        std::this_thread::sleep_for(1ms);
    kinemo::testing::PumpUntilIdle();
}

EffectCatalogueEntry TransitionRecord()
{
    EffectCatalogueEntry record{};
    record.category = 0;
    record.kindA = record.kindB = 0x1B;
    record.inputFrames = 2;
    return record;
}

class PreviewEngineTest : public EffectHostTest
{
  protected:
    void SetUp() override
    {
        EffectHostTest::SetUp();
        // The fake effect is global and outlives each test, so whatever the last one left in it is
        // cleared before a worker can start.
        g_fake.kind = StepKind::Mark;
        g_fake.prepAnswer = 0;
        g_fake.inStep = false;
        g_fake.release = false;
        g_fake.ends = 0;
        g_fake.events.clear();
        g_fake.outputBeforeFirstStep.clear();
        g_fake.masksPresent.clear();
        g_fake.stepContexts.clear();
        // Red, green and blue tell the frames apart. The tests find red as input A and green as
        // input B; blue is left for the range test to append.
        BuildAnimation(animation, {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)});
        engine = std::make_unique<FakeEffectEngine>();
        window = std::make_unique<EngineWindow>(engine.get());
        ASSERT_EQ(engine->PrepareSourceDocuments(&animation, 0), VE_SUCCESS);
        Arm(3);
    }
    void TearDown() override
    {
        // The engine goes while its window still exists. Messages are pumped after both are gone,
        // so a progress message left in the queue cannot reach the deleted engine through the
        // window's pointer.
        engine.reset();
        window.reset();
        kinemo::testing::PumpUntilIdle();
        // The frames are released before the base class tears down, because its block count would
        // otherwise include them.
        animation.DeleteAllFrames();
        EffectHostTest::TearDown();
    }

    // A job over the fake effect at 10 frames per second for the given tenths.
    void Arm(int duration, int first = 0, int second = 0, int rangeMode = 0)
    {
        PreviewJobSettings settings;
        // The job gets a pointer to the fixture's own record, which therefore has to live as long
        // as the engine does.
        settings.record = &record;
        settings.prep = FakePrep;
        settings.step = FakeStep;
        settings.end = FakeEnd;
        settings.framesPerSecond = 10;
        // Duration is in tenths of a second, so at 10 frames per second it equals the number of
        // steps: 3 gives 3 frames.
        settings.duration = duration;
        settings.firstSource = first;
        settings.secondSource = second;
        settings.rangeMode = rangeMode;
        engine->SetJobSettings(settings);
    }

    EffectCatalogueEntry record = TransitionRecord();
    FakeHost host;
    CFrameSet animation;
    std::unique_ptr<FakeEffectEngine> engine;
    std::unique_ptr<EngineWindow> window;
};

TEST_F(PreviewEngineTest, ResultLayoutForEveryPairOfUsedFrames)
{
    const COLORREF a = RGB(200, 0, 0), b = RGB(0, 200, 0);
    struct Case
    {
        bool aUsed, bUsed;
    };
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "A " << c.aUsed << " B " << c.bUsed);
        // A source value of 0 uses the frame and 3 leaves it out.
        Arm(3, c.aUsed ? 0 : 3, c.bUsed ? 0 : 3);
        ASSERT_TRUE(engine->StartPreview());
        // Checked before any message is pumped, while the engine has not yet handled the end of
        // the run.
        EXPECT_FALSE(IsWindowEnabled(window->ok));
        PumpUntilFinished(*engine);
        EffectPreviewState state = engine->GetState();
        EXPECT_EQ(state.done, 1);
        EXPECT_EQ(state.stopped, 0) << state.error;
        EXPECT_EQ(state.framesReady, 3);
        EXPECT_TRUE(IsWindowEnabled(window->ok));
        EXPECT_EQ(engine->finished, 1);
        CFrameSet* result = engine->GetResultDocument();
        // Slot 0 is there even when A is not used, while B adds a frame only when it is used: 1 +
        // 3 + 1 = 5 with B and 4 without.
        ASSERT_EQ(result->GetFrameCount(), 1 + 3 + (c.bUsed ? 1 : 0));
        EXPECT_EQ(FirstPixel(result->GetFrameImageHandle(0)), a); // input A or its placeholder
        // Three images and three masks must give six different handles. If the engine reused one
        // block for two frames, the set would come out smaller.
        std::set<MemoryHandle> handles;
        for (int k = 1; k <= 3; ++k) {
            MemoryHandle image = result->GetFrameImageHandle(k);
            handles.insert(image);
            handles.insert(result->GetFrameMaskHandle(k));
            EXPECT_EQ(GetBValue(FirstPixel(image)), 100 + k - 1) << k;
            EXPECT_EQ(result->GetFrameDelay(k), 10);
        }
        EXPECT_EQ(handles.size(), 6u) << "every frame has its own image and mask";
        if (c.bUsed) {
            EXPECT_EQ(FirstPixel(result->GetFrameImageHandle(4)), b);
        }
        CFrameSet* handed = nullptr;
        int first = -1, last = -1;
        // The range handed out covers the rendered steps, 1 to 3, and leaves out the input frames
        // around them.
        engine->GetResult(&handed, &first, &last);
        EXPECT_EQ(handed, result);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, 3);
        // The same engine serves all four cases, so the count starts again for the next one.
        engine->finished = 0;
    }
    EXPECT_TRUE(host.Shown().empty());
}

TEST_F(PreviewEngineTest, WorkerRecordHasMasksContextAndOutputPrefilledWithFrameA)
{
    ASSERT_TRUE(engine->StartPreview());
    PumpUntilFinished(*engine);
    // The worker is a framework thread below normal priority (which the platform turns into a
    // raised nice value).
    EXPECT_EQ(g_fake.prepPriority.load(), THREAD_PRIORITY_BELOW_NORMAL);
    std::lock_guard guard(g_fake.lock);
    // One sample means that step 0 ran exactly once.
    ASSERT_EQ(g_fake.outputBeforeFirstStep.size(), 1u);
    EXPECT_EQ(g_fake.outputBeforeFirstStep[0], RGB(200, 0, 0));
    EXPECT_EQ(g_fake.masksPresent, (std::vector<bool>{true, true}));
    ASSERT_EQ(g_fake.stepContexts.size(), 3u);
    for (DWORD context : g_fake.stepContexts)
        EXPECT_NE(context, 0u);
}

TEST_F(PreviewEngineTest, RangeModeRendersStepKFromSourceFrameK)
{
    // A source of three frames with delays 5, 6, 7: step k starts from frame k.
    CFrameSet* source = engine->GetSourceDocument();
    ASSERT_EQ(source->AppendCopyOfFrame(animation.GetFrame(2)), VE_SUCCESS);
    g_fake.kind = StepKind::Mark;
    // The second source is 3, so B is left out and the result has 1 + 3 = 4 frames. The last
    // argument turns range mode on.
    Arm(3, 0, 3, 1);
    ASSERT_TRUE(engine->StartPreview());
    PumpUntilFinished(*engine);
    CFrameSet* result = engine->GetResultDocument();
    ASSERT_EQ(result->GetFrameCount(), 4);
    // Result frame 1 is the first step and carries the delay of source frame 0; the following two
    // go on in the same way.
    EXPECT_EQ(result->GetFrameDelay(1), 5);
    EXPECT_EQ(result->GetFrameDelay(2), 6);
    EXPECT_EQ(result->GetFrameDelay(3), 7);
}

TEST_F(PreviewEngineTest, StopDuringStepEndsWithoutTheTimeOut)
{
    // The test never advances this clock, so StopWorker can succeed only because the worker really
    // ended, not because time ran out.
    kinemo::testing::VirtualClock clock;
    g_fake.kind = StepKind::PollStop;
    ASSERT_TRUE(engine->StartPreview());
    // Without this wait the stop could arrive before Step was entered, and the test would not
    // cover a stop in the middle of it.
    ASSERT_TRUE(WaitFor(g_fake.inStep));
    EXPECT_TRUE(engine->StopWorker());
    kinemo::testing::PumpUntilIdle();
    EffectPreviewState state = engine->GetState();
    EXPECT_EQ(state.stopped, 1);
    EXPECT_EQ(state.done, 0);
    // The step that was cut short does not count as a ready frame.
    EXPECT_EQ(state.framesReady, 0);
    EXPECT_FALSE(IsWindowEnabled(window->ok));
    // End runs after a stop too, so an effect can give back what Prep took.
    EXPECT_EQ(g_fake.ends, 1);
    EXPECT_TRUE(host.Shown().empty());
}

TEST_F(PreviewEngineTest, RestartJoinsTheFirstWorkerBeforeTheSecondStarts)
{
    g_fake.kind = StepKind::PollStop;
    ASSERT_TRUE(engine->StartPreview());
    ASSERT_TRUE(WaitFor(g_fake.inStep));
    // The first worker has already chosen its branch and keeps polling, so the change reaches the
    // second run alone.
    g_fake.kind = StepKind::Mark;
    ASSERT_TRUE(engine->StartPreview());
    PumpUntilFinished(*engine);
    std::lock_guard guard(g_fake.lock);
    // If the second worker started before the first had ended, the two prep entries would stand
    // next to each other.
    EXPECT_EQ(g_fake.events, (std::vector<std::string>{"prep", "end", "prep", "end"}));
    EXPECT_EQ(engine->GetState().done, 1);
    EXPECT_EQ(engine->finished, 1); // the first run's end is not reported
}

TEST_F(PreviewEngineTest, FailuresAreShownOnceWithTheirCode)
{
    struct Case
    {
        const char* what;
        int prepAnswer;
        StepKind kind;
        VeloqErrorCode shown;
    };
    // A refusing Prep is shown as a general failure, whereas Step's answer of 101 picks its own
    // error code.
    const Case cases[] = {
        {"Prep refuses", 1, StepKind::Mark, VE_OPERATION_FAILED},
        {"Step answers 101", 0, StepKind::Fail, VE_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.shown.clear();
        engine->finished = 0;
        g_fake.prepAnswer = c.prepAnswer;
        g_fake.kind = c.kind;
        ASSERT_TRUE(engine->StartPreview());
        PumpUntilFinished(*engine);
        // A second round of messages, so an error reported twice would show up as a second entry
        // in the list.
        kinemo::testing::PumpUntilIdle();
        EXPECT_EQ(host.Shown(), (std::vector<VeloqErrorCode>{c.shown}));
        EXPECT_EQ(engine->GetState().stopped, 1);
        EXPECT_EQ(engine->GetState().error, VE_SUCCESS); // cleared once shown
        EXPECT_EQ(engine->finished, 1);
        EXPECT_EQ(engine->lastStopped, 1);
        EXPECT_FALSE(IsWindowEnabled(window->ok));
    }
}

TEST_F(PreviewEngineTest, ThreadThatDoesNotStartIsStoppedWith102Once)
{
    kinemo::testing::VirtualClock clock;
    engine->refuseThread = true;
    // The caller gets false at once; the error itself is expected once, after the messages are
    // pumped.
    EXPECT_FALSE(engine->StartPreview());
    kinemo::testing::PumpUntilIdle();
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(host.Shown(), (std::vector<VeloqErrorCode>{VE_OUT_OF_MEMORY}));
    EXPECT_EQ(engine->GetState().stopped, 1);
    // Nothing to wait for: no time-out box.
    int boxes = 0;
    // Answers any message box in place of a user and counts it, so a time-out box would be noticed
    // and not block the test.
    kinemo::testing::ScopedMessageBoxResponder responder([&](const auto&) {
        ++boxes;
        return IDOK;
    });
    EXPECT_TRUE(engine->StopWorker());
    EXPECT_EQ(boxes, 0);
}

TEST_F(PreviewEngineTest, WorkerThatIgnoresTheStopTimesOutAndKeepsItsRun)
{
    kinemo::testing::VirtualClock clock;
    std::vector<kinemo::testing::MessageBoxCall> boxes;
    kinemo::testing::ScopedMessageBoxResponder responder([&](const auto& call) {
        boxes.push_back(call);
        return IDOK;
    });
    g_fake.kind = StepKind::IgnoreStop;
    ASSERT_TRUE(engine->StartPreview());
    ASSERT_TRUE(WaitFor(g_fake.inStep));
    // StopWorker blocks this thread until the virtual time-out has passed, so another thread must
    // move the clock. The short real sleep gives StopWorker time to begin its wait.
    std::thread mover([&] {
        std::this_thread::sleep_for(20ms);
        clock.Advance(kPreviewStopTimeout);
    });
    EXPECT_FALSE(engine->StopWorker());
    // Joined before the clock goes out of scope, since the thread holds a reference to it.
    mover.join();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].style & MB_ICONSTOP, 0u);
    // The documents went with the worker's run; the engine starts afresh.
    EXPECT_EQ(engine->GetSourceDocument(), nullptr);
    // False although the thread is still inside Step: the engine has let go of that run and no
    // longer counts it as its own.
    EXPECT_FALSE(engine->IsWorkerRunning());
    // The worker goes on over its own run and ends without touching freed memory.
    g_fake.release = true;
    // IsWorkerRunning already answers false, so the end of the abandoned worker can be seen only
    // through the fake's own count.
    for (int i = 0; i < 20000 && g_fake.ends == 0; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(g_fake.ends, 1);
    std::this_thread::sleep_for(50ms); // its last share of the run goes as it returns
    kinemo::testing::PumpUntilIdle();
}

TEST(EffectPreviewPlayback, PositionTable)
{
    using A = PlaybackStep::Action;
    struct Case
    {
        int steps;
        bool aUsed, bUsed;
        int available, ready, position;
        A action;
        int frame, next;
    };
    // Positions are result frames: 0 is A, 1 to 3 are the steps and 4 is B. In the third row step
    // 2 is asked for with one step ready, so playback waits and keeps its position. In the last
    // row four frames are available, 0 to 3, so B at 4 has to be waited for.
    const Case cases[] = {
        {3, true, true, 1, 0, 0, A::kNothing, 0, 0}, // nothing rendered yet
        {3, true, true, 2, 1, 0, A::kDraw, 0, 1},    // frame A first
        {3, true, true, 2, 1, 2, A::kWait, 2, 2},    // step 2 not rendered yet
        {3, true, false, 4, 3, 3, A::kDraw, 3, 0},   // last step wraps to A
        {3, true, true, 5, 3, 3, A::kDraw, 3, 4},    // then B
        {3, true, true, 5, 3, 4, A::kDraw, 4, 0},    // B wraps to A
        {3, false, false, 4, 3, 3, A::kDraw, 3, 1},  // without A the loop starts at 1
        {3, false, true, 5, 3, 0, A::kDraw, 1, 2},   // and never shows frame 0
        {3, false, true, 5, 3, 9, A::kDraw, 1, 2},   // a position past the end restarts
        {3, true, true, 4, 3, 4, A::kWait, 4, 4},    // B not appended yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "steps " << c.steps << " A " << c.aUsed << " B " << c.bUsed << " available "
                     << c.available << " position " << c.position);
        PlaybackStep step =
            NextPlayback(c.steps, c.aUsed, c.bUsed, c.available, c.ready, c.position);
        EXPECT_EQ(step.action, c.action);
        // With nothing to draw, the frame and the next position carry no meaning and are not
        // compared.
        if (c.action != A::kNothing) {
            EXPECT_EQ(step.frame, c.frame);
            EXPECT_EQ(step.next, c.next);
        }
    }
}

// ---- Tessary through the engine -----------------------------------------------------------

namespace fs = std::filesystem;

// Runs a real effect library through the fixture's engine. The library is copied into a scratch
// folder of its own, and the list is loaded from there.
class TessaryThroughEngine : public PreviewEngineTest
{
  protected:
    void SetUp() override
    {
        PreviewEngineTest::SetUp();
        folder = ScratchPath("tessary_engine");
        // Clears what an earlier run that broke off may have left, because copy_file fails when
        // the target exists.
        fs::remove_all(folder);
        fs::create_directories(folder / "effects");
        fs::copy_file(EFFECTHOST_TESSARY_PATH, folder / "effects" / "Tessary.so");
        list.Load((folder.string() + "/").c_str());
    }
    void TearDown() override
    {
        PreviewEngineTest::TearDown();
        fs::remove_all(folder);
    }
    int Find(const char* name) const
    {
        for (int i = 0; i < list.GetCount(); ++i)
            if (std::strcmp(list.GetRecord(i)->name, name) == 0)
                return i;
        // Callers must check for -1 before they use the index.
        return -1;
    }

    fs::path folder;
    CEffectList list;
};

CFrameSet* RenderThroughEngine(FakeEffectEngine& engine, const CEffectList& list, int index,
                               int steps)
{
    PreviewJobSettings settings;
    // Fills in the record and the functions of the chosen list entry in place of the fake ones;
    // the timing is added below.
    SelectListEffect(list, index, &settings);
    settings.framesPerSecond = 10;
    settings.duration = steps;
    engine.SetJobSettings(settings);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void. A
    // failed start is reported and the function still returns the engine's document, which the
    // caller must not free.
    EXPECT_TRUE(engine.StartPreview());
    PumpUntilFinished(engine);
    EXPECT_EQ(engine.GetState().done, 1) << engine.GetState().error;
    return engine.GetResultDocument();
}

TEST_F(TessaryThroughEngine, FadeEqualsThePlainLoop)
{
    ASSERT_EQ(list.GetCount(), 72);
    int index = Find("Fade");
    ASSERT_GE(index, 0);
    CFrameSet* result = RenderThroughEngine(*engine, list, index, 5);
    // Frame A, the five steps and frame B make 7.
    ASSERT_EQ(result->GetFrameCount(), 1 + 5 + 1);
    std::vector<std::vector<BYTE>> plain;
    // The thread is joined at once, so plain is complete before it is read. The loop gets the same
    // source document as the engine did.
    std::thread([&] { plain = PlainRun(list, index, *engine->GetSourceDocument(), 5); }).join();
    ASSERT_EQ(plain.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(BlockBytes(result->GetFrameImageHandle(k + 1)) == plain[size_t(k)]) << k;
    // Guards against an effect that draws nothing: equal but unchanging frames would pass the
    // comparison above.
    EXPECT_NE(plain.front(), plain.back());
}

// Dissolve seeds its order from the record's address, so no two runs agree pixel for pixel; what
// the host must give it is one output, pre-filled with frame A and kept across the steps: every
// pixel is A until its step and B from then on.
TEST_F(TessaryThroughEngine, DissolveBuildsOnOneOutputPrefilledWithFrameA)
{
    int index = Find("Dissolve");
    ASSERT_GE(index, 0);
    const int steps = 6;
    CFrameSet* result = RenderThroughEngine(*engine, list, index, steps);
    ASSERT_EQ(result->GetFrameCount(), 1 + steps + 1);
    const size_t pixels = 8 * 6;
    std::vector<bool> switched(pixels, false);
    size_t header = sizeof(BITMAPINFOHEADER);
    for (int k = 1; k <= steps; ++k) {
        std::vector<BYTE> bytes = BlockBytes(result->GetFrameImageHandle(k));
        // Eight pixels of 3 bytes make rows of 24, already a multiple of 4, so there is no padding
        // and pixel p starts at header + 3 * p. The whole block is the header plus 48 * 3 = 144
        // bytes.
        ASSERT_EQ(bytes.size(), header + pixels * 3);
        for (size_t p = 0; p < pixels; ++p) {
            COLORREF colour =
                RGB(bytes[header + 3 * p + 2], bytes[header + 3 * p + 1], bytes[header + 3 * p]);
            ASSERT_TRUE(colour == RGB(200, 0, 0) || colour == RGB(0, 200, 0))
                << "step " << k << " pixel " << p;
            bool isB = colour == RGB(0, 200, 0);
            // Had the engine given a step a fresh output, pixels switched earlier would be A again
            // here.
            EXPECT_FALSE(switched[p] && !isB) << "pixel " << p << " went back at step " << k;
            switched[p] = isB;
        }
    }
    // Pixels whose drawn step is past the last never switch; most do.
    EXPECT_GT(std::count(switched.begin(), switched.end(), true), long(pixels / 2));
}

} // namespace

namespace {

TEST_F(PreviewEngineTest, CustomizeUnlocksEveryBlockEvenWhenTheCallThrows)
{
    CFrameSet* source = engine->GetSourceDocument();
    // Both frames get a mask, so there are four blocks for the call to lock and unlock.
    ASSERT_EQ(source->GetFrame(0)->EnsureLayerMask(), VE_SUCCESS);
    ASSERT_EQ(source->GetFrame(1)->EnsureLayerMask(), VE_SUCCESS);
    g_fake.kind = StepKind::PollStop;
    ASSERT_TRUE(engine->StartPreview());
    ASSERT_TRUE(WaitFor(g_fake.inStep));
    CustomizeRecordValues values;
    values.form = kCustomizeTwoFrame;
    values.entry = &record;
    // Starts as true, so the check after the call also fails if the callback was never run.
    bool sawWorker = true;
    auto check = [&](HostEffectRecord* host) {
        sawWorker = engine->IsWorkerRunning();
        EXPECT_EQ(host->cbSize, kHostRecordStamp);
        EXPECT_NE(host->maskB, nullptr);
        // The block must be locked while the effect holds pointers into it.
        EXPECT_FALSE(test_dibs::IsUnlocked(source->GetFrameImageHandle(0)));
    };
    // The worker is stopped before the effect sees the record.
    EXPECT_EQ(engine->CustomizeEffect(values,
                                      [&](HostEffectRecord* host) {
                                          check(host);
                                          return 0x10000;
                                      }),
              0x10000);
    EXPECT_FALSE(sawWorker);
    // The exception does not leave CustomizeEffect but becomes the answer 1. The return type is
    // spelled out because a body that just throws would be deduced as void.
    EXPECT_EQ(engine->CustomizeEffect(values,
                                      [&](HostEffectRecord* host) -> int {
                                          check(host);
                                          throw std::runtime_error("settings dialog failed");
                                      }),
              1);
    // Looked at after the throwing call, which must have released the images and the masks of both
    // frames.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(test_dibs::IsUnlocked(source->GetFrameImageHandle(i)));
        EXPECT_TRUE(test_dibs::IsUnlocked(source->GetFrameMaskHandle(i)));
    }
}

TEST_F(PreviewEngineTest, FrameSourceStopsTheWorkerFirst)
{
    g_fake.kind = StepKind::PollStop;
    ASSERT_TRUE(engine->StartPreview());
    ASSERT_TRUE(WaitFor(g_fake.inStep));
    // Called while the worker is inside Step and may be using the source; afterwards frame 1 holds
    // the plain colour given here.
    EXPECT_EQ(engine->SetFrameSource(&animation, 0, 1, kSourceColour, RGB(1, 1, 1)), VE_SUCCESS);
    EXPECT_FALSE(engine->IsWorkerRunning());
    EXPECT_EQ(FirstPixel(engine->GetSourceDocument()->GetFrameImageHandle(1)), RGB(1, 1, 1));
}

TEST_F(PreviewEngineTest, ReplacedTextImageIsFreed)
{
    MemoryHandle first = nullptr, second = nullptr;
    ASSERT_EQ(CreateDibFilled(&first, 4, 4, 8, TRUE, 0, 0, 0), VE_SUCCESS);
    ASSERT_EQ(CreateDibFilled(&second, 4, 4, 8, TRUE, 0, 0, 0), VE_SUCCESS);
    // Counted with both images alive, so the drop of one below is the first image freed when the
    // second took its place.
    int both = test_dibs::LiveBlocks();
    engine->SetTextImage(first);
    engine->SetTextImage(second);
    EXPECT_EQ(test_dibs::LiveBlocks(), both - 1);
    EXPECT_EQ(engine->GetJob().textImage, second);
    // The last one goes with the engine: the fixture's block count checks it.
}

} // namespace
