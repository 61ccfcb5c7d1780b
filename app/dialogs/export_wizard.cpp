// The export wizard's pages over one ExportSettings record. Navigation is the pure function
// ExportNextPage/ExportBackPage; the pages only read their controls into the record first.
#include <dialogs/export_wizard.h>

#include <dialogs/color_processor.h>
#include <dialogs/export_job.h>

#include "page_items.h"
#include "resources/wizards_ids.h"

#include <common_ui/colour_swatch.h>
#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <palisk_guards.h>
#include <shell/app_services.h>
#include <vdib/resize.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/status_control_block.h>

#include <afxcmn.h>
#include <afxwin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kUnit = "dialogs/export_wizard";

bool FileExists(const CString& path)
{
    std::error_code error;
    return !path.IsEmpty() && std::filesystem::is_regular_file(std::string(path), error);
}

} // namespace

// ---- Rules --------------------------------------------------------------------------------

static int AfterSizeChoice(const ExportRoute& r)
{
    if (r.newFile)
        return kExportDepth;
    if (r.depth <= 8)
        return kExportPalette;
    return r.background ? kExportBackground : kExportCompressor;
}

static int BackToStartOrSize(const ExportRoute& r)
{
    if (r.newFile)
        return kExportDepth;
    return r.sizeDiffers ? kExportSize : kExportStart;
}

int ExportNextPage(int page, const ExportRoute& r)
{
    switch (page) {
    case kExportStart:
        if (r.newFile)
            return kExportDepth;
        return r.sizeDiffers ? kExportSize : AfterSizeChoice(r);
    case kExportSize:
        return AfterSizeChoice(r);
    case kExportDepth:
        if (r.depth <= 8)
            return kExportPalette;
        return r.background ? kExportBackground : kExportCompressor;
    case kExportPalette:
        return r.background ? kExportBackground : kExportCompressor;
    case kExportBackground:
        return kExportCompressor;
    case kExportCompressor:
        if (r.newFile)
            return kExportRate;
        return r.kind == 0 || r.kind == 2 ? kExportFrameNumber : kExportProcessing;
    case kExportRate:
        if (r.newFile)
            return kExportProcessing;
        return r.kind == 0 || r.kind == 2 ? kExportFrameNumber : kExportProcessing;
    case kExportFrameNumber:
        return kExportProcessing;
    default:
        return 0;
    }
}

int ExportBackPage(int page, const ExportRoute& r)
{
    switch (page) {
    case kExportSize:
    case kExportDepth:
        return kExportStart;
    case kExportPalette:
        return BackToStartOrSize(r);
    case kExportBackground:
        return r.depth <= 8 ? kExportPalette : BackToStartOrSize(r);
    case kExportCompressor:
        if (r.background)
            return kExportBackground;
        return r.depth <= 8 ? kExportPalette : BackToStartOrSize(r);
    case kExportRate:
        return kExportCompressor;
    case kExportFrameNumber:
        return r.newFile ? kExportRate : kExportCompressor;
    case kExportProcessing:
        if (r.newFile)
            return kExportRate;
        return r.kind == 0 || r.kind == 2 ? kExportFrameNumber : kExportCompressor;
    default:
        return 0;
    }
}

ExportPaletteState ExportPaletteRules(int depth, int first, int second)
{
    if (first > 4 || first < 0)
        first = 3;
    if (second < 0 || second > 2)
        second = 2;
    ExportPaletteState state{first, second, false, false, false, false,
                             false, false,  false, false, false};
    if (depth >= 24)
        return state;
    if ((first == 2 || first == 3) && depth < 8)
        first = 0;
    if (first == 0 && depth < 6)
        first = 1;
    if (second == 0 && first != 2)
        second = 1;
    state.first0 = depth > 5;
    state.first2 = state.first3 = depth == 8;
    state.first1 = state.first4 = state.second1 = state.second2 = true;
    state.browse = first == 4;
    state.second0 = first == 2;
    if (second == 0) {
        state.first3 = state.first4 = state.first1 = state.first0 = false;
        state.first2 = true;
    }
    state.first = first;
    state.second = second;
    return state;
}

POINT FitOrigin(int sizeMode, int videoWidth, int videoHeight, int width, int height)
{
    if (sizeMode == 5)
        return {(videoWidth - width) / 2, (videoHeight - height) / 2};
    return {0, 0};
}

bool FramesUseGlobalPaletteMode4(const CFrameSet& animation)
{
    return animation.GetFrameCount() > 0 && animation.UsesGlobalPalette(4);
}

// ---- EnumerateVideoCompressors ----------------------------------------------------------

