#pragma once
// The vector objects that lie on a frame: the polymorphic base with its properties behind
// virtual getters and setters, its notifications, bounds, hit tests and drawing, and the group
// that owns an ordered list of children, forwards every change to them and answers questions
// through its last child. The shape kinds live in the drawing room and reach CreateChild
// through the factory it installs (SetVectorObjectFactory).

#include <model/line_style.h>
#include <model/memory_use.h>
#include <model/ptr_grow_array.h>

#include <afxstr.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <vector>

class CGroupObject;
class CGroupStack;
class CImageObject;
class CVectorObject;

// The codes GetType answers.
enum EVectorObjectKind : int32_t
{
    VECTOR_KIND_NONE = 0,
    VECTOR_KIND_GROUP = 2,
    // A group whose children take part one by one only while it exposes them.
    VECTOR_KIND_EXPOSING_GROUP = 6,
    VECTOR_KIND_TEXT = 8,
    VECTOR_KIND_MASK_BRUSH = 9,
};
using EVectorObjectType = EVectorObjectKind;

// The kinds CreateChild makes.
enum EVectorCreationKind : int32_t
{
    kCreatePathShape = 1,
    kCreateRectangle = 2,
    kCreateEllipse = 3,
    kCreatePicture = 4,
    kCreateRecordGroup = 5,
};

// What a new object is made from: its kind, the 1-based number of the object it is linked to
// (0 none), the children that follow a group, its label and its number.
struct CVectorKindRecord
{
    int32_t kind = 0;
    int32_t linkNumber = 0;
    int32_t childCount = 0;
    int32_t number = 0;
    CString label;
};

// The objects read so far in one read: the open groups and every object in read order, so
// that a link number finds its object. It lives for the read alone.
class CVectorReadContext
{
  public:
    CVectorReadContext();
    ~CVectorReadContext();
    CVectorReadContext(const CVectorReadContext&) = delete;
    CVectorReadContext& operator=(const CVectorReadContext&) = delete;

    CGroupStack& GetGroups() { return *m_pGroups; }
    bool HasOpenGroups() const;
    // Places the object in the innermost open group (opening a group object with its
    // children); false, nothing changed, when none is open or the group is full.
    bool RegisterLinkedObject(CVectorObject* object, int32_t children);
    // Notes the object under the next link number.
    void NoteRead(CVectorObject* object) { m_read.push_back(object); }
    // The object under a 1-based link number; null for one not read yet.
    CVectorObject* GetLinked(int32_t number) const;

  private:
    CGroupStack* m_pGroups;
    std::vector<CVectorObject*> m_read;
};

// Where Draw lays an object: 24-bit rows (blue, green, red) and 8-bit mask rows, top row
// first, of a width x height area whose top-left pixel is the frame's origin pixel.
struct CVectorDrawTarget
{
    BYTE* image = nullptr;
    int32_t imageStride = 0;
    BYTE* mask = nullptr;
    int32_t maskStride = 0;
    int32_t width = 0;
    int32_t height = 0;
    POINT origin = {0, 0};
};

// The label and the further settings an object keeps; a group's getter answers a default one.
class CVectorProperties
{
  public:
    CVectorProperties() = default;
    CVectorProperties(const CVectorProperties&) = default;
    CVectorProperties& operator=(const CVectorProperties&) = default;
    virtual ~CVectorProperties() = default;

    CString label;
    CString texts[3];
    std::vector<int32_t> values;
};

// A scale factor per axis; isScaled is recomputed with each change.
struct ScalePair
{
    double x = 1.0;
    double y = 1.0;
    BYTE isScaled = 0;
};

// The four transformation modes and their two parameters each.
enum EVectorMode : int32_t
{
    kModeRotation = 0, // mode 1: turned by first degrees about the centre
    kModeSkew = 1,     // mode 1: slanted by first and second degrees
    kModeStretch = 2,  // mode 1: first and second multiply the size, times the factor
    kModeShadow = 3,   // mode 1: a shadow offset by first, second pixels
    kModeCount = 4,
};

struct ModeProperty
{
    int32_t mode = 0;
    double first = 0.0;
    double second = 0.0;
    double factor = 1.0;
};

