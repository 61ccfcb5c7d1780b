#pragma once
// The drawing room's object kinds: a path shape, a rectangle and an ellipse (drawn through the
// paths they build) and a placed picture. The model makes them through the factory that
// InstallDrawingObjects puts in place.

#include <drawing/path_fill.h>
#include <drawing/vector_path.h>

#include <model/vector_object.h>

#include <cstdint>
#include <memory>
#include <vector>

// The GetType codes of the kinds, which are also the archive's kind field.
enum EDrawingObjectType : int32_t
{
    kTypePathShape = 10,
    kTypeRectangle = 11,
    kTypeEllipse = 12,
    kTypePicture = 13,
};

// Installs the factory of creation kinds 1 .. 4; answers the one before.
VectorObjectFactory InstallDrawingObjects();
// The factory itself: kind 1 path shape, 2 rectangle, 3 ellipse, 4 picture.
CVectorObject* MakeDrawingObject(int32_t kind, CGroupObject* parent);

// A shape drawn from a path in frame pixels: its figures filled, then its stroke outline, each
// scan-converted with the non-zero rule and laid in its colour and opacity. The coverage of
// both is kept in the render cache (image: fill, mask: stroke, at the position within the
// target it was made for), so that a Draw of an unchanged shape into a target of the same
// origin and size only lays the colours; a change of content (NotifyChange) renders anew,
// colours and opacities (redraw only) do not.
class CShapeObject : public CVectorObject
{
  public:
    explicit CShapeObject(CGroupObject* parent) : CVectorObject(parent) {}

    void GetBounds(RECT* out, bool recompute) override;
    bool ContainsPoint(int x, int y, CVectorObject** hit) override;
    int HitTestPart(POINT point) override;
    int Draw(const CVectorDrawTarget* target, bool flag) override;
    // Out of date too when the last rendering was for another target.
    bool NeedsRenderFor(const CVectorDrawTarget& target) const;
    // Renders and lays the shape without touching the cache.
    int DrawUncached(const CVectorDrawTarget* target) const;
    // Renderings made since the object was created.
    int32_t GetRenderCount() const { return m_nRenders; }

    // The path as drawn: the shape's path moved by the offset and scaled by the first pair
    // about the origin. Null when it has none.
    std::unique_ptr<CVectorPath> BuildDrawnPath() const;

  protected:
    // The shape's own path, in its own coordinates.
    virtual std::unique_ptr<CVectorPath> BuildPath() const = 0;

  private:
    // The fill and stroke coverage over the whole target (what an uncached Draw lays).
    int RenderCoverage(const CVectorDrawTarget& target, CCoverage* fill, CCoverage* stroke) const;
    // Keeps the coverage's covered part as the cache (none when nothing is covered); false
    // when memory is short, the cache then gone.
    bool StoreCache(const CVectorDrawTarget& target, const CCoverage& fill,
                    const CCoverage& stroke);
    void LayCache(const CVectorDrawTarget& target) const;

    // The target the cache was made for: origin and size.
    POINT m_cacheOrigin = {0, 0};
    SIZE m_cacheSize = {0, 0};
    int32_t m_nRenders = 0;
};

class CPathShape : public CShapeObject
{
  public:
    explicit CPathShape(CGroupObject* parent);
    ~CPathShape() override;

    int GetType() const override { return kTypePathShape; }
    CVectorPath* GetPath() { return m_pPath; }
    const CVectorPath* GetPath() const { return m_pPath; }
    // Takes the path over (the old one is deleted).
    void SetPath(CVectorPath* path);

  protected:
    std::unique_ptr<CVectorPath> BuildPath() const override;

  private:
    CVectorPath* m_pPath;
};

// A rectangle or an ellipse inside a box of doubles.
class CBoxShape : public CShapeObject
{
  public:
    CBoxShape(CGroupObject* parent, int32_t type) : CShapeObject(parent), m_nType(type) {}

    int GetType() const override { return m_nType; }
    struct Box
    {
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    Box GetBox() const { return m_box; }
    void SetBox(double left, double top, double right, double bottom);

  protected:
    std::unique_ptr<CVectorPath> BuildPath() const override;

  private:
    int32_t m_nType;
    Box m_box;
};

// A 24-bit picture (blue, green, red rows, top first) placed at a pixel position.
class CPictureObject : public CVectorObject
{
  public:
    explicit CPictureObject(CGroupObject* parent) : CVectorObject(parent) {}

    int GetType() const override { return kTypePicture; }
    void GetBounds(RECT* out, bool recompute) override;
    int Draw(const CVectorDrawTarget* target, bool flag) override;
    uint64_t AddMemoryUse(CMemoryUseRecord* record) const override;

    // Width x height x 3 bytes; false (nothing changed) when they do not agree.
    bool SetImage(int32_t left, int32_t top, int32_t width, int32_t height,
                  std::vector<uint8_t> pixels);
    POINT GetPosition() const { return m_position; }
    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    const std::vector<uint8_t>& GetPixels() const { return m_pixels; }

  private:
    POINT m_position = {0, 0};
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    std::vector<uint8_t> m_pixels;
};