namespace {

// The first frame's test image: its palette image at 8 bits when the frames are on the global
// palette, else an 8-bit reduction; its layer image at 24.
VeloqErrorCode TestImage(CFrameSet* animation, int depth, palisk::OwnedBlock* image)
{
    if (depth != 8 && depth != 24)
        return VE_NO_IMAGE;
    CAnimFrame* frame = animation != nullptr ? animation->GetFrame(0) : nullptr;
    if (frame == nullptr)
        return VE_OUT_OF_MEMORY;
    if (depth == 8) {
        const MemoryHandle bitmap = frame->GetImage()->GetBitmapHandle();
        if (bitmap != nullptr && FramesUseGlobalPaletteMode4(*animation))
            return CopyDib(bitmap, image->address());
        CFrameSet single;
        if (single.CopySettingsFrom(*animation) != VE_SUCCESS ||
            single.AppendCopyOfFrame(frame) != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
        CColorProcessor processor;
        processor.Setup(8, animation->GetBackgroundColour(), animation->GetBackgroundColour(), 0, 1,
                        true);
        VeloqErrorCode code = processor.BuildPalette(&single, nullptr);
        if (code == VE_SUCCESS)
            code = processor.MapColours(&single, nullptr);
        if (code != VE_SUCCESS || single.GetFrame(0) == nullptr)
            return VE_OUT_OF_MEMORY;
        return CopyDib(single.GetFrame(0)->GetImage()->GetBitmapHandle(), image->address());
    }
    const MemoryHandle layer = frame->GetLayerImageHandle();
    if (layer == nullptr)
        return VE_OUT_OF_MEMORY;
    return CopyDib(layer, image->address());
}

// A stream can really be made with the compressor: a file in the temporary folder, one video
// stream of the image's size, a compressed stream on it. Everything is released and removed.
bool CanBuildStream(DWORD handler, const BITMAPINFOHEADER& header,
                    const AVICOMPRESSOPTIONS& pageOptions)
{
    char folder[MAX_PATH] = {};
    char created[MAX_PATH] = {};
    if (GetTempPathA(sizeof folder, folder) == 0 ||
        GetTempFileNameA(folder, "kex", 0, created) == 0)
        return false;
    std::string path = created;
    if (path.size() >= 3)
        path.replace(path.size() - 3, 3, "AVI");
    bool built = false;
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), 0x1021, nullptr) == 0 && file != nullptr) {
        AVISTREAMINFOA info = {};
        info.fccType = streamtypeVIDEO;
        info.dwScale = 1;
        info.dwRate = 10;
        info.rcFrame = {0, 0, header.biWidth, std::abs(header.biHeight)};
        PAVISTREAM stream = nullptr;
        if (AVIFileCreateStreamA(file, &stream, &info) == 0 && stream != nullptr) {
            AVICOMPRESSOPTIONS options = pageOptions;
            options.fccType = streamtypeVIDEO;
            options.fccHandler = handler;
            PAVISTREAM compressed = nullptr;
            if (AVIMakeCompressedStream(&compressed, stream, &options, nullptr) == 0 &&
                compressed != nullptr) {
                built = true;
                AVIStreamRelease(compressed);
            }
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    std::error_code error;
    std::filesystem::remove(path, error);
    // The name's own file too: making the name created it.
    std::filesystem::remove(created, error);
    return built;
}

} // namespace

VeloqErrorCode EnumerateVideoCompressors(CFrameSet* animation, int depth,
                                         const AVICOMPRESSOPTIONS& options, CompressorList* list)
{
    if (list == nullptr)
        return VE_INVALID_PARAMETER;
    list->descriptions.clear();
    list->handlers.clear();
    palisk::OwnedBlock image(kUnit);
    VeloqErrorCode code = TestImage(animation, depth, &image);
    if (code != VE_SUCCESS)
        return code;
    palisk::LockedBlock block(image.get(), kUnit);
    if (!block || block.size() < sizeof(BITMAPINFOHEADER))
        return VE_OUT_OF_MEMORY;
    BITMAPINFOHEADER header;
    std::memcpy(&header, block.data(), sizeof header);
    AVIFileInit();
    for (DWORD index = 0;; ++index) {
        ICINFO info = {};
        info.dwSize = sizeof info;
        if (!ICInfo(mmioFOURCC('v', 'i', 'd', 'c'), index, &info))
            break;
        // The uncompressed entry heads the list in any case.
        if (info.fccHandler == kUncompressedHandler)
            continue;
        HIC compressor = ICOpen(info.fccType, info.fccHandler, ICMODE_QUERY);
        if (compressor == nullptr)
            continue;
        ICINFO described = {};
        described.dwSize = sizeof described;
        const bool accepted =
            info.fccType == mmioFOURCC('v', 'i', 'd', 'c') &&
            ICSendMessage(compressor, ICM_COMPRESS_QUERY, DWORD_PTR(block.data()), 0) == ICERR_OK &&
            CanBuildStream(info.fccHandler, header, options);
        if (accepted) {
            ICGetInfo(compressor, &described, sizeof described);
            list->descriptions.push_back(
                described.szDescription[0] != '\0' ? described.szDescription : info.szDescription);
            list->handlers.push_back(info.fccHandler);
        }
        ICClose(compressor);
    }
    AVIFileExit();
    CString uncompressed;
    uncompressed.LoadString(IDS_UNCOMPRESSED);
    list->descriptions.insert(list->descriptions.begin(), std::string(uncompressed));
    list->handlers.insert(list->handlers.begin(), kUncompressedHandler);
    return VE_SUCCESS;
}

