// The vector-object base and the group: properties, notifications and the object tree.

#include <model/vector_object.h>

#include <model/group_stack.h>
#include <model/layer.h>
#include <model/object_group.h>

#include <algorithm>
#include <new>

namespace {

// Keeps a tree of vector objects, in which leaves carry drawing properties and groups carry
// children. A setter stores its value and marks the object for redraw or new bounds; a group also
// hands most settings down to its children and reads most of them back from its last child.
// CreateChild builds the tree from kind records, using a read context that tracks open groups and
// the objects read so far. Leaf kinds come from two replaceable hooks shared by all trees, one to
// create and one to clone. A group deletes the children that name it as their parent.
VectorObjectFactory g_pfnFactory = nullptr;
VectorObjectCloner g_pfnCloner = nullptr;

// Edges that only touch do not meet: a right edge of 10 and a left edge of 10 give false.
bool Meets(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool IsEmptyRect(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Tracks the first rectangle through any, because starting from {0, 0, 0, 0} would pull the union
// to the origin: {10, 10, 20, 20} would come out as {0, 0, 20, 20}. Empty rectangles, including
// ones turned inside out by clipping, add nothing.
void Unite(RECT* into, const RECT& r, bool* any)
{
    if (IsEmptyRect(r))
        return;
    if (!*any) {
        *into = r;
        *any = true;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

CGroupObject* AsGroup(CVectorObject* object)
{
    return dynamic_cast<CGroupObject*>(object);
}

} // namespace

// Hands back the previous factory so that a caller can put it back later; null switches creation
// of the leaf kinds off.
VectorObjectFactory SetVectorObjectFactory(VectorObjectFactory factory)
{
    VectorObjectFactory previous = g_pfnFactory;
    g_pfnFactory = factory;
    return previous;
}

VectorObjectFactory GetVectorObjectFactory()
{
    return g_pfnFactory;
}

VectorObjectCloner SetVectorObjectCloner(VectorObjectCloner cloner)
{
    VectorObjectCloner previous = g_pfnCloner;
    g_pfnCloner = cloner;
    return previous;
}

// Copies a group here, child by child, and leaves every other kind to the cloner. The copy of a
// group is a CObjectGroup whatever class the source has; only the exposing flags, name, children
// and selected child are carried over. It is all or nothing: one leaf that cannot be copied makes
// the whole result null. The caller owns the returned object.
CVectorObject* CloneVectorObject(const CVectorObject& object, CGroupObject* parent)
{
    const auto* group = dynamic_cast<const CGroupObject*>(&object);
    if (group == nullptr)
        return g_pfnCloner != nullptr ? g_pfnCloner(object, parent) : nullptr;
    auto* copy = new (std::nothrow) CObjectGroup(parent, 0);
    if (copy == nullptr)
        return nullptr;
    copy->SetExposing(group->GetType() == VECTOR_KIND_EXPOSING_GROUP);
    copy->SetExposesChildren(group->ExposesChildren());
    copy->SetName(group->GetName());
    const CGroupChildArray& children = group->GetChildren();
    for (int32_t i = 0; i < children.GetCount(); ++i) {
        const CVectorObject* child = children.GetAt(i);
        if (child == nullptr)
            continue;
        CVectorObject* childCopy = CloneVectorObject(*child, copy);
        if (childCopy == nullptr || copy->AddChild(childCopy, true) != VE_SUCCESS) {
            // A child that was not added is not in the list yet, so it needs its own delete.
            // Deleting copy then takes the children already added, since AddChild made it their
            // parent.
            delete childCopy;
            delete copy;
            return nullptr;
        }
    }
    // The selection is an index into the children, so it is set after they are in place.
    copy->SetSelectedChild(group->GetSelectedChild());
    return copy;
}

CVectorReadContext::CVectorReadContext() : m_pGroups(new CGroupStack) {}

CVectorReadContext::~CVectorReadContext()
{
    delete m_pGroups;
}

bool CVectorReadContext::HasOpenGroups() const
{
    return !m_pGroups->IsEmpty();
}

// On false the object still belongs to the caller; CreateChild deletes it in that case.
bool CVectorReadContext::RegisterLinkedObject(CVectorObject* object, int32_t children)
{
    return m_pGroups->AddToCurrentGroup(object, children);
}

// Link numbers start at 1: number 1 is m_read[0]. Zero, negative numbers and numbers beyond what
// has been read give null.
CVectorObject* CVectorReadContext::GetLinked(int32_t number) const
{
    if (number < 1 || size_t(number) > m_read.size())
        return nullptr;
    return m_read[size_t(number) - 1];
}

CVectorObject::CVectorObject(CGroupObject* parent) : m_pParent(parent) {}

CVectorObject::~CVectorObject()
{
    delete m_pPicture;
}

// Marks this object alone; the parent is not told from here.
void CVectorObject::NotifyChange(bool changed)
{
    if (!changed)
        return;
    m_bNeedsRender = 1;
    m_bBoundsStale = 1;
}

void CVectorObject::NotifyRedraw(bool redraw)
{
    if (redraw)
        ++m_nRedraws;
}

// Reading resets the count, so a redraw is reported once.
int32_t CVectorObject::TakeRedrawCount()
{
    const int32_t count = m_nRedraws;
    m_nRedraws = 0;
    return count;
}

void CVectorObject::Changed()
{
    NotifyChange(true);
    NotifyRedraw(true);
}

// The base has nothing to work out its bounds from, so it returns the stored rectangle even when
// recompute is set. Groups override this.
void CVectorObject::GetBounds(RECT* out, bool recompute)
{
    if (out == nullptr)
        return;
    *out = m_rcBounds;
    m_bBoundsStale = 0;
}

// Grows the bounds by a pixel and then clips them: {10, 10, 20, 20} within {0, 0, 15, 15} gives
// {9, 9, 15, 15}. An object wholly outside within can end with right below left, which IsEmptyRect
// treats as empty.
void CVectorObject::GetRepaintRect(RECT* out, const RECT* within)
{
    if (out == nullptr)
        return;
    GetBounds(out, false);
    if (IsEmptyRect(*out))
        return;
    // A pixel around for the smooth edges.
    out->left -= 1;
    out->top -= 1;
    out->right += 1;
    out->bottom += 1;
    if (within != nullptr) {
        out->left = std::max(out->left, within->left);
        out->top = std::max(out->top, within->top);
        out->right = std::min(out->right, within->right);
        out->bottom = std::min(out->bottom, within->bottom);
    }
}

// A nonzero second forces the bounds to be worked out again. The return value is out itself, so
// null in gives null back.
RECT* CVectorObject::GetExtent(RECT* out, int first, int second)
{
    if (out != nullptr)
        GetBounds(out, second != 0);
    return out;
}

// The right and bottom edges are outside: with bounds {0, 0, 10, 10}, x = 9 hits and x = 10 does
// not. On a miss, hit is set to null.
bool CVectorObject::ContainsPoint(int x, int y, CVectorObject** hit)
{
    RECT bounds;
    GetBounds(&bounds, false);
    const bool inside =
        x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
    if (hit != nullptr)
        *hit = inside ? this : nullptr;
    return inside;
}

int CVectorObject::HitTestPart(POINT point)
{
    return ContainsPoint(point.x, point.y, nullptr) ? 1 : 0;
}

// Paints nothing itself. The 0 tells a group to go on with its next child, as any other answer
// stops the group's loop.
int CVectorObject::Draw(const CVectorDrawTarget* target, bool flag)
{
    m_bNeedsRender = 0;
    return 0;
}

void CVectorObject::SetVisible(BYTE value)
{
    m_bVisible = value;
    Changed();
}

void CVectorObject::SetFilled(BYTE value)
{
    m_bFilled = value;
    Changed();
}

void CVectorObject::SetStroked(BYTE value)
{
    m_bStroked = value;
    Changed();
}

// The mark is reported to the parent and not to the object itself, so an object without a parent
// changes silently.
void CVectorObject::SetMarked(BYTE value)
{
    m_bMarked = value;
    if (m_pParent != nullptr) {
        m_pParent->NotifyRedraw(true);
        m_pParent->NotifyChange(true);
    }
}

// Colours and opacities only count a redraw; the render and bounds marks stay as they are, unlike
// with the setters that call Changed.
void CVectorObject::SetFillColour(COLORREF value)
{
    m_crFill = value;
    NotifyRedraw(true);
}

void CVectorObject::SetStrokeColour(COLORREF value)
{
    m_crStroke = value;
    NotifyRedraw(true);
}

void CVectorObject::SetFillOpacity(int32_t value)
{
    m_nFillOpacity = value;
    NotifyRedraw(true);
}

void CVectorObject::SetStrokeOpacity(int32_t value)
{
    m_nStrokeOpacity = value;
    NotifyRedraw(true);
}

void CVectorObject::SetLineWidth(uint16_t value)
{
    m_nLineWidth = value;
    Changed();
}

void CVectorObject::SetAntialiased(BYTE value)
{
    m_bAntialiased = value;
    Changed();
}

void CVectorObject::SetOrder(int32_t value)
{
    m_nOrder = value;
    Changed();
}

void CVectorObject::SetOffset(int32_t x, int32_t y)
{
    m_offset = {x, y};
    Changed();
}

ScalePair CVectorObject::GetScale(int pair) const
{
    return pair == 0 || pair == 1 ? m_scales[pair] : ScalePair();
}

void CVectorObject::SetScale(int pair, double x, double y)
{
    if (pair != 0 && pair != 1)
        return;
    ScalePair& scale = m_scales[pair];
    // A factor of 0 leaves its axis as it was.
    if (x != 0.0)
        scale.x = x;
    if (y != 0.0)
        scale.y = y;
    // The flag follows from the factors left after the update. From (1, 1), SetScale(0, 2.0, 0.0)
    // gives (2, 1) and sets it; SetScale(0, 1.0, 0.0) then clears it.
    scale.isScaled = scale.x != 1.0 || scale.y != 1.0;
    Changed();
}

// Overrides the flag without touching the factors; the next SetScale works it out afresh.
void CVectorObject::SetScaled(int pair, BYTE isScaled)
{
    if (pair != 0 && pair != 1)
        return;
    m_scales[pair].isScaled = isScaled;
    Changed();
}

ModeProperty CVectorObject::GetMode(int index) const
{
    return index >= 0 && index < kModeCount ? m_modes[index] : ModeProperty();
}

void CVectorObject::SetMode(int index, int32_t mode, double first, double second)
{
    if (index < 0 || index >= kModeCount)
        return;
    ModeProperty& property = m_modes[index];
    property.mode = mode;
    // Mode 0 ignores the values passed in and clears the stored ones. Only the stretch mode also
    // has its factor reset to 1.
    if (mode == 0) {
        property.first = 0.0;
        property.second = 0.0;
        if (index == kModeStretch)
            property.factor = 1.0;
    } else {
        property.first = first;
        property.second = second;
    }
    Changed();
}

void CVectorObject::SetLineStyle(const CLineStyle& style)
{
    m_lineStyle = style;
    // A single entry does not make a line dashed; it takes at least two.
    m_bDashed = style.dashes.size() > 1 ? 1 : 0;
    Changed();
}

void CVectorObject::SetLabel(const CString& label)
{
    m_properties.label = label;
}

// A plain object takes no children, so the caller keeps the child. Groups override this.
int CVectorObject::AddChild(CVectorObject* child, bool setParent)
{
    return VE_INVALID_PARAMETER;
}

int CVectorObject::AttachChild(CVectorObject* child, LPARAM first, LPARAM second)
{
    return AddChild(child, true);
}

// Takes ownership of the picture. Setting the same one again has to return early, or it would be
// deleted and then kept as a dangling pointer.
void CVectorObject::SetPicture(CImageObject* picture)
{
    if (picture == m_pPicture)
        return;
    delete m_pPicture;
    m_pPicture = picture;
}

void CVectorObject::AddPictureBytes(CMemoryUseRecord* record) const
{
    if (m_pPicture == nullptr)
        return;
    uint64_t imageBytes = 0;
    uint64_t maskBytes = 0;
    m_pPicture->AddHandleSizes(&imageBytes, &maskBytes);
    record->m_nHandleBytes += imageBytes;
    record->m_nPictureHandleBytes += maskBytes;
}

// Clears the record first, so the total covers this object alone and earlier sums in the record
// are lost.
uint64_t CVectorObject::AddMemoryUse(CMemoryUseRecord* record) const
{
    record->Reset();
    record->m_nObjectBytes += sizeof(CVectorObject);
    AddPictureBytes(record);
    return record->GetTotal();
}

CGroupObject::CGroupObject(CGroupObject* parent)
    : CVectorObject(parent), m_children(kGroupChildLimit, kGroupChildCapacity, kGroupChildGrowth)
{
    m_nKind = VECTOR_KIND_GROUP;
}

CGroupObject::~CGroupObject()
{
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CVectorObject* child = m_children.GetAt(i);
        // Children added without setParent, and still naming another parent or none, are left to
        // their owner. They must still be alive at this point, as their parent is read here.
        if (child != nullptr && child->GetParent() == this)
            delete child;
    }
    m_children.DetachAll();
}

// Finds the last slot that is filled, skipping empty ones. Most group getters answer with this
// child's value.
CVectorObject* CGroupObject::LastChild() const
{
    for (int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        if (CVectorObject* child = m_children.GetAt(i))
            return child;
    }
    return nullptr;
}

// The group takes the child over only when setParent makes it the parent. On any failure the child
// is not in the list and remains the caller's to delete. The change is marked even when the child
// is refused.
int CGroupObject::AddChild(CVectorObject* child, bool setParent)
{
    Changed();
    if (child == nullptr || child == this)
        return VE_INVALID_PARAMETER;
    if (m_children.Append(child) != VE_SUCCESS)
        return VE_OUT_OF_MEMORY;
    if (setParent)
        child->SetParent(this);
    return VE_SUCCESS;
}

int CGroupObject::InsertChild(int32_t index, CVectorObject* child, bool setParent)
{
    Changed();
    if (index < 0 || child == nullptr || child == this)
        return VE_INVALID_PARAMETER;
    // An index past the end appends: index 9 with three children inserts at 3. A negative one is
    // refused.
    const VeloqErrorCode result =
        m_children.InsertAt(std::min(index, m_children.GetCount()), child);
    if (result != VE_SUCCESS)
        return result;
    if (setParent)
        child->SetParent(this);
    return VE_SUCCESS;
}

// Works on an existing slot only. With keepOld set, an occupied slot is refused and stays
// untouched, so only empty slots can be filled; without it, the old child is deleted. A null child
// leaves the slot empty.
int CGroupObject::ReplaceChild(int32_t index, CVectorObject* child, bool keepOld, bool setParent)
{
    Changed();
    if (index < 0 || index >= m_children.GetCount() || child == this)
        return VE_INVALID_PARAMETER;
    CVectorObject* old = m_children.GetAt(index);
    if (old != nullptr && !keepOld) {
        delete old;
        m_children.SetAt(index, nullptr);
        old = nullptr;
    }
    if (old != nullptr)
        return VE_INVALID_PARAMETER;
    m_children.SetAt(index, child);
    if (child != nullptr && setParent)
        child->SetParent(this);
    return VE_SUCCESS;
}

int CGroupObject::RemoveChild(int32_t index)
{
    Changed();
    return m_children.DeleteRange(index, 1);
}

int CGroupObject::ClearChildRange(int32_t start, int32_t n)
{
    Changed();
    return m_children.ClearRange(start, n);
}

void CGroupObject::RemoveAllChildren()
{
    Changed();
    m_children.DeleteAll();
}

// Looks at direct children only and gives the first match, or -1 for null or an object that is not
// there.
int32_t CGroupObject::IndexOfChild(const CVectorObject* child) const
{
    if (child == nullptr)
        return -1;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        if (m_children.GetAt(i) == child)
            return i;
    }
    return -1;
}

int CGroupObject::RemoveChildrenOutside(const RECT& rect)
{
    for (int32_t i = 0; i < m_children.GetCount();) {
        CVectorObject* child = m_children.GetAt(i);
        if (child == nullptr) {
            ++i;
            continue;
        }
        RECT extent = {0, 0, 0, 0};
        child->GetExtent(&extent, 0, 1);
        if (!Meets(extent, rect) && !TestRect(rect)) {
            child->SetParent(nullptr);
            delete child;
            // The index stays put after a removal, because the next child moves into this slot;
            // stepping on would pass over it.
            m_children.RemoveAt(i);
            continue;
        }
        ++i;
    }
    Changed();
    return VE_SUCCESS;
}

int32_t CGroupObject::CountObjects(bool countGroups) const
{
    int32_t count = 0;
    ForEachChild([&](CVectorObject* child) {
        // Nested groups are always counted below the first level; countGroups decides only about
        // the direct ones. A leaf beside a group of two leaves gives 4 with it set and 3 without.
        if (const CGroupObject* group = AsGroup(child))
            count += group->CountObjects(true) + (countGroups ? 1 : 0);
        else
            ++count;
    });
    return count;
}

// Numbers the tree depth first, each group ahead of its children: for A, G(B, C), D the numbers
// are A 0, G 1, B 2, C 3, D 4. The counter is shared by the whole recursion, so the outermost
// caller has to start it, and level, at 0. Returns how many objects were visited, and leaves
// object null when n is past the end.
int32_t CGroupObject::FindObjectByIndex(CVectorObject** object, int32_t n, int32_t* level,
                                        int32_t* counter)
{
    if (object == nullptr || level == nullptr || counter == nullptr)
        return 0;
    *object = nullptr;
    int32_t visited = 0;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CVectorObject* child = m_children.GetAt(i);
        if (child == nullptr)
            continue;
        ++visited;
        if ((*counter)++ == n) {
            *object = child;
            return visited;
        }
        if (CGroupObject* group = AsGroup(child)) {
            ++*level;
            // The search also writes to the tree: every group it enters has its depth stored, so
            // it is not a pure lookup.
            group->m_nLevel = *level;
            visited += group->FindObjectByIndex(object, n, level, counter);
            if (*object != nullptr)
                return visited;
            // Undone only when nothing was found inside, so on success level holds the depth of
            // the object found.
            --*level;
        }
    }
    return visited;
}

// Builds one object from its record and puts it either in this group or, while a group is still
// being filled, on the context's group stack. Any failure deletes the new object and returns a
// nonzero code. Without a context no links are set and no groups are opened.
int CGroupObject::CreateChild(const CVectorKindRecord* record, CVectorReadContext* context)
{
    if (record == nullptr)
        return VE_INVALID_PARAMETER;
    CVectorObject* object = nullptr;
    // These kinds need the factory; with none installed, or when it returns null, the call ends in
    // VE_OUT_OF_MEMORY below.
    if (record->kind >= kCreatePathShape && record->kind <= kCreatePicture) {
        if (g_pfnFactory != nullptr)
            object = g_pfnFactory(record->kind, this);
    } else if (record->kind == kCreateRecordGroup) {
        object = new (std::nothrow) CRecordGroup(this, 0);
    }
    if (object == nullptr)
        return VE_OUT_OF_MEMORY;
    CGroupObject* group = AsGroup(object);
    int answer = 0;
    if (group == nullptr)
        answer = object->InitFromKind(record, context != nullptr ? 1 : 0);
    // A link to an object not read yet stays unset.
    if (record->linkNumber > 0 && context != nullptr)
        object->SetLinkedObject(context->GetLinked(record->linkNumber));
    if (answer != 0) {
        delete object;
        return answer;
    }
    if (context != nullptr && context->HasOpenGroups()) {
        // The object was created with this group as its parent, but it is going to the open group,
        // so that tie is cut before the stack takes it.
        object->SetParent(nullptr);
        if (!context->RegisterLinkedObject(object, record->childCount)) {
            delete object;
            return VE_OUT_OF_MEMORY;
        }
    } else {
        if (group != nullptr) {
            // The record's own label wins; otherwise a numbered group is labelled from its name,
            // so a name of "Group" and number 3 give "Group 3".
            if (!record->label.IsEmpty()) {
                group->SetLabel(record->label);
            } else if (record->number > 0) {
                CString label;
                label.Format("%s %d", static_cast<const char*>(group->GetName()), record->number);
                group->SetLabel(label);
            }
        }
        const int added = AddChild(object, true);
        if (added != 0) {
            delete object;
            return added;
        }
        // Opens the group for the children its record announces, so that the objects read next go
        // to the stack and not straight into this group.
        if (group != nullptr && context != nullptr && record->childCount > 0)
            context->GetGroups().PushGroup(group, record->childCount);
    }
    // Noted only after it has found its place, so a failed object is never linked to, and a record
    // can link only to objects read before it.
    if (context != nullptr)
        context->NoteRead(object);
    return VE_SUCCESS;
}

CVectorObject* CGroupObject::FindObjectByLink(const CVectorObject* linked)
{
    if (linked == nullptr)
        return nullptr;
    if (linked == this)
        return this;
    // The total includes nested groups because FindObjectByIndex numbers them too. Each number
    // starts a new walk from the top, so the cost grows with the square of the tree's size.
    const int32_t total = CountObjects(true);
    for (int32_t n = 0; n < total; ++n) {
        CVectorObject* object = nullptr;
        int32_t level = 0;
        int32_t counter = 0;
        FindObjectByIndex(&object, n, &level, &counter);
        if (object == linked)
            return object;
    }
    return nullptr;
}

// Uses the numbering of FindObjectByIndex. The record is reset first, so a number past the end
// leaves it at its defaults.
void CGroupObject::DescribeObject(int32_t n, CVectorKindRecord* record)
{
    if (record == nullptr)
        return;
    *record = CVectorKindRecord();
    CVectorObject* object = nullptr;
    int32_t level = 0;
    int32_t counter = 0;
    FindObjectByIndex(&object, n, &level, &counter);
    if (object == nullptr)
        return;
    if (CGroupObject* group = AsGroup(object)) {
        record->kind = kCreateRecordGroup;
        record->childCount = group->GetChildren().GetCount();
    } else {
        record->kind = object->GetType();
    }
    record->label = object->GetName();
}

void CGroupObject::GetBounds(RECT* out, bool recompute)
{
    if (out == nullptr)
        return;
    // The stored union is reused until it goes stale or the caller asks for new bounds, and that
    // request is passed on to the children. With {0, 0, 10, 10} and {20, 5, 30, 15} the result is
    // {0, 0, 30, 15}; a group without children gets an empty rectangle.
    if (NeedsBoundsUpdate() || recompute) {
        RECT united = {0, 0, 0, 0};
        bool any = false;
        ForEachChild([&](CVectorObject* child) {
            RECT r;
            child->GetBounds(&r, recompute);
            Unite(&united, r, &any);
        });
        m_rcBounds = united;
        m_bBoundsStale = 0;
    }
    *out = m_rcBounds;
}

// Joins what the children report, each already widened and clipped, so no second pixel is added
// here. Children clipped away entirely drop out in Unite.
void CGroupObject::GetRepaintRect(RECT* out, const RECT* within)
{
    if (out == nullptr)
        return;
    RECT united = {0, 0, 0, 0};
    bool any = false;
    ForEachChild([&](CVectorObject* child) {
        RECT r;
        child->GetRepaintRect(&r, within);
        Unite(&united, r, &any);
    });
    *out = united;
}

bool CGroupObject::ContainsPoint(int x, int y, CVectorObject** hit)
{
    // Goes from last to first because Draw paints in list order, which puts the last child on top.
    for (int32_t i = m_children.GetCount() - 1; i >= 0; --i) {
        CVectorObject* child = m_children.GetAt(i);
        // Passing null down means hit receives the direct child, even when the point lies on an
        // object deeper inside it.
        if (child != nullptr && child->ContainsPoint(x, y, nullptr)) {
            if (hit != nullptr)
                *hit = child;
            return true;
        }
    }
    if (hit != nullptr)
        *hit = nullptr;
    return false;
}

// Asks the children from the first on and stops at the first nonzero answer.
int CGroupObject::HitTestPart(POINT point)
{
    int answer = 0;
    for (int32_t i = 0; i < m_children.GetCount() && answer == 0; ++i) {
        if (CVectorObject* child = m_children.GetAt(i))
            answer = child->HitTestPart(point);
    }
    return answer;
}

int CGroupObject::Draw(const CVectorDrawTarget* target, bool flag)
{
    // A skipped group keeps its render mark, since it has not been drawn.
    if (flag && !ExposesChildren() && GetType() == VECTOR_KIND_EXPOSING_GROUP)
        return 0;
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CVectorObject* child = m_children.GetAt(i);
        if (child == nullptr)
            continue;
        // Stops at the first child that fails, leaving m_bNeedsRender set on the group so that it
        // still counts as not rendered.
        if (const int answer = child->Draw(target, flag))
            return answer;
    }
    m_bNeedsRender = 0;
    return 0;
}

