#pragma once
// The drawing kinds in the program's own animation file: each kind's record (the drawing room's
// WriteVectorRecord / ReadVectorRecord) as the file's archiver of that kind, and the frames'
// vector trees as the file's store of top-level objects.

#include <formats/own_animation_format.h>

#include <cstdint>

// One drawing kind: its record after a 32-bit length.
class CDrawingRecordArchiver : public IVectorObjectArchiver
{
  public:
    explicit CDrawingRecordArchiver(int32_t kind) : m_nKind(kind) {}
    void Store(const CVectorObject& object, CArchive& ar) override;
    CVectorObject* Load(CArchive& ar, CGroupObject* parent) override;

  private:
    int32_t m_nKind;
};

// A frame's top-level objects are the children of its vector tree (CFrameCanvas).
class CFrameTreeStore : public IFrameObjectStore
{
  public:
    int GetFrameObjectCount(const CFrameSet& set, int frame) override;
    const CVectorObject* GetFrameObject(const CFrameSet& set, int frame, int index) override;
    void RemoveObjects(CFrameSet& set) override;
    bool AddObject(CFrameSet& set, int frame, CVectorObject* object, int flag) override;
};

// Installs the archivers of the drawing kinds and the store (and the drawing objects' factory);
// Remove puts back what was there before.
void InstallDrawingArchive();
void RemoveDrawingArchive();