// ---- Pages ----------------------------------------------------------------------------------

namespace {

class CExportPage : public CPropertyPage
{
  public:
    CExportPage(UINT id, CExportWizard* wizard) : CPropertyPage(id), m_wizard(wizard) {}

    BOOL OnSetActive() override
    {
        m_wizard->SetWizardButtons(m_id == kExportStart ? PSWIZB_NEXT : PSWIZB_BACK | PSWIZB_NEXT);
        Load();
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override
    {
        Store();
        const int next = ExportNextPage(int(m_id), m_wizard->Route());
        KeepBackground(next);
        return next != 0 ? next : -1;
    }
    LRESULT OnWizardBack() override
    {
        Store();
        const int back = ExportBackPage(int(m_id), m_wizard->Route());
        return back != 0 ? back : -1;
    }
    void SetTemplateId(UINT id) { m_id = id; }

  protected:
    virtual void Load() {}
    virtual void Store() {}
    ExportSettings& Settings() { return m_wizard->GetSettings(); }
    void Enable(int id, bool enable)
    {
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(enable ? TRUE : FALSE);
    }
    bool Checked(int id) { return IsDlgButtonChecked(id) == BST_CHECKED; }
    void Check(int id, bool on) { CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED); }
    // Straight to the compressor without the background page: the animation's own colour.
    void KeepBackground(int next)
    {
        if (next == kExportCompressor && m_id != kExportBackground && Settings().animation)
            Settings().background = Settings().animation->GetBackgroundColour() & 0xFFFFFF;
    }

    CExportWizard* m_wizard;
    UINT m_id = 0;
};

class CExportStartPage : public CExportPage
{
  public:
    explicit CExportStartPage(CExportWizard* wizard) : CExportPage(kExportStart, wizard) {}
    void Load() override
    {
        ExportSettings& s = Settings();
        const bool exists = FileExists(s.path);
        if (!exists)
            s.newFile = 1;
        Enable(IDC_EXPORT_COMBINE, exists);
        CheckRadioButton(IDC_EXPORT_NEW, IDC_EXPORT_COMBINE,
                         s.newFile != 0 ? IDC_EXPORT_NEW : IDC_EXPORT_COMBINE);
        const int kind = s.kind >= 0 && s.kind <= 3 ? s.kind : 0;
        CheckRadioButton(IDC_EXPORT_KIND0, IDC_EXPORT_KIND3, IDC_EXPORT_KIND0 + kind);
        EnableKinds();
    }
    void Store() override
    {
        ExportSettings& s = Settings();
        s.newFile = Checked(IDC_EXPORT_COMBINE) ? 0 : 1;
        for (int k = 0; k < 4; ++k)
            if (Checked(IDC_EXPORT_KIND0 + k))
                s.kind = k;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) == BN_CLICKED &&
            (LOWORD(wParam) == IDC_EXPORT_NEW || LOWORD(wParam) == IDC_EXPORT_COMBINE)) {
            CPropertyPage::OnCommand(wParam, lParam);
            EnableKinds();
            return TRUE;
        }
        return CPropertyPage::OnCommand(wParam, lParam);
    }

  private:
    void EnableKinds()
    {
        for (int k = 0; k < 4; ++k)
            Enable(IDC_EXPORT_KIND0 + k, Checked(IDC_EXPORT_COMBINE));
    }
};

class CExportSizePage : public CExportPage
{
  public:
    explicit CExportSizePage(CExportWizard* wizard) : CExportPage(kExportSize, wizard) {}
    void Load() override
    {
        ExportSettings& s = Settings();
        if (s.sizeMode < 0 || s.sizeMode > 5)
            s.sizeMode = 0;
        CComboItem comboItem(GetDlgItem(IDC_SIZE_METHOD));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        if (combo != nullptr && combo->GetCount() == 0)
            for (const char* text : {"Best for the size", "Smooth", "Sharp", "Sharpest"})
                combo->AddString(text);
        const int radio = s.sizeMode == 4   ? IDC_SIZE_TOPLEFT
                          : s.sizeMode == 5 ? IDC_SIZE_CENTRE
                                            : IDC_SIZE_STRETCH;
        CheckRadioButton(IDC_SIZE_TOPLEFT, IDC_SIZE_STRETCH, radio);
        if (combo != nullptr)
            combo->SetCurSel(s.sizeMode <= 3 ? s.sizeMode : 0);
        EnableMethod();
    }
    void Store() override
    {
        ExportSettings& s = Settings();
        if (Checked(IDC_SIZE_TOPLEFT))
            s.sizeMode = 4;
        else if (Checked(IDC_SIZE_CENTRE))
            s.sizeMode = 5;
        else if (CComboItem combo(GetDlgItem(IDC_SIZE_METHOD)); combo)
            s.sizeMode = std::max(combo.GetCurSel(), 0);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const BOOL handled = CPropertyPage::OnCommand(wParam, lParam);
        if (HIWORD(wParam) == BN_CLICKED)
            EnableMethod();
        return handled;
    }

