// Inserting layers below the top: the list moves its entries, the set inserts into every frame.

#include "frame_fixture.h"

#include <model/layer_list.h>

#include <gtest/gtest.h>

namespace {

using model_test::FillSet;

TEST(ModelLayerListInsert, EntriesMoveUpWithTheirIndexesAndTheCurrentLayer)
{
    // The list deletes the layers it holds when it is destroyed, so every accepted layer is
    // created with new and never deleted here.
    CLayerList list;
    CLayer* a = new CLayer;
    CLayer* b = new CLayer;
    ASSERT_TRUE(list.Append(a));
    ASSERT_TRUE(list.Append(b));
    ASSERT_EQ(list.SetCurrent(1), VE_SUCCESS);
    CLayer* c = new CLayer;
    ASSERT_TRUE(list.InsertAt(1, c));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetEntry(0), a);
    EXPECT_EQ(list.GetEntry(1), c);
    EXPECT_EQ(list.GetEntry(2), b);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.GetEntry(i)->GetIndex(), i);
    // SetCurrent(1) chose b. The insert at 1 pushes b to 2, so the stored index must follow from 1
    // to 2 or c would silently become current.
    EXPECT_EQ(list.GetCurrent(), 2);
    CLayer* d = new CLayer;
    // Index 3 equals the count, so this insert appends. It lies above the current layer, whose
    // index therefore stays at 2.
    ASSERT_TRUE(list.InsertAt(3, d));
    EXPECT_EQ(list.GetEntry(3), d);
    EXPECT_EQ(list.GetCurrent(), 2);

    // A refused layer stays with the caller. This one lives on the stack, so a list that kept it
    // would delete memory it must not. With four entries, 5 would leave a gap at 4.
    CLayer loose;
    EXPECT_FALSE(list.InsertAt(5, &loose));
    EXPECT_FALSE(list.InsertAt(-1, &loose));
    EXPECT_FALSE(list.InsertAt(0, nullptr));
    EXPECT_EQ(list.GetCount(), 4);
}

TEST(ModelLayerListInsert, FullListRefuses)
{
    CLayerList list;
    for (int i = 0; i < CLayerList::kLimit; ++i)
        ASSERT_TRUE(list.Append(new CLayer));
    CLayer extra;
    EXPECT_FALSE(list.InsertAt(0, &extra));
    EXPECT_EQ(list.GetCount(), CLayerList::kLimit);
}

class ModelFrameSetLayerInsert : public model_test::FrameModelTest
{
};

TEST_F(ModelFrameSetLayerInsert, LayersAboveKeepTheirObjects)
{
    CFrameSet set;
    FillSet(set, 2);
    ASSERT_EQ(set.InsertLayerAt(1), VE_SUCCESS);
    // Pointers are recorded per frame, because moving an entry must keep the same object and not
    // put a copy in its place.
    std::vector<CLayer*> bottom, top;
    for (int f = 0; f < 2; ++f) {
        bottom.push_back(set.GetFrame(f)->GetLayers().GetEntry(0));
        top.push_back(set.GetFrame(f)->GetLayers().GetEntry(1));
    }
    // Position 1 is now taken, so each frame's top layer has to move to 2 and the new one goes
    // between.
    ASSERT_EQ(set.InsertLayerAt(1), VE_SUCCESS);
    for (int f = 0; f < 2; ++f) {
        CLayerList& layers = set.GetFrame(f)->GetLayers();
        ASSERT_EQ(layers.GetCount(), 3);
        EXPECT_EQ(layers.GetEntry(0), bottom[f]);
        EXPECT_EQ(layers.GetEntry(2), top[f]);
        // Each frame gets a layer of its own, tied to that frame as its canvas.
        EXPECT_EQ(layers.GetEntry(1)->GetCanvas(), set.GetFrame(f));
        EXPECT_EQ(layers.GetEntry(2)->GetIndex(), 2);
    }
    EXPECT_EQ(set.GetLayersPerFrame(), 3);
}

TEST_F(ModelFrameSetLayerInsert, RefusedFrameUndoesTheOthers)
{
    CFrameSet set;
    FillSet(set, 3);
    ASSERT_EQ(set.InsertLayerAt(1), VE_SUCCESS);
    std::vector<CLayer*> tops;
    for (int f = 0; f < 3; ++f)
        tops.push_back(set.GetFrame(f)->GetLayers().GetEntry(1));
    {
        // The block ends the factory replacement before the checks. Locals are destroyed in
        // reverse order, so scope goes first, while the factory it refers to still exists.
        model_test::RefusingLayerFactory refusing(2);
        model_test::ScopedLayerFactory scope(&refusing);
        EXPECT_EQ(set.InsertLayerAt(1), VE_OUT_OF_MEMORY);
    }
    for (int f = 0; f < 3; ++f) {
        CLayerList& layers = set.GetFrame(f)->GetLayers();
        // The insert is all or nothing: a frame that had already taken a new layer must drop it
        // again, which brings its old top back from 2 to 1.
        ASSERT_EQ(layers.GetCount(), 2) << f;
        EXPECT_EQ(layers.GetEntry(1), tops[f]);
        EXPECT_EQ(layers.GetEntry(1)->GetIndex(), 1);
    }
    EXPECT_EQ(set.GetLayersPerFrame(), 2);
}

} // namespace