// Makes the object of a creation kind 1..4 with the group as its parent (null when the kind is
// not one it knows or memory is short).
using VectorObjectFactory = CVectorObject* (*)(int32_t kind, CGroupObject* parent);
// Installs the factory (null removes it); answers the one before.
VectorObjectFactory SetVectorObjectFactory(VectorObjectFactory factory);
VectorObjectFactory GetVectorObjectFactory();

// Copies an object of a kind the model does not make itself (installed with the factory); null
// when it cannot.
using VectorObjectCloner = CVectorObject* (*)(const CVectorObject& object, CGroupObject* parent);
VectorObjectCloner SetVectorObjectCloner(VectorObjectCloner cloner);
// A deep copy under the parent: groups by the model (kind, exposing flag, name, selected child,
// then each child), every other kind through the cloner. Null when any part cannot be copied:
// a copy missing objects would lose them silently.
CVectorObject* CloneVectorObject(const CVectorObject& object, CGroupObject* parent);

class CVectorObject
{
  public:
    // parent: the group that contains the object, null at the top level.
    explicit CVectorObject(CGroupObject* parent);
    virtual ~CVectorObject();
    CVectorObject(const CVectorObject&) = delete;
    CVectorObject& operator=(const CVectorObject&) = delete;

    // The slots, in their order.
    virtual void OnValueChanged(int value) {}
    // Content changed: the rendering and the bounds are out of date; the parent hears of it.
    virtual void NotifyChange(bool changed);
    // The object must be drawn again; counted for the owner, passed to the parent.
    virtual void NotifyRedraw(bool redraw);
    virtual void GetBounds(RECT* out, bool recompute);
    virtual void GetRepaintRect(RECT* out, const RECT* within);
    virtual RECT* GetExtent(RECT* out, int first, int second);
    virtual bool NeedsRender() const { return m_bNeedsRender != 0; }
    virtual CVectorObject* GetLinkedObject() const { return m_pLinked; }
    virtual bool ContainsPoint(int x, int y, CVectorObject** hit);
    virtual bool TestRect(const RECT& rect) { return false; }
    virtual int HitTestPart(POINT point);
    // 0, or a code that stops the caller's loop.
    virtual int Draw(const CVectorDrawTarget* target, bool flag);
    virtual int VisitLinked(LPARAM value, bool flag) { return 0; }
    virtual bool IsAntialiased() const { return m_bAntialiased != 0; }

    // Byte flags: visible, filled, stroked.
    virtual BYTE GetVisible() const { return m_bVisible; }
    virtual void SetVisible(BYTE value);
    virtual BYTE GetFilled() const { return m_bFilled; }
    virtual void SetFilled(BYTE value);
    virtual BYTE GetStroked() const { return m_bStroked; }
    virtual void SetStroked(BYTE value);
    // Marked in its parent: the parent redraws, then changes.
    virtual BYTE GetMarked() const { return m_bMarked; }
    virtual void SetMarked(BYTE value);
    // Look properties (redraw only): colours 0x00BBGGRR, opacities 0..255.
    virtual COLORREF GetFillColour() const { return m_crFill; }
    virtual void SetFillColour(COLORREF value);
    virtual COLORREF GetStrokeColour() const { return m_crStroke; }
    virtual void SetStrokeColour(COLORREF value);
    virtual int32_t GetFillOpacity() const { return m_nFillOpacity; }
    virtual void SetFillOpacity(int32_t value);
    virtual int32_t GetStrokeOpacity() const { return m_nStrokeOpacity; }
    virtual void SetStrokeOpacity(int32_t value);
    // The line width in hundredths of a pixel.
    virtual uint16_t GetLineWidth() const { return m_nLineWidth; }
    virtual void SetLineWidth(uint16_t value);
    virtual void SetAntialiased(BYTE value);
    // The drawing order within the parent, kept for the owner.
    virtual int32_t GetOrder() const { return m_nOrder; }
    virtual void SetOrder(int32_t value);
    // Moves the object by whole pixels.
    virtual POINT GetOffset() const { return m_offset; }
    virtual void SetOffset(int32_t x, int32_t y);
    // Pair 0: the object's size; pair 1: the stroke's own (round caps and joins turn
    // elliptical). A factor of 0 leaves the axis as it was.
    virtual ScalePair GetScale(int pair) const;
    virtual void SetScale(int pair, double x, double y);
    virtual void SetScaled(int pair, BYTE isScaled);
    virtual ModeProperty GetMode(int index) const;
    virtual void SetMode(int index, int32_t mode, double first, double second);
    virtual CLineStyle GetLineStyle() const { return m_lineStyle; }
    virtual void SetLineStyle(const CLineStyle& style);
    virtual BYTE IsDashed() const { return m_bDashed; }
    virtual CVectorProperties GetProperties() const { return m_properties; }
    virtual CString GetLabel() const { return m_properties.label; }
    virtual void SetLabel(const CString& label);
    virtual bool ExposesChildren() const { return false; }
    virtual bool IsOutlineMode() const { return false; }
    virtual int GetType() const { return m_nKind; }
    // Set-up from the kind record; 0 when the object takes it.
    virtual int InitFromKind(const CVectorKindRecord* record, int context) { return 0; }
    virtual bool NeedsBoundsUpdate() const { return m_bBoundsStale != 0; }
    // Objects other than groups take no children (VE_INVALID_PARAMETER).
    virtual int AddChild(CVectorObject* child, bool setParent);