  private:
    void EnableMethod()
    {
        Enable(IDC_SIZE_METHOD, Checked(IDC_SIZE_STRETCH));
        Enable(IDC_SIZE_METHOD_LABEL, Checked(IDC_SIZE_STRETCH));
    }
};

class CExportDepthPage : public CExportPage
{
  public:
    explicit CExportDepthPage(CExportWizard* wizard) : CExportPage(kExportDepth, wizard) {}
    void Load() override
    {
        CComboItem comboItem(GetDlgItem(IDC_EXPORT_DEPTH));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        if (combo == nullptr)
            return;
        if (combo->GetCount() == 0)
            for (const char* text : {"24 bits (true colour)", "8 bits (256 colours)",
                                     "6 bits (64 colours)", "4 bits (16 colours)"})
                combo->AddString(text);
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%d", Settings().bitDepth);
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            if (text.Find(prefix) == 0 && (text.GetLength() == int(std::strlen(prefix)) ||
                                           text[int(std::strlen(prefix))] == ' ')) {
                combo->SetCurSel(i);
                break;
            }
        }
    }
    void Store() override
    {
        CComboItem comboItem(GetDlgItem(IDC_EXPORT_DEPTH));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        if (combo == nullptr || combo->GetCurSel() < 0)
            return;
        CString text;
        combo->GetLBText(combo->GetCurSel(), text);
        const int depth = std::atoi(text);
        if (depth > 0)
            Settings().bitDepth = depth;
    }
};

class CExportPalettePage : public CExportPage
{
  public:
    explicit CExportPalettePage(CExportWizard* wizard) : CExportPage(kExportPalette, wizard) {}
    void Load() override { Apply(Settings().firstReduction, Settings().secondReduction); }
    void Store() override
    {
        Settings().firstReduction = First();
        Settings().secondReduction = Second();
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const BOOL handled = CPropertyPage::OnCommand(wParam, lParam);
        if (HIWORD(wParam) == BN_CLICKED)
            Apply(First(), Second());
        return handled;
    }

  private:
    static constexpr int kFirst[5] = {IDC_KIND_ADAPTIVE, IDC_KIND_LOCAL, IDC_KIND_CUBE,
                                      IDC_KIND_APP, IDC_KIND_FILE};
    static constexpr int kSecond[3] = {IDC_METHOD_ORDERED, IDC_METHOD_NEAREST,
                                       IDC_METHOD_DIFFUSION};
    int First()
    {
        for (int i = 0; i < 5; ++i)
            if (Checked(kFirst[i]))
                return i;
        return Settings().firstReduction;
    }
    int Second()
    {
        for (int i = 0; i < 3; ++i)
            if (Checked(kSecond[i]))
                return i;
        return Settings().secondReduction;
    }
    void Apply(int first, int second)
    {
        const ExportPaletteState state = ExportPaletteRules(Settings().bitDepth, first, second);
        for (int i = 0; i < 5; ++i)
            Check(kFirst[i], i == state.first);
        for (int i = 0; i < 3; ++i)
            Check(kSecond[i], i == state.second);
        const bool enabled[5] = {state.first0, state.first1, state.first2, state.first3,
                                 state.first4};
        for (int i = 0; i < 5; ++i)
            Enable(kFirst[i], enabled[i]);
        Enable(IDC_METHOD_ORDERED, state.second0);
        Enable(IDC_METHOD_NEAREST, state.second1);
        Enable(IDC_METHOD_DIFFUSION, state.second2);
        Enable(IDC_KIND_BROWSE, state.browse);
        // Option 4 reads its palette from an image: Next waits for one that exists.
        CString path;
        GetDlgItemText(IDC_PALETTE_NAME, path);
        const bool next = state.first != 4 || FileExists(path);
        m_wizard->SetWizardButtons(PSWIZB_BACK | (next ? PSWIZB_NEXT : 0));
    }
};

class CExportBackgroundPage : public CExportPage
{
  public:
    explicit CExportBackgroundPage(CExportWizard* wizard)
        : CExportPage(kExportBackground, wizard), m_swatch(IDC_EXPORT_BACKGROUND)
    {
    }
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        m_swatch.SubclassDlgItem(IDC_EXPORT_BACKGROUND, this);
        return TRUE;
    }
    void Load() override { m_swatch.SetColor(Settings().background, true); }
    void Store() override { Settings().background = m_swatch.GetColor() & 0xFFFFFF; }

  private:
    CColorSwatch m_swatch;
};

