// The VOBJ chunk of the own animation file: a frame's vector objects depth first, each kind's
// bytes from its archiver, groups in the model's own form, placed on reading through
// CGroupStack.

#include <formats/own_animation_format.h>

#include <model/group_stack.h>
#include <model/object_group.h>
#include <model/vector_object.h>

#include <afxarch.h>
#include <afxexcept.h>
#include <afxfile.h>
#include <afxstr.h>

#include "own_file_internal.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <new>

namespace {

// kind, child count, length.
constexpr size_t kRecordHeaderBytes = 12;

// Never destroyed: an application object ending at exit still hands its archivers back.
std::map<int, IVectorObjectArchiver*>& Archivers()
{
    // Created on the first call, so an archiver can be registered while other static objects are
    // still being built.
    static auto* archivers = new std::map<int, IVectorObjectArchiver*>;
    return *archivers;
}

// Not owned. While it is null, frames are written without objects and objects that were read are
// deleted.
IFrameObjectStore* g_pStore = nullptr;

// The model's form of a group: its name, selected child and whether it exposes its children.
class CGroupArchiver : public IVectorObjectArchiver
{
  public:
    explicit CGroupArchiver(int32_t kind) : m_nKind(kind) {}
    void Store(const CVectorObject& object, CArchive& ar) override
    {
        const CGroupObject* group = dynamic_cast<const CGroupObject*>(&object);
        ar << object.GetName();
        // An object that is not a group stores -1, the same value Load starts from.
        ar << static_cast<LONG>(group != nullptr ? group->GetSelectedChild() : -1);
        ar << static_cast<BYTE>(object.ExposesChildren() ? 1 : 0);
    }
    CVectorObject* Load(CArchive& ar, CGroupObject* parent) override
    {
        CString name;
        LONG selected = -1;
        BYTE exposes = 0;
        // Same order and widths as in Store. The children are not part of these bytes; they follow
        // as records of their own.
        ar >> name >> selected >> exposes;
        CObjectGroup* group = new (std::nothrow) CObjectGroup(parent, 0);
        if (group == nullptr)
            throw VE_OUT_OF_MEMORY;
        group->SetExposing(m_nKind == VECTOR_KIND_EXPOSING_GROUP);
        group->SetExposesChildren(exposes != 0);
        group->SetName(name);
        group->SetSelectedChild(selected);
        return group;
    }

  private:
    int32_t m_nKind;
};

IVectorObjectArchiver* ArchiverOf(int32_t kind)
{
    // Installed archivers are looked up first, so one registered for a group kind replaces the
    // built-in form. A null result means an unknown kind, which WriteObject reports as a bad
    // parameter and LoadObject as a corrupted file.
    auto found = Archivers().find(kind);
    if (found != Archivers().end())
        return found->second;
    static CGroupArchiver plainGroups(VECTOR_KIND_GROUP);
    static CGroupArchiver exposingGroups(VECTOR_KIND_EXPOSING_GROUP);
    if (kind == VECTOR_KIND_GROUP)
        return &plainGroups;
    if (kind == VECTOR_KIND_EXPOSING_GROUP)
        return &exposingGroups;
    return nullptr;
}

const CGroupObject* AsGroup(const CVectorObject& object)
{
    return dynamic_cast<const CGroupObject*>(&object);
}

// Writes the object's record and then those of its children, depth first. A group holding A and B
// gives three records with child counts 2, 0 and 0, and raises *records by 3.
void WriteObject(const CVectorObject& object, own_file::FieldWriter& out, uint32_t* records)
{
    IVectorObjectArchiver* archiver = ArchiverOf(object.GetType());
    if (archiver == nullptr)
        throw VE_INVALID_PARAMETER;
    // The object is stored to a buffer first because its length has to stand in front of its
    // bytes.
    const std::vector<BYTE> bytes =
        own_file::StoreToBytes([&](CArchive& ar) { archiver->Store(object, ar); });
    const CGroupObject* group = AsGroup(object);
    const int32_t children = group != nullptr ? group->GetChildren().GetCount() : 0;
    out.I32(object.GetType());
    out.U32(static_cast<uint32_t>(children));
    out.U32(static_cast<uint32_t>(bytes.size()));
    out.Bytes(bytes.data(), bytes.size());
    ++*records;
    for (int32_t i = 0; i < children; ++i)
        WriteObject(*group->GetChildren().GetAt(i), out, records);
}

struct Record
{
    int32_t kind;
    uint32_t children;
    // Points into the caller's payload, which must stay alive until the objects are loaded.
    const BYTE* bytes;
    uint32_t length;
};

// The top-level objects are owned here until they are handed out.
struct TopLevel
{
    std::vector<CVectorObject*> objects;
    ~TopLevel()
    {
        for (CVectorObject* object : objects)
            delete object;
    }
};

CVectorObject* LoadObject(const Record& record, CGroupObject* parent)
{
    IVectorObjectArchiver* archiver = ArchiverOf(record.kind);
    if (archiver == nullptr)
        throw VE_FILE_CORRUPTED;
    // Owned here until the checks below pass, so each throw also deletes the object.
    std::unique_ptr<CVectorObject> object;
    own_file::LoadExactly(record.bytes, record.length,
                          [&](CArchive& ar) { object.reset(archiver->Load(ar, parent)); });
    if (object == nullptr)
        throw VE_OUT_OF_MEMORY;
    // The archiver may build something other than what the record announced, and the caller relies
    // on the kind when it places the object.
    if (object->GetType() != record.kind)
        throw VE_FILE_CORRUPTED;
    // The caller opens a group for every record with children, so such an object must really be
    // one.
    if (record.children > 0 && AsGroup(*object) == nullptr)
        throw VE_FILE_CORRUPTED;
    return object.release();
}

} // namespace