    // The object model's older names.
    virtual int AttachChild(CVectorObject* child, LPARAM first, LPARAM second);
    virtual uint64_t AddMemoryUse(CMemoryUseRecord* record) const;
    VeloqErrorCode Initialise(LPARAM first, LPARAM second)
    {
        return static_cast<VeloqErrorCode>(InitFromKind(nullptr, 0));
    }
    // The object's own label (a group's GetLabel answers its last child's).
    void SetName(const CString& name) { SetLabel(name); }
    const CString& GetName() const { return m_properties.label; }

    // Plain values without notifications.
    int32_t GetValue() const { return m_nValue; }
    void SetValue(int32_t value) { m_nValue = value; }
    BYTE GetPlainFlag() const { return m_bPlainFlag; }
    void SetPlainFlag(BYTE value) { m_bPlainFlag = value; }

    CGroupObject* GetParent() const { return m_pParent; }
    void SetParent(CGroupObject* parent) { m_pParent = parent; }
    void SetLinkedObject(CVectorObject* linked) { m_pLinked = linked; }
    // The rendering cache (owned); null when none.
    CImageObject* GetPicture() const { return m_pPicture; }
    void SetPicture(CImageObject* picture);
    CImageObject* GetRenderCache() const { return m_pPicture; }
    // Redraw requests raised since the last call.
    int32_t TakeRedrawCount();

  protected:
    void AddPictureBytes(CMemoryUseRecord* record) const;
    void Changed();
    // The base's own bounds: the kept rectangle moved by the offset.
    RECT m_rcBounds = {0, 0, 0, 0};

    int32_t m_nKind = VECTOR_KIND_NONE;
    int32_t m_nValue = 0;
    BYTE m_bPlainFlag = 0;
    CImageObject* m_pPicture = nullptr;
    CGroupObject* m_pParent;
    CVectorObject* m_pLinked = nullptr;
    CVectorProperties m_properties;
    BYTE m_bVisible = 1;
    BYTE m_bFilled = 1;
    BYTE m_bStroked = 1;
    BYTE m_bMarked = 0;
    COLORREF m_crFill = 0x00FFFFFF;
    COLORREF m_crStroke = 0x00000000;
    int32_t m_nFillOpacity = 255;
    int32_t m_nStrokeOpacity = 255;
    uint16_t m_nLineWidth = 100;
    BYTE m_bAntialiased = 1;
    int32_t m_nOrder = 0;
    POINT m_offset = {0, 0};
    ScalePair m_scales[2];
    ModeProperty m_modes[kModeCount];
    CLineStyle m_lineStyle;
    BYTE m_bDashed = 0;
    BYTE m_bNeedsRender = 1;
    BYTE m_bBoundsStale = 1;
    int32_t m_nRedraws = 0;
};

// Start values of a group's child array.
inline constexpr int32_t kGroupChildLimit = 5000;
inline constexpr int32_t kGroupChildCapacity = 0;
inline constexpr int32_t kGroupChildGrowth = 16;

// A group's children: the one pointer array. The group deletes the children it is parent of.
using CGroupChildArray = CPtrGrowArray<CVectorObject>;

class CGroupObject : public CVectorObject
{
  public:
    explicit CGroupObject(CGroupObject* parent);
    // Deletes the children whose parent it is; those of other groups stay.
    ~CGroupObject() override;