class CCompressorPage : public CExportPage
{
  public:
    explicit CCompressorPage(CExportWizard* wizard) : CExportPage(kExportCompressor, wizard) {}
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        const AVICOMPRESSOPTIONS& o = Settings().compressor;
        m_keyFrames.Attach(IDC_KEYFRAMES, this, 1, 1000, int(std::max<DWORD>(o.dwKeyFrameEvery, 1)),
                           &m_painter, -1, 3, 500, 0, 3, true, true);
        m_dataRate.Attach(IDC_DATARATE, this, 0, 100000, int(o.dwBytesPerSecond / 1024), &m_painter,
                          -1, 3, 500, 0, 3, true, true);
        m_quality.Attach(IDC_QUALITY, this, 0, 10000, int(o.dwQuality), &m_painter, -1, 3, 500, 0,
                         3, true, true);
        return TRUE;
    }
    void Load() override
    {
        CComboItem comboItem(GetDlgItem(IDC_COMPRESSOR));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        if (combo == nullptr)
            return;
        combo->ResetContent();
        const ExportSettings& s = Settings();
        m_list = CompressorList{};
        if (EnumerateVideoCompressors(s.animation, s.bitDepth > 8 ? 24 : 8, s.compressor,
                                      &m_list) != VE_SUCCESS) {
            CString uncompressed;
            uncompressed.LoadString(IDS_UNCOMPRESSED);
            m_list.descriptions = {std::string(uncompressed)};
            m_list.handlers = {kUncompressedHandler};
        }
        int selected = 0;
        for (size_t i = 0; i < m_list.descriptions.size(); ++i) {
            combo->AddString(m_list.descriptions[i].c_str());
            if (m_list.handlers[i] == s.compressor.fccHandler)
                selected = int(i);
        }
        combo->SetCurSel(selected);
        Check(IDC_KEYFRAMES_CHECK, s.compressor.dwKeyFrameEvery != 0);
        Check(IDC_DATARATE_CHECK, s.compressor.dwBytesPerSecond != 0);
        EnableSettings();
    }
    void Store() override
    {
        AVICOMPRESSOPTIONS& o = Settings().compressor;
        CComboItem comboItem(GetDlgItem(IDC_COMPRESSOR));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        const int selected = combo != nullptr ? combo->GetCurSel() : 0;
        if (selected >= 0 && size_t(selected) < m_list.handlers.size())
            o.fccHandler = m_list.handlers[size_t(selected)];
        o.dwKeyFrameEvery = Checked(IDC_KEYFRAMES_CHECK) ? DWORD(m_keyFrames.GetIntValue()) : 0;
        o.dwBytesPerSecond =
            Checked(IDC_DATARATE_CHECK) ? DWORD(m_dataRate.GetIntValue()) * 1024 : 0;
        o.dwQuality = DWORD(m_quality.GetIntValue());
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        const BOOL handled = CPropertyPage::OnCommand(wParam, lParam);
        if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == CBN_SELCHANGE)
            EnableSettings();
        return handled;
    }
    const CompressorList& GetList() const { return m_list; }

  private:
    void EnableSettings()
    {
        CComboItem comboItem(GetDlgItem(IDC_COMPRESSOR));
        CComboItem* combo = comboItem ? &comboItem : nullptr;
        const bool compressed = combo != nullptr && combo->GetCurSel() > 0;
        Enable(IDC_KEYFRAMES_CHECK, compressed);
        Enable(IDC_DATARATE_CHECK, compressed);
        Enable(IDC_COMPRESSOR_SETTINGS, compressed);
        const bool keys = compressed && Checked(IDC_KEYFRAMES_CHECK);
        const bool rate = compressed && Checked(IDC_DATARATE_CHECK);
        m_keyFrames.EnableWindow(keys);
        Enable(IDC_KEYFRAMES_LABEL, keys);
        m_dataRate.EnableWindow(rate);
        Enable(IDC_DATARATE_LABEL, rate);
        m_quality.EnableWindow(compressed);
    }

    CTwoColorTrackPainter m_painter;
    CVNumEdit m_keyFrames;
    CVNumEdit m_dataRate;
    CVNumEdit m_quality;
    CompressorList m_list;
};

class CExportRatePage : public CExportPage
{
  public:
    explicit CExportRatePage(CExportWizard* wizard) : CExportPage(kExportRate, wizard) {}
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        m_rate.Attach(IDC_FRAME_RATE, this, 1, 100, std::clamp(Settings().framesPerSecond, 1, 100),
                      &m_painter, -1, 3, 500, 0, 3, true, true);
        return TRUE;
    }
    void Load() override
    {
        m_rate.SetIntValue(std::clamp(Settings().framesPerSecond, 1, 100), false, true);
    }
    void Store() override { Settings().framesPerSecond = m_rate.GetIntValue(); }

  private:
    CTwoColorTrackPainter m_painter;
    CVNumEdit m_rate;
};

