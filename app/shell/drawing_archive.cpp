/*
 * Saves and loads a frame's drawing objects as vector records, each behind a 32-bit length, and
 * plugs this into the model's archive. Installing registers one archiver per drawing kind, plus a
 * store that answers questions about a frame's objects from its drawing tree. Removing puts back
 * what was registered before. Both work on one process-wide state, whose active flag turns a
 * repeated install or remove into a no-op.
 */
#include <shell/drawing_archive.h>

#include <drawing/vector_archive.h>
#include <drawing/vector_shapes.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/vector_object.h>

#include <afxarch.h>

#include <algorithm>
#include <vector>

namespace {

// The record of a kind is read in steps, so that a false length cannot claim more memory than
// the bytes that are there.
constexpr uint32_t kReadStep = 1u << 16;

// The position in this table links a kind to its entries in archivers and previous, so all three
// must keep the same order.
const int32_t kDrawingKinds[] = {VECTOR_KIND_TEXT, kTypePathShape, kTypeRectangle, kTypeEllipse,
                                 kTypePicture};

// The registry holds pointers into archivers and store, so neither may move or change size while
// active is set.
struct Installed
{
    bool active = false;
    std::vector<CDrawingRecordArchiver> archivers;
    std::vector<IVectorObjectArchiver*> previous;
    IFrameObjectStore* previousStore = nullptr;
    CFrameTreeStore store;
};

// Never destroyed: the application object removes the archive when static objects end.
Installed& State()
{
    static auto* state = new Installed;
    return *state;
}

const CGroupObject* TreeOf(const CFrameSet& set, int frame)
{
    const CAnimFrame* canvas =
        frame >= 0 && frame < set.GetFrameCount() ? set.GetFrame(frame) : nullptr;
    return canvas != nullptr ? canvas->GetDrawingTree() : nullptr;
}

} // namespace

void CDrawingRecordArchiver::Store(const CVectorObject& object, CArchive& ar)
{
    std::vector<uint8_t> record;
    const int written = WriteVectorRecord(object, 0, &record);
    if (written != VE_SUCCESS)
        throw VeloqErrorCode(written);
    // The length prefix is a 32-bit DWORD, so a larger record would be written with a truncated
    // length and could not be read back.
    if (record.size() > UINT32_MAX)
        throw VE_OUT_OF_MEMORY;
    ar << DWORD(record.size());
    ar.Write(record.data(), UINT(record.size()));
}

CVectorObject* CDrawingRecordArchiver::Load(CArchive& ar, CGroupObject* parent)
{
    DWORD length = 0;
    ar >> length;
    std::vector<uint8_t> record;
    // A length of 150000 is read as 65536, 65536 and 18928 bytes. A short read throws at once, so
    // at most one step is allocated beyond the data present. A length of zero skips the loop and
    // passes on an empty record.
    while (record.size() < length) {
        const size_t at = record.size();
        const UINT step = UINT(std::min<size_t>(kReadStep, length - at));
        record.resize(at + step);
        if (ar.Read(record.data() + at, step) != step)
            throw VE_FILE_CORRUPTED;
    }
    CVectorObject* object = nullptr;
    int32_t link = 0;
    const int read =
        ReadVectorRecord(record.data(), record.size(), m_nKind, parent, &object, &link);
    if (read != VE_SUCCESS)
        throw VeloqErrorCode(read);
    return object;
}

int CFrameTreeStore::GetFrameObjectCount(const CFrameSet& set, int frame)
{
    const CGroupObject* tree = TreeOf(set, frame);
    return tree != nullptr ? tree->GetChildren().GetCount() : 0;
}

const CVectorObject* CFrameTreeStore::GetFrameObject(const CFrameSet& set, int frame, int index)
{
    const CGroupObject* tree = TreeOf(set, frame);
    if (tree == nullptr || index < 0 || index >= tree->GetChildren().GetCount())
        return nullptr;
    return tree->GetChildren().GetAt(index);
}

void CFrameTreeStore::RemoveObjects(CFrameSet& set)
{
    for (int i = 0; i < set.GetFrameCount(); ++i)
        if (CAnimFrame* frame = set.GetFrame(i))
            frame->DropDrawingTree();
}

// A frame out of range, a missing frame, a null object and a refusal by the tree all come back as
// false.
bool CFrameTreeStore::AddObject(CFrameSet& set, int frame, CVectorObject* object, int)
{
    CAnimFrame* canvas = frame >= 0 && frame < set.GetFrameCount() ? set.GetFrame(frame) : nullptr;
    CGroupObject* tree = canvas != nullptr ? canvas->GetDrawingTree(true) : nullptr;
    return tree != nullptr && object != nullptr && tree->AddChild(object, true) == VE_SUCCESS;
}

void InstallDrawingArchive()
{
    Installed& state = State();
    if (state.active)
        return;
    InstallDrawingObjects();
    state.archivers.clear();
    state.previous.clear();
    for (int32_t kind : kDrawingKinds)
        state.archivers.emplace_back(kind);
    // Addresses are taken only after the vector is filled. Taken in the loop above, they would
    // dangle as soon as emplace_back moved the elements.
    for (size_t i = 0; i < state.archivers.size(); ++i)
        state.previous.push_back(SetVectorObjectArchiver(kDrawingKinds[i], &state.archivers[i]));
    state.previousStore = SetFrameObjectStore(&state.store);
    state.active = true;
}

void RemoveDrawingArchive()
{
    Installed& state = State();
    if (!state.active)
        return;
    SetFrameObjectStore(state.previousStore);
    for (size_t i = 0; i < state.previous.size(); ++i)
        SetVectorObjectArchiver(kDrawingKinds[i], state.previous[i]);
    state.active = false;
}
