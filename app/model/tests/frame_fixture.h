#pragma once
// What the frame and frame-set tests share: a set of a given size and background, a layer
// factory that refuses on demand, and readers of frame identities and pixels.

#include "model_fixture.h"

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <model/layer_list.h>

#include <vdibcore/division_tables.h>

#include <vector>

namespace model_test {

// Makes layers until its budget runs out; -1 never refuses.
class RefusingLayerFactory : public CLayerFactory
{
  public:
    explicit RefusingLayerFactory(int budget) : m_nBudget(budget) {}
    CLayer* NewLayer() override
    {
        if (m_nBudget == 0)
            return nullptr;
        if (m_nBudget > 0)
            --m_nBudget;
        return CLayerFactory::NewLayer();
    }
    int m_nBudget;
};

// Installs a factory for a scope.
class ScopedLayerFactory
{
  public:
    explicit ScopedLayerFactory(CLayerFactory* factory) : m_pPrevious(SetLayerFactory(factory)) {}
    ~ScopedLayerFactory() { SetLayerFactory(m_pPrevious); }
    ScopedLayerFactory(const ScopedLayerFactory&) = delete;
    ScopedLayerFactory& operator=(const ScopedLayerFactory&) = delete;

  private:
    CLayerFactory* m_pPrevious;
};

// Every test ends with the blocks it began with; the division tables (which a paste builds) are
// released before the count and at the end.
class FrameModelTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        FreeDivisionTables();
        ModelTest::SetUp();
    }
    void TearDown() override
    {
        FreeDivisionTables();
        ModelTest::TearDown();
    }
};

inline void ShapeSet(CFrameSet& set, LONG width, LONG height, COLORREF background = 0)
{
    set.SetSize(width, height);
    set.SetBackgroundColour(background);
}

// A set of count blank frames, delays 1, 2, 3 ... so that frames can be told apart.
inline void FillSet(CFrameSet& set, int count, LONG width = 2, LONG height = 2)
{
    ShapeSet(set, width, height);
    for (int i = 0; i < count; ++i) {
        CAnimFrame* frame = set.InsertNewFrameAt(set.GetFrameCount());
        ASSERT_NE(frame, nullptr);
        frame->SetDelay(i + 1);
    }
}

inline std::vector<int> Delays(const CFrameSet& set)
{
    std::vector<int> delays;
    for (int i = 0; i < set.GetFrameCount(); ++i)
        delays.push_back(set.GetFrame(i)->GetDelay());
    return delays;
}

inline std::vector<FrameIdentity> Identities(const CFrameSet& set)
{
    std::vector<FrameIdentity> identities;
    for (int i = 0; i < set.GetFrameCount(); ++i)
        identities.push_back(set.GetFrame(i)->GetIdentity());
    return identities;
}

} // namespace model_test