class CExportFrameNumberPage : public CExportPage
{
  public:
    explicit CExportFrameNumberPage(CExportWizard* wizard) : CExportPage(kExportFrameNumber, wizard)
    {
    }
    BOOL OnInitDialog() override
    {
        CPropertyPage::OnInitDialog();
        const int count = Settings().animation ? Settings().animation->GetFrameCount() : 0;
        m_number.Attach(IDC_FRAME_NUMBER, this, 0, count,
                        std::clamp(Settings().frameNumber, 0, count), &m_painter, -1, 3, 500, 0, 3,
                        true, true);
        return TRUE;
    }
    void Store() override { Settings().frameNumber = m_number.GetIntValue(); }

  private:
    CTwoColorTrackPainter m_painter;
    CVNumEdit m_number;
};

// The progress of a processor step on one of the page's bars.
struct BarStatus : StatusControlBlock
{
    CProgressCtrl* bar = nullptr;
    CWnd* page = nullptr;
};

int MoveBar(StatusControlBlock* block)
{
    auto* status = static_cast<BarStatus*>(block);
    if (status->bar != nullptr && status->bar->GetSafeHwnd() != nullptr && block->m_nTotal > 0)
        status->bar->SetPos(block->m_nPosition * 100 / block->m_nTotal);
    if (status->page != nullptr)
        status->page->UpdateWindow();
    return 0;
}

