#pragma once
// The base of the vector objects that lie on a frame (groups, text, drawing objects) as far as
// the animation model needs it: a name, a kind, the containing group, an optional picture object
// that caches the object's rendering, and the group base with its owning child array. The
// drawing code derives the real objects from these.

#include <model/memory_use.h>

#include <afxstr.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class CGroupObject;
class CImageObject;

// Object kinds.
enum EVectorObjectKind : int32_t
{
    VECTOR_KIND_NONE = 0,
    VECTOR_KIND_GROUP = 2,
    VECTOR_KIND_TEXT = 8,
    VECTOR_KIND_MASK_BRUSH = 9,
};

class CVectorObject
{
  public:
    // parent: the group that contains the object, null at the top level.
    explicit CVectorObject(CGroupObject* parent);
    // Deletes the picture object.
    virtual ~CVectorObject();
    CVectorObject(const CVectorObject&) = delete;
    CVectorObject& operator=(const CVectorObject&) = delete;

    virtual int GetType() const { return m_nKind; }
    // Asks this object to take a new child; 0 when it did (the child is this object's now), any
    // other answer when it refused (the child stays the caller's). Plain objects refuse.
    virtual int AttachChild(CVectorObject* child, LPARAM first, LPARAM second);
    // Resets the record and fills it with this object's bytes; answers the total.
    virtual uint64_t AddMemoryUse(CMemoryUseRecord* record) const;
    // Answers VE_SUCCESS; the objects of the drawing code do their own set-up here.
    virtual VeloqErrorCode Initialise(LPARAM first, LPARAM second) { return VE_SUCCESS; }

    void SetName(const CString& name) { m_strName = name; }
    const CString& GetName() const { return m_strName; }
    CGroupObject* GetParent() const { return m_pParent; }
    void SetParent(CGroupObject* parent) { m_pParent = parent; }
    // The picture object that caches the rendering (owned); null when none.
    CImageObject* GetPicture() const { return m_pPicture; }
    void SetPicture(CImageObject* picture);

  protected:
    // The picture object's image and mask bytes into the record's second and fourth counters.
    void AddPictureBytes(CMemoryUseRecord* record) const;

    int32_t m_nKind = VECTOR_KIND_NONE;
    CGroupObject* m_pParent;
    CString m_strName;
    CImageObject* m_pPicture = nullptr;
};

// The children of a group: pointers with a count, a largest count, allocated entries and a
// growth step.
struct CGroupChildArray
{
    CVectorObject** items = nullptr;
    int32_t count = 0;
    int32_t limit = 5000;
    int32_t capacity = 0;
    int32_t growth = 16;

    // Appends at the end, growing by the step up to the limit (new entries null); false at the
    // limit or when the larger array cannot be had.
    bool Append(CVectorObject* child);
};

class CGroupObject : public CVectorObject
{
  public:
    explicit CGroupObject(CGroupObject* parent);
    // Deletes the children.
    ~CGroupObject() override;

    // Appends the child and becomes its parent; VE_OUT_OF_MEMORY when the array is full or cannot
    // grow.
    int AttachChild(CVectorObject* child, LPARAM first, LPARAM second) override;

    CGroupChildArray& GetChildren() { return m_children; }
    const CGroupChildArray& GetChildren() const { return m_children; }
    int32_t GetSelectedChild() const { return m_nSelectedChild; }
    void SetSelectedChild(int32_t index) { m_nSelectedChild = index; }

  protected:
    CGroupChildArray m_children;
    int32_t m_nSelectedChild = -1;
};