// A null archiver removes the entry. The previous one is returned rather than deleted, so the
// caller can put it back.
IVectorObjectArchiver* SetVectorObjectArchiver(int kind, IVectorObjectArchiver* archiver)
{
    auto& archivers = Archivers();
    auto found = archivers.find(kind);
    IVectorObjectArchiver* previous = found != archivers.end() ? found->second : nullptr;
    if (archiver != nullptr)
        archivers[kind] = archiver;
    else if (found != archivers.end())
        archivers.erase(found);
    return previous;
}

IFrameObjectStore* SetFrameObjectStore(IFrameObjectStore* store)
{
    IFrameObjectStore* previous = g_pStore;
    g_pStore = store;
    return previous;
}

namespace own_file {

void WriteFrameObjects(const CFrameSet& set, int frame, std::vector<BYTE>* payload)
{
    payload->clear();
    if (g_pStore == nullptr)
        return;
    const int count = g_pStore->GetFrameObjectCount(set, frame);
    if (count <= 0)
        return;
    std::vector<BYTE> records;
    FieldWriter out(&records);
    // Counts records, nested ones included, not top-level objects. It is known only after the
    // walk, hence the separate buffer and the head written last.
    uint32_t written = 0;
    for (int i = 0; i < count; ++i) {
        const CVectorObject* object = g_pStore->GetFrameObject(set, frame, i);
        if (object != nullptr)
            WriteObject(*object, out, &written);
    }
    FieldWriter head(payload);
    head.U32(written);
    head.Bytes(records.data(), records.size());
}

std::vector<CVectorObject*> ReadFrameObjects(const BYTE* data, size_t size)
{
    FieldReader in(data, size);
    const uint32_t count = in.U32();
    // Each record takes at least 12 bytes, so 100 bytes left allow at most 8 records. This stops a
    // damaged count from reserving a huge vector.
    if (count > in.Left() / kRecordHeaderBytes)
        throw VE_FILE_CORRUPTED;
    std::vector<Record> records;
    records.reserve(count);
    // Every group's children must be among the records that follow it.
    std::vector<uint32_t> open;
    for (uint32_t i = 0; i < count; ++i) {
        Record record;
        record.kind = in.I32();
        record.children = in.U32();
        record.length = in.U32();
        record.bytes = in.Take(record.length);
        // Each record uses up one child of the innermost open group. With counts 2, 0, 0 the list
        // goes from [2] to [1] to empty. A group is closed before its last child opens its own
        // count.
        if (!open.empty() && --open.back() == 0)
            open.pop_back();
        while (!open.empty() && open.back() == 0)
            open.pop_back();
        // The first of three records can have at most two children, since only two follow it.
        if (record.children > count - 1 - i)
            throw VE_FILE_CORRUPTED;
        if (record.children > 0)
            open.push_back(record.children);
        records.push_back(record);
    }
    in.End();
    // A group still open here lacks some of its children. The whole structure is checked before
    // the first object is created.
    if (!open.empty())
        throw VE_FILE_CORRUPTED;

    TopLevel top;
    CGroupStack stack;
    for (const Record& record : records) {
        // No open group means that the record is a top-level object.
        CGroupStackEntry* entry = stack.Top();
        std::unique_ptr<CVectorObject> object(
            LoadObject(record, entry != nullptr ? entry->m_pGroup : nullptr));
        const int32_t children = static_cast<int32_t>(record.children);
        CGroupObject* group =
            children > 0 ? static_cast<CGroupObject*>(const_cast<CGroupObject*>(AsGroup(*object)))
                         : nullptr;
        if (entry != nullptr) {
            // The stack opens plain groups itself; other group kinds are opened here.
            if (!stack.AddToCurrentGroup(object.get(), children))
                throw VE_OUT_OF_MEMORY;
            // Released only after the group has accepted the object; until then a throw deletes
            // it.
            CVectorObject* placed = object.release();
            if (group != nullptr && placed->GetType() != VECTOR_KIND_GROUP &&
                !stack.PushGroup(group, children))
                throw VE_OUT_OF_MEMORY;
        } else {
            // Handed to top before the group is pushed, so a failed push still leaves the object
            // with an owner.
            top.objects.push_back(object.release());
            if (group != nullptr && !stack.PushGroup(group, children))
                throw VE_OUT_OF_MEMORY;
        }
    }
    std::vector<CVectorObject*> result;
    // The swap empties top, so its destructor deletes nothing and the caller owns the objects.
    result.swap(top.objects);
    return result;
}

void DeliverFrameObjects(CFrameSet& set, std::vector<std::vector<CVectorObject*>>& frames)
{
    for (size_t f = 0; f < frames.size(); ++f) {
        for (CVectorObject*& object : frames[f]) {
            CVectorObject* handed = object;
            // Cleared before the hand-over, so the list never holds a pointer that the store has
            // taken or that is deleted below.
            object = nullptr;
            if (g_pStore == nullptr || !g_pStore->AddObject(set, static_cast<int>(f), handed, 1))
                delete handed;
        }
    }
}

void ForgetFrameObjects(CFrameSet& set)
{
    if (g_pStore != nullptr)
        g_pStore->RemoveObjects(set);
}

} // namespace own_file