// Fits a processed frame to W x H by the size mode.
VeloqErrorCode FitFrame(CAnimFrame* frame, int mode, int videoWidth, int videoHeight,
                        COLORREF background)
{
    palisk::OwnedBlock image(kUnit), mask(kUnit);
    VeloqErrorCode code = frame->RenderToDib(image.address(), mask.address(), nullptr);
    if (code != VE_SUCCESS)
        return code;
    short width = 0, height = 0;
    if (DibStats(image.get(), &width, &height, nullptr, nullptr) != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    palisk::OwnedBlock fitted(kUnit);
    if (mode == 4 || mode == 5) {
        code = NewDib(fitted.address(), WORD(videoWidth), WORD(videoHeight), 24, FALSE,
                      GetRValue(background), GetGValue(background), GetBValue(background), nullptr);
        if (code != VE_SUCCESS)
            return code;
        const POINT at = FitOrigin(mode, videoWidth, videoHeight, WORD(width), WORD(height));
        palisk::LockedBlock from(image.get(), kUnit), to(fitted.get(), kUnit);
        DibLayout source, target;
        if (!from || !to || !ReadDibLayout(from.data(), from.size(), DibCheck::Pixels, &source) ||
            !ReadDibLayout(to.data(), to.size(), DibCheck::Pixels, &target))
            return VE_OUT_OF_MEMORY;
        for (int64_t y = 0; y < source.height; ++y) {
            const int64_t ty = at.y + y;
            if (ty < 0 || ty >= target.height)
                continue;
            const BYTE* row =
                DibPixels(from.data(), source) + uint64_t(source.height - 1 - y) * source.stride;
            BYTE* out =
                DibPixels(to.data(), target) + uint64_t(target.height - 1 - ty) * target.stride;
            for (int64_t x = 0; x < source.width; ++x) {
                const int64_t tx = at.x + x;
                if (tx >= 0 && tx < target.width)
                    std::memcpy(out + tx * 3, row + x * 3, 3);
            }
        }
    } else {
        // Mode 0 picks the smoother method for shrinking.
        const int method = mode == 0 ? (videoWidth + videoHeight < width + height ? 1 : 2)
                                     : std::clamp(mode, 1, 3);
        code = ResizeDib(nullptr, image.get(), fitted.address(), videoWidth, videoHeight,
                         method == 1 ? 1 : 0, method == 2);
        if (code != VE_SUCCESS)
            return code;
    }
    palisk::OwnedBlock opaque(kUnit);
    code = NewDib(opaque.address(), WORD(videoWidth), WORD(videoHeight), 8, TRUE, 255, 255, 255,
                  nullptr);
    if (code != VE_SUCCESS)
        return code;
    if (frame->SetLayerImageHandle(fitted.Release()) != VE_SUCCESS ||
        frame->SetLayerMaskHandle(opaque.Release()) != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    return VE_SUCCESS;
}

class CExportProcessingPage : public CExportPage
{
  public:
    explicit CExportProcessingPage(CExportWizard* wizard) : CExportPage(kExportProcessing, wizard)
    {
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        CPropertyPage::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_PROCESS_PREPARE, m_bars[0]);
        DDX_Control(pDX, IDC_PROCESS_PALETTE, m_bars[1]);
        DDX_Control(pDX, IDC_PROCESS_MAPPING, m_bars[2]);
    }
    BOOL OnSetActive() override
    {
        CPropertyPage::OnSetActive();
        m_wizard->SetWizardButtons(PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
        for (CProgressCtrl& bar : m_bars) {
            bar.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            bar.SetPos(0);
        }
        m_code = Process();
        if (m_code != VE_SUCCESS) {
            // Shown, and Finish stays off: nothing half-done is written.
            if (IAppServices* app = GetAppServices())
                app->ShowErrorCode(m_code);
            m_wizard->SetWizardButtons(PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
        } else {
            m_wizard->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        }
        return TRUE;
    }
    BOOL OnWizardFinish() override { return m_code == VE_SUCCESS; }
    VeloqErrorCode GetLastCode() const { return m_code; }

  private:
    VeloqErrorCode Process()
    {
        ExportSettings& s = m_wizard->GetSettings();
        CFrameSet* animation = s.animation;
        if (animation == nullptr || !m_wizard->RestoreOriginalFrames())
            return VE_OUT_OF_MEMORY;
        if (CWnd* back = m_wizard->GetDlgItem(ID_WIZBACK))
            back->EnableWindow(FALSE);
        CColorProcessor processor;
        processor.Setup(8, s.background, s.background, s.firstReduction, s.secondReduction, true);
        std::unique_ptr<CFrameSet> copy;
        VeloqErrorCode code = processor.Analyse(animation, &copy);
        BarStatus status;
        status.m_pfnProgress = MoveBar;
        status.page = this;
        status.bar = &m_bars[0];
        if (code == VE_SUCCESS && s.frameProperty != 0)
            code = processor.Prepare(copy.get(), &status);
        m_bars[0].SetPos(100);
        SIZE video{};
        if (code == VE_SUCCESS && m_wizard->SizeDiffers(&video)) {
            for (int i = 0; code == VE_SUCCESS && i < copy->GetFrameCount(); ++i)
                code = FitFrame(copy->GetFrame(i), s.sizeMode, video.cx, video.cy, s.background);
            if (code == VE_SUCCESS)
                copy->SetSize(video.cx, video.cy);
        }
        const bool palette = s.bitDepth <= 8;
        for (int id : {IDC_PROCESS_PALETTE, IDC_PROCESS_MAPPING, IDC_PROCESS_PALETTE_LABEL,
                       IDC_PROCESS_MAPPING_LABEL})
            Enable(id, palette);
        if (code == VE_SUCCESS && palette) {
            processor.Setup(s.bitDepth, s.background, s.background, s.firstReduction,
                            s.secondReduction, true);
            status.bar = &m_bars[1];
            code = processor.BuildPalette(copy.get(), &status);
            m_bars[1].SetPos(100);
            status.bar = &m_bars[2];
            if (code == VE_SUCCESS)
                code = processor.MapColours(copy.get(), &status);
            m_bars[2].SetPos(100);
        }
        if (code == VE_SUCCESS) {
            // From here the animation changes: a failure restores it.
            m_wizard->SetProcessed(true);
            code = WriteBack(copy.get(), animation, palette);
        }
        processor.Release();
        if (CWnd* back = m_wizard->GetDlgItem(ID_WIZBACK))
            back->EnableWindow(TRUE);
        if (code != VE_SUCCESS) {
            m_wizard->RestoreOriginalFrames();
            return code;
        }
        return VE_SUCCESS;
    }

    // The processed frames go back in frame order; the global palette takes the depth and mode 4.
    static VeloqErrorCode WriteBack(CFrameSet* copy, CFrameSet* animation, bool palette)
    {
        if (copy->GetFrameCount() != animation->GetFrameCount())
            return VE_OUT_OF_MEMORY;
        if (copy->GetWidth() != animation->GetWidth() ||
            copy->GetHeight() != animation->GetHeight()) {
            // Fitted to the video: the frames are taken whole.
            return animation->CopyFrom(*copy);
        }
        for (int i = 0; i < copy->GetFrameCount(); ++i) {
            CAnimFrame* from = copy->GetFrame(i);
            CAnimFrame* to = animation->GetFrame(i);
            if (palette) {
                VeloqErrorCode code = to->GetImage()->CopyFrom(*from->GetImage());
                if (code != VE_SUCCESS)
                    return code;
            } else {
                palisk::OwnedBlock image(kUnit);
                if (CopyDib(from->GetLayerImageHandle(), image.address()) != VE_SUCCESS)
                    return VE_OUT_OF_MEMORY;
                to->SetLayerImageHandle(image.Release());
            }
        }
        if (palette) {
            CAnimPalette* global = animation->GetGlobalPalette();
            global->CPaletteBlock::CopyFrom(*copy->GetGlobalPalette());
            global->Reset(TRUE);
            global->SetMode(4);
            for (int i = 0; i < animation->GetFrameCount(); ++i)
                animation->GetFrame(i)->MarkPaletteInUse(1);
        }
        return VE_SUCCESS;
    }

    CProgressCtrl m_bars[3];
    VeloqErrorCode m_code = VE_SUCCESS;
};

} // namespace

struct CExportWizard::Pages
{
    explicit Pages(CExportWizard* wizard)
        : start(wizard), size(wizard), depth(wizard), palette(wizard), background(wizard),
          compressor(wizard), rate(wizard), number(wizard), processing(wizard)
    {
        start.SetTemplateId(kExportStart);
        size.SetTemplateId(kExportSize);
        depth.SetTemplateId(kExportDepth);
        palette.SetTemplateId(kExportPalette);
        background.SetTemplateId(kExportBackground);
        compressor.SetTemplateId(kExportCompressor);
        rate.SetTemplateId(kExportRate);
        number.SetTemplateId(kExportFrameNumber);
        processing.SetTemplateId(kExportProcessing);
    }
    CExportStartPage start;
    CExportSizePage size;
    CExportDepthPage depth;
    CExportPalettePage palette;
    CExportBackgroundPage background;
    CCompressorPage compressor;
    CExportRatePage rate;
    CExportFrameNumberPage number;
    CExportProcessingPage processing;
};

CExportWizard::CExportWizard(CWnd* parent, CFrameSet* animation, const char* path)
    : CPropertySheet(IDS_EXPORT_CAPTION, parent)
{
    m_settings.path = path != nullptr ? path : "";
    m_settings.animation = animation;
    if (animation != nullptr) {
        // The frame property: a frame shows transparency.
        for (int i = 0; i < animation->GetFrameCount() && m_settings.frameProperty == 0; ++i)
            if (MaskHasTransparency(animation->GetFrameMaskHandle(i)))
                m_settings.frameProperty = 1;
    }
    m_pages = std::make_unique<Pages>(this);
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
             &m_pages->start, &m_pages->size, &m_pages->depth, &m_pages->palette,
             &m_pages->background, &m_pages->compressor, &m_pages->rate, &m_pages->number,
             &m_pages->processing})
        AddPage(page);
    SetWizardMode();
    LoadSettings();
}