    int AttachChild(CVectorObject* child, LPARAM first, LPARAM second) override
    {
        return AddChild(child, true);
    }

    // Children. All but RemoveChildrenOutside notify the group first.
    int AddChild(CVectorObject* child, bool setParent) override;
    int InsertChild(int32_t index, CVectorObject* child, bool setParent);
    int ReplaceChild(int32_t index, CVectorObject* child, bool keepOld, bool setParent);
    int RemoveChild(int32_t index);
    int ClearChildRange(int32_t start, int32_t n);
    void RemoveAllChildren();
    int32_t IndexOfChild(const CVectorObject* child) const;
    CGroupChildArray& GetChildren() { return m_children; }
    const CGroupChildArray& GetChildren() const { return m_children; }
    int RemoveChildrenOutside(const RECT& rect);

    // The tree.
    int32_t CountObjects(bool countGroups) const;
    int32_t FindObjectByIndex(CVectorObject** object, int32_t n, int32_t* level, int32_t* counter);
    int CreateChild(const CVectorKindRecord* record, CVectorReadContext* context);
    CVectorObject* FindObjectByLink(const CVectorObject* linked);
    void DescribeObject(int32_t n, CVectorKindRecord* record);

    // Type 6 while set: the children draw and take part one by one only while exposed.
    void SetExposing(bool exposing)
    {
        m_nKind = exposing ? VECTOR_KIND_EXPOSING_GROUP : VECTOR_KIND_GROUP;
    }
    void SetExposesChildren(bool exposes) { m_bExposesChildren = exposes ? 1 : 0; }
    bool ExposesChildren() const override { return m_bExposesChildren != 0; }
    int32_t GetLevel() const { return m_nLevel; }
    int32_t GetSelectedChild() const { return m_children.GetCurrent(); }
    void SetSelectedChild(int32_t index) { m_children.SetCurrent(index); }

    // Overrides: setters store, notify and forward; getters answer the last child.
    void GetBounds(RECT* out, bool recompute) override;
    void GetRepaintRect(RECT* out, const RECT* within) override;
    bool ContainsPoint(int x, int y, CVectorObject** hit) override;
    int HitTestPart(POINT point) override;
    int Draw(const CVectorDrawTarget* target, bool flag) override;
    int VisitLinked(LPARAM value, bool flag) override;
    bool IsAntialiased() const override;
    BYTE GetVisible() const override;
    void SetVisible(BYTE value) override;
    BYTE GetFilled() const override;
    void SetFilled(BYTE value) override;
    BYTE GetStroked() const override;
    void SetStroked(BYTE value) override;
    COLORREF GetFillColour() const override;
    void SetFillColour(COLORREF value) override;
    COLORREF GetStrokeColour() const override;
    void SetStrokeColour(COLORREF value) override;
    int32_t GetFillOpacity() const override;
    void SetFillOpacity(int32_t value) override;
    int32_t GetStrokeOpacity() const override;
    void SetStrokeOpacity(int32_t value) override;
    uint16_t GetLineWidth() const override;
    void SetLineWidth(uint16_t value) override;
    void SetAntialiased(BYTE value) override;
    int32_t GetOrder() const override;
    void SetOrder(int32_t value) override;
    POINT GetOffset() const override;
    void SetOffset(int32_t x, int32_t y) override;
    ScalePair GetScale(int pair) const override;
    void SetScale(int pair, double x, double y) override;
    void SetScaled(int pair, BYTE isScaled) override;
    ModeProperty GetMode(int index) const override;
    void SetMode(int index, int32_t mode, double first, double second) override;
    CLineStyle GetLineStyle() const override;
    void SetLineStyle(const CLineStyle& style) override;
    BYTE IsDashed() const override;
    CVectorProperties GetProperties() const override;
    CString GetLabel() const override;
    void SetLabel(const CString& label) override;
    bool IsOutlineMode() const override;

  protected:
    CVectorObject* LastChild() const;
    template <typename F> void ForEachChild(F f) const
    {
        for (int32_t i = 0; i < m_children.GetCount(); ++i) {
            if (CVectorObject* child = m_children.GetAt(i))
                f(child);
        }
    }

    CGroupChildArray m_children;
    BYTE m_bGroupFlag = 1;
    BYTE m_bExposesChildren = 0;
    int32_t m_nLevel = 0;
};