// Visits this group, then its children in order, and stops at the first nonzero answer. With flag
// set, an exposing group that is closed, and children that do not expose theirs, are passed over.
int CGroupObject::VisitLinked(LPARAM value, bool flag)
{
    if (flag && !ExposesChildren() && GetType() == VECTOR_KIND_EXPOSING_GROUP)
        return 0;
    CVectorObject::VisitLinked(value, flag);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        CVectorObject* child = m_children.GetAt(i);
        if (child == nullptr || (flag && !child->ExposesChildren()))
            continue;
        int answer;
        if (CVectorObject* linked = child->GetLinkedObject()) {
            answer = child->VisitLinked(value, false);
            const int linkedAnswer = linked->VisitLinked(value, false);
            // Both ends of a link are visited with flag off, but the linked object's answer
            // replaces the child's only when it lies outside this group's tree or, with flag set,
            // does not expose its children.
            if (FindObjectByLink(linked) == nullptr || (flag && !linked->ExposesChildren()))
                answer = linkedAnswer;
        } else {
            answer = child->VisitLinked(value, flag);
        }
        if (answer != 0)
            return answer;
    }
    return 0;
}

// True only if every child agrees, and so also true for a group without children.
bool CGroupObject::IsAntialiased() const
{
    bool all = true;
    ForEachChild([&](CVectorObject* child) { all = all && child->IsAntialiased(); });
    return all;
}