CExportWizard::~CExportWizard()
{
    // The sheet lets go of its pages before they go.
    while (GetPageCount() > 0)
        RemovePage(0);
}

INT_PTR CExportWizard::DoModal()
{
    const INT_PTR answer = CPropertySheet::DoModal();
    if (answer == ID_WIZFINISH && m_pages->processing.GetLastCode() == VE_SUCCESS && m_processed)
        return answer;
    // Anything but a complete Finish leaves the frames as they were handed in.
    RestoreOriginalFrames();
    return IDCANCEL;
}

void CExportWizard::LoadSettings()
{
    m_settings.LoadSettings([](const char* entry, int fallback) {
        IAppServices* app = GetAppServices();
        return app != nullptr ? app->GetProfileInt(ExportSettings::kProfileSection, entry, fallback)
                              : fallback;
    });
    // The format is the first frame's layer header, a copy of the wizard's own.
    m_format.clear();
    CAnimFrame* first = m_settings.animation ? m_settings.animation->GetFrame(0) : nullptr;
    palisk::LockedBlock block(first != nullptr ? first->GetLayerImageHandle() : nullptr, kUnit);
    if (block && block.size() >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER header;
        std::memcpy(&header, block.data(), sizeof header);
        m_format.assign(block.data(), block.data() + sizeof header);
        m_settings.compressor.lpFormat = m_format.data();
        m_settings.compressor.cbFormat = std::min<DWORD>(header.biSize, sizeof header);
    }
}

void CExportWizard::SaveSettings()
{
    m_settings.SaveSettings([](const char* entry, int value) {
        if (IAppServices* app = GetAppServices())
            app->WriteProfileInt(ExportSettings::kProfileSection, entry, value);
    });
}

bool CExportWizard::SizeDiffers(SIZE* size) const
{
    if (m_settings.newFile != 0 || m_settings.animation == nullptr || !FileExists(m_settings.path))
        return false;
    bool differs = false;
    AVIFileInit();
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, m_settings.path, 0x20, nullptr) == 0 && file != nullptr) {
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == 0 && stream != nullptr) {
            AVISTREAMINFOA info = {};
            if (AVIStreamInfoA(stream, &info, sizeof info) == 0) {
                const LONG width = info.rcFrame.right - info.rcFrame.left;
                const LONG height = info.rcFrame.bottom - info.rcFrame.top;
                differs = width > 0 && height > 0 &&
                          (width != m_settings.animation->GetWidth() ||
                           height != m_settings.animation->GetHeight());
                if (size != nullptr)
                    *size = {width, height};
            }
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    AVIFileExit();
    return differs;
}

ExportRoute CExportWizard::Route() const
{
    ExportRoute route;
    route.newFile = m_settings.newFile != 0;
    route.kind = m_settings.kind;
    route.depth = m_settings.bitDepth;
    route.sizeDiffers = SizeDiffers();
    route.background = m_settings.animation != nullptr &&
                       m_settings.animation->GetTransparentFlag() != 0 &&
                       m_settings.frameProperty != 0;
    return route;
}

bool CExportWizard::RestoreOriginalFrames()
{
    CFrameSet* animation = m_settings.animation;
    if (animation == nullptr)
        return false;
    if (m_original == nullptr) {
        m_original = std::make_unique<CFrameSet>();
        return m_original->CloneFrom(*animation) == VE_SUCCESS;
    }
    if (!m_processed)
        return true;
    m_processed = false;
    return animation->CloneFrom(*m_original) == VE_SUCCESS;
}