bool CGroupObject::IsOutlineMode() const
{
    bool all = true;
    ForEachChild([&](CVectorObject* child) { all = all && child->IsOutlineMode(); });
    return all;
}

// The getter answers from the last child, not from the value the group has stored. The setter
// stores the value and passes it to each child, and nested groups pass it on in turn, so it
// reaches the whole subtree. Children added later do not pick it up.
#define KINEMO_GROUP_PROPERTY(Type, Getter, Setter, Neutral)                                       \
    Type CGroupObject::Getter() const                                                              \
    {                                                                                              \
        const CVectorObject* last = LastChild();                                                   \
        return last != nullptr ? last->Getter() : Neutral;                                         \
    }                                                                                              \
    void CGroupObject::Setter(Type value)                                                          \
    {                                                                                              \
        CVectorObject::Setter(value);                                                              \
        ForEachChild([&](CVectorObject* child) { child->Setter(value); });                         \
    }

// The last argument is the answer of a group without children: it reports 0 for visible even after
// SetVisible(1).
KINEMO_GROUP_PROPERTY(BYTE, GetVisible, SetVisible, 0)
KINEMO_GROUP_PROPERTY(BYTE, GetFilled, SetFilled, 0)
KINEMO_GROUP_PROPERTY(BYTE, GetStroked, SetStroked, 0)
KINEMO_GROUP_PROPERTY(COLORREF, GetFillColour, SetFillColour, 0)
KINEMO_GROUP_PROPERTY(COLORREF, GetStrokeColour, SetStrokeColour, 0)
KINEMO_GROUP_PROPERTY(int32_t, GetFillOpacity, SetFillOpacity, 0)
KINEMO_GROUP_PROPERTY(int32_t, GetStrokeOpacity, SetStrokeOpacity, 0)
KINEMO_GROUP_PROPERTY(uint16_t, GetLineWidth, SetLineWidth, 0)
KINEMO_GROUP_PROPERTY(int32_t, GetOrder, SetOrder, 0)
#undef KINEMO_GROUP_PROPERTY

void CGroupObject::SetAntialiased(BYTE value)
{
    // Read back through IsAntialiased, which asks all children and not just the last, so it is
    // written outside the macro.
    CVectorObject::SetAntialiased(value);
    ForEachChild([&](CVectorObject* child) { child->SetAntialiased(value); });
}

POINT CGroupObject::GetOffset() const
{
    const CVectorObject* last = LastChild();
    return last != nullptr ? last->GetOffset() : POINT{0, 0};
}

void CGroupObject::SetOffset(int32_t x, int32_t y)
{
    CVectorObject::SetOffset(x, y);
    ForEachChild([&](CVectorObject* child) { child->SetOffset(x, y); });
}

// A group without children reports factors of 0, not 1. Passed on to SetScale, those zeros leave
// the factors as they are.
ScalePair CGroupObject::GetScale(int pair) const
{
    const CVectorObject* last = LastChild();
    return last != nullptr ? last->GetScale(pair) : ScalePair{0.0, 0.0, 0};
}

void CGroupObject::SetScale(int pair, double x, double y)
{
    CVectorObject::SetScale(pair, x, y);
    // A factor of 0 keeps each child's own value: SetScale(0, 2.0, 0.0) gives all children the
    // same x and leaves their y factors different.
    ForEachChild([&](CVectorObject* child) { child->SetScale(pair, x, y); });
}

void CGroupObject::SetScaled(int pair, BYTE isScaled)
{
    CVectorObject::SetScaled(pair, isScaled);
    ForEachChild([&](CVectorObject* child) { child->SetScaled(pair, isScaled); });
}

// Without children the result is all zeros, the stretch factor included, whereas SetMode resets
// that factor to 1.
ModeProperty CGroupObject::GetMode(int index) const
{
    const CVectorObject* last = LastChild();
    return last != nullptr ? last->GetMode(index) : ModeProperty{0, 0.0, 0.0, 0.0};
}

void CGroupObject::SetMode(int index, int32_t mode, double first, double second)
{
    CVectorObject::SetMode(index, mode, first, second);
    ForEachChild([&](CVectorObject* child) { child->SetMode(index, mode, first, second); });
}

CLineStyle CGroupObject::GetLineStyle() const
{
    const CVectorObject* last = LastChild();
    return last != nullptr ? last->GetLineStyle() : CLineStyle();
}

void CGroupObject::SetLineStyle(const CLineStyle& style)
{
    CVectorObject::SetLineStyle(style);
    ForEachChild([&](CVectorObject* child) { child->SetLineStyle(style); });
}

BYTE CGroupObject::IsDashed() const
{
    const CVectorObject* last = LastChild();
    return last != nullptr ? last->IsDashed() : 0;
}

CVectorProperties CGroupObject::GetProperties() const
{
    const CVectorObject* last = LastChild();
    return last != nullptr ? last->GetProperties() : CVectorProperties();
}

// Gives the last child's label, not the one SetLabel stored on the group.
CString CGroupObject::GetLabel() const
{
    const CVectorObject* last = LastChild();
    return last != nullptr ? last->GetLabel() : CString();
}

void CGroupObject::SetLabel(const CString& label)
{
    CVectorObject::SetLabel(label);
    // A plain group keeps the label to itself; the other group kinds also write it to all their
    // children, replacing the labels they had.
    if (GetType() == VECTOR_KIND_GROUP)
        return;
    ForEachChild([&](CVectorObject* child) { child->SetLabel(label); });
}
