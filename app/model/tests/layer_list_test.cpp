// The layer list: removal and the current layer, copies, the 100-layer limit and the proxy.

#include "canvas_fixture.h"

#include <model/layer_list.h>

#include <string>
#include <vector>

namespace {

using namespace canvas_test;

using Events = std::vector<std::string>;

// A layer that records its activations and its deletion, and can refuse to copy itself.
class TrackedLayer : public CLayer
{
  public:
    // The log is borrowed, not owned. It must outlive the layer, because the destructor still
    // writes to it.
    TrackedLayer(int id, Events* events) : m_id(id), m_events(events) {}
    ~TrackedLayer() override { m_events->push_back("x" + std::to_string(m_id)); }

    VeloqErrorCode Activate() override
    {
        // Logged before the answer is given, so an activation that fails still leaves its event.
        m_events->push_back("+" + std::to_string(m_id));
        return m_activateAnswer;
    }
    VeloqErrorCode Deactivate() override
    {
        m_events->push_back("-" + std::to_string(m_id));
        return VE_SUCCESS;
    }
    // A copy gets its source's id plus 100 and writes to the same log, so events tell the two
    // apart: the copy of layer 0 logs its deletion as x100. A copy that fails halfway is deleted
    // here and logs that too.
    CRasterLayer* Clone() const override
    {
        if (m_refuseCopy)
            return nullptr;
        auto* copy = new TrackedLayer(m_id + 100, m_events);
        if (CopyRasterLayer(copy, false) != VE_SUCCESS) {
            delete copy;
            return nullptr;
        }
        return copy;
    }

    int m_id;
    Events* m_events;
    VeloqErrorCode m_activateAnswer = VE_SUCCESS;
    bool m_refuseCopy = false;
};

// Gives -1 for null and for layers that aren't tracked, so a wrong entry shows up as a wrong id
// and not as a crash.
int IdOf(const CLayer* layer)
{
    auto* tracked = dynamic_cast<const TrackedLayer*>(layer);
    return tracked != nullptr ? tracked->m_id : -1;
}

class ModelLayerList : public model_test::ModelTest
{
  protected:
    // Layers with ids 0..count-1, each holding a small picture so that leaks show.
    void Fill(CLayerList* list, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* layer = new TrackedLayer(i, &m_events);
            layer->SetImage(Solid24(2, 2, static_cast<uint32_t>(i)));
            // From here the list owns the layer. The assertion leaves only this helper, not the
            // test that called it.
            ASSERT_TRUE(list->Append(layer));
        }
    }
    std::vector<int> Ids(const CLayerList& list)
    {
        std::vector<int> ids;
        for (int i = 0; i < list.GetCount(); ++i) {
            ids.push_back(IdOf(list.GetEntry(i)));
            // Each call also checks the index rule, so any test that compares ids covers it as
            // well.
            EXPECT_EQ(list.GetEntry(i)->GetIndex(), i) << "index kept equal to the position";
        }
        return ids;
    }

    Events m_events;
};

struct RemoveCase
{
    const char* name;
    int count;
    // -1 stands for no current layer, both here and in newCurrent.
    int current;
    int start;
    int n;
    VeloqErrorCode answer;
    std::vector<int> survivors;
    int newCurrent;
    // The exact order counts: deletions of the removed layers come before the activation of the
    // new current one.
    Events events;
};

class ModelLayerListRemove : public ModelLayerList, public testing::WithParamInterface<RemoveCase>
{
};

TEST_P(ModelLayerListRemove, Table)
{
    const RemoveCase& c = GetParam();
    {
        CLayerList list;
        Fill(&list, c.count);
        // Choosing the current layer logs an activation; the log is cleared so that only the
        // events of the removal are compared. Without a current layer the fresh list is left as it
        // is.
        if (c.current >= 0) {
            list.SetCurrent(c.current);
            m_events.clear();
        }
        EXPECT_EQ(list.RemoveRange(c.start, c.n), c.answer);
        EXPECT_EQ(Ids(list), c.survivors);
        EXPECT_EQ(list.GetCurrent(), c.newCurrent);
        EXPECT_EQ(m_events, c.events);
    }
}

// If the current layer survives, its index just follows it: removing one layer below 3 gives 2 and
// no activation. If it is removed, another takes over: with 1..2 gone and 2 current, layer 3 moves
// to index 1 and is activated. A range that doesn't fit removes nothing, not even its valid part:
// start 2 with count 2 ends at 4 in a list of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelLayerListRemove,
    testing::Values(
        // The current last layer removed: the new last layer becomes current.
        RemoveCase{"current_last", 4, 3, 3, 1, VE_SUCCESS, {0, 1, 2}, 2, {"x3", "+2"}},
        // 0..1 removed while 1 is current: index 1 stays current, now another layer.
        RemoveCase{"front_pair", 4, 1, 0, 2, VE_SUCCESS, {2, 3}, 1, {"x0", "x1", "-2", "+3"}},
        RemoveCase{"middle_current", 5, 2, 1, 2, VE_SUCCESS, {0, 3, 4}, 1, {"x1", "x2", "+3"}},
        RemoveCase{"current_after", 4, 3, 0, 1, VE_SUCCESS, {1, 2, 3}, 2, {"x0"}},
        RemoveCase{"current_before", 4, 0, 2, 2, VE_SUCCESS, {0, 1}, 0, {"x2", "x3"}},
        RemoveCase{"all", 3, 1, 0, 3, VE_SUCCESS, {}, -1, {"x0", "x1", "x2"}},
        RemoveCase{"none_current", 3, -1, 1, 1, VE_SUCCESS, {0, 2}, -1, {"x1"}},
        RemoveCase{"zero_count", 3, 1, 0, 0, VE_SUCCESS, {0, 1, 2}, 1, {}},
        RemoveCase{"past_end", 3, 1, 2, 2, VE_INVALID_PARAMETER, {0, 1, 2}, 1, {}},
        RemoveCase{"negative_start", 3, 1, -1, 1, VE_INVALID_PARAMETER, {0, 1, 2}, 1, {}},
        RemoveCase{"start_at_count", 3, 1, 3, 1, VE_INVALID_PARAMETER, {0, 1, 2}, 1, {}},
        RemoveCase{"negative_count", 3, 1, 1, -2, VE_INVALID_PARAMETER, {0, 1, 2}, 1, {}}),
    [](const testing::TestParamInfo<RemoveCase>& info) { return std::string(info.param.name); });

TEST_F(ModelLayerList, SetCurrentActivatesAndDeactivates)
{
    CLayerList list;
    Fill(&list, 3);
    EXPECT_EQ(list.SetCurrent(1), VE_SUCCESS);
    EXPECT_EQ(m_events, (Events{"+1"}));
    m_events.clear();
    EXPECT_EQ(list.SetCurrent(1), VE_SUCCESS);
    EXPECT_EQ(m_events, (Events{"+1"})) << "the current layer again deactivates nothing";
    m_events.clear();
    // The new layer refuses its activation, after the old one has already been deactivated. The
    // index is stored all the same: 2 remains current and is the one deactivated further down.
    dynamic_cast<TrackedLayer*>(list.GetEntry(2))->m_activateAnswer = VE_NO_IMAGE;
    EXPECT_EQ(list.SetCurrent(2), VE_NO_IMAGE) << "the activation's answer";
    EXPECT_EQ(m_events, (Events{"-1", "+2"}));
    m_events.clear();
    EXPECT_EQ(list.SetCurrent(7), VE_NO_IMAGE);
    EXPECT_EQ(list.GetCurrent(), 2) << "an invalid index is not stored";
    m_events.clear();
    // Unlike other indexes outside the list, -1 is a valid request: it deactivates the current
    // layer and leaves none.
    EXPECT_EQ(list.SetCurrent(-1), VE_SUCCESS);
    EXPECT_EQ(m_events, (Events{"-2"}));
    EXPECT_EQ(list.GetLayer(-1), nullptr);
    EXPECT_EQ(list.GetLayer(3), nullptr);
    EXPECT_EQ(list.GetLayer(-2), nullptr);
    EXPECT_EQ(IdOf(list.GetLayer(0)), 0);
}

TEST_F(ModelLayerList, HoldsAtMostOneHundredLayers)
{
    CLayerList list;
    EXPECT_EQ(list.GetCapacity(), 100);
    EXPECT_EQ(list.GetLimit(), 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(list.Append(new CLayer));
    // On the stack, as the refused layer is not taken over; a list that kept it would try to
    // delete it.
    CLayer extra;
    EXPECT_FALSE(list.Append(&extra)) << "the 101st layer stays with the caller";
    EXPECT_EQ(list.GetCount(), 100);
    EXPECT_EQ(list.GetEntry(99)->GetIndex(), 99);
}

TEST_F(ModelLayerList, CopyFromClonesEveryLayerAndTheCurrentIndex)
{
    CLayerList source, copy;
    Fill(&source, 3);
    // A name and an opacity unlike the defaults show that the clone carries the layer's settings
    // and not just its picture.
    source.GetEntry(1)->SetName("middle");
    source.GetEntry(1)->SetOpacity(77);
    source.SetCurrent(2);
    // The target starts with two layers of its own, so the copy has to get rid of them first.
    Fill(&copy, 2);
    m_events.clear();
    ASSERT_EQ(copy.CopyFrom(source), VE_SUCCESS);
    // No activation is logged either: the current index is taken over as a number, without
    // activating the cloned layer.
    EXPECT_EQ(m_events, (Events{"x0", "x1"})) << "the old layers go first";
    EXPECT_EQ(Ids(copy), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(copy.GetCurrent(), 2);
    EXPECT_EQ(copy.GetEntry(1)->GetName(), CString("middle"));
    EXPECT_EQ(copy.GetEntry(1)->GetOpacity(), 77);
    // Different handles with equal bytes: each layer has its own block, so deleting one list can't
    // free the other's picture.
    EXPECT_NE(copy.GetEntry(1)->GetImage(), source.GetEntry(1)->GetImage());
    EXPECT_EQ(BlockBytes(copy.GetEntry(1)->GetImage()), BlockBytes(source.GetEntry(1)->GetImage()));
}

TEST_F(ModelLayerList, CopyFromWhereOneLayerCannotCopyItselfLeavesAnEmptyList)
{
    CLayerList source, copy;
    Fill(&source, 3);
    // Layer 0 is cloned as 100 before layer 1 refuses. The copy then stops and undoes itself, so
    // x100 is the only event and layer 2 is never cloned.
    dynamic_cast<TrackedLayer*>(source.GetEntry(1))->m_refuseCopy = true;
    m_events.clear();
    EXPECT_EQ(copy.CopyFrom(source), VE_OUT_OF_MEMORY);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.GetCurrent(), -1);
    EXPECT_EQ(m_events, (Events{"x100"})) << "the copy already made is deleted";
}

// A proxy standing in for the layer at one index; it holds that layer until it is restored.
class ProxyLayer : public CLayer
{
  public:
    ProxyLayer(int index, CLayer* held) : CLayer(index, 1), m_pHeld(held) {}
    ~ProxyLayer() override { delete m_pHeld; }
    // Once the held layer has been handed over, the proxy answers with itself, so the result is
    // never null.
    CLayer* GetSubstitute() override { return m_pHeld != nullptr ? m_pHeld : this; }
    CLayer* TakeHeldLayer() override
    {
        // Clearing the member passes ownership to the caller; otherwise the destructor would
        // delete a layer that is already back in the list.
        CLayer* held = m_pHeld;
        m_pHeld = nullptr;
        return held;
    }

    CLayer* m_pHeld;
};

TEST_F(ModelLayerList, ProxyAnswersForItsIndexAndIsRestored)
{
    CLayerList list;
    Fill(&list, 2);
    auto* held = new TrackedLayer(9, &m_events);
    held->SetImage(Solid24(1, 1, 9));
    // Index 2 equals the count, so no entry lies there yet: until the restore, only the proxy can
    // answer for it.
    auto* proxy = new ProxyLayer(2, held);
    ASSERT_TRUE(list.InstallProxy(proxy));
    EXPECT_FALSE(list.InstallProxy(proxy)) << "one proxy at a time";
    EXPECT_EQ(list.GetLayer(2), held) << "the substitute answers for the proxy's index";
    EXPECT_EQ(IdOf(list.GetLayer(1)), 1);
    // The restore takes the held layer out of the proxy, appends it and gives it index 2. The
    // proxy is gone afterwards, so a second restore finds nothing to do.
    ASSERT_EQ(list.RestoreProxy(), VE_SUCCESS);
    EXPECT_EQ(list.GetCount(), 3) << "stored at the end, the list grows";
    EXPECT_EQ(list.GetEntry(2), held);
    EXPECT_EQ(held->GetIndex(), 2);
    EXPECT_EQ(list.GetProxy(), nullptr);
    EXPECT_EQ(list.GetProxyCount(), 0);
    EXPECT_EQ(list.RestoreProxy(), VE_NO_IMAGE) << "no proxy";
}

TEST_F(ModelLayerList, ProxyRestoreRefusalsLoseNothing)
{
    CLayerList list;
    Fill(&list, 2);
    auto* held = new TrackedLayer(9, &m_events);
    // Here the proxy's index 1 already has an entry, which the restore must not overwrite.
    ASSERT_TRUE(list.InstallProxy(new ProxyLayer(1, held)));
    EXPECT_EQ(list.RestoreProxy(), VE_NO_IMAGE) << "the entry holds another layer";
    // GetEntry reads the stored entry and still finds layer 1, while GetLayer asks the proxy first
    // and finds the held layer. The refusal changes neither.
    EXPECT_EQ(IdOf(list.GetEntry(1)), 1);
    EXPECT_EQ(list.GetLayer(1), held);
    m_events.clear();
    // The list's destruction tries the restore again, then deletes the proxy and its layer.
}

TEST_F(ModelLayerList, ProxyWithANegativeIndexAnswers110)
{
    CLayerList list;
    auto* held = new TrackedLayer(9, &m_events);
    // No position matches -1, so the restore is refused and the list stays empty; the held layer
    // remains with the proxy, which deletes it when it goes.
    ASSERT_TRUE(list.InstallProxy(new ProxyLayer(-1, held)));
    EXPECT_EQ(list.RestoreProxy(), VE_NO_IMAGE);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ModelLayerList, DestructionRestoresAnInstalledProxy)
{
    auto* held = new TrackedLayer(9, &m_events);
    held->SetImage(Solid24(1, 1, 9));
    {
        CLayerList list;
        Fill(&list, 1);
        // Index 1 is the end of a one-layer list, so the restore made during destruction can
        // succeed and the held layer becomes an ordinary entry.
        ASSERT_TRUE(list.InstallProxy(new ProxyLayer(1, held)));
        m_events.clear();
    }
    // Restored first (the proxy holds nothing more when it goes), then both layers deleted.
    EXPECT_EQ(m_events, (Events{"x9", "x0"}));
}

TEST_F(ModelLayerList, NotifyAllReachesEveryLayerInOrder)
{
    struct Notified : CLayer
    {
        explicit Notified(std::vector<int>* order) : m_order(order) {}
        void OnNamedEntriesFirst(CNamedEntryTables*) override { m_order->push_back(GetIndex()); }
        void OnNamedEntriesSecond(CNamedEntryTables*) override
        {
            // The offset of 100 tells the second notification from the first in the shared list of
            // numbers.
            m_order->push_back(100 + GetIndex());
        }
        std::vector<int>* m_order;
    };
    std::vector<int> order;
    CLayerList list;
    for (int i = 0; i < 3; ++i)
        list.Append(new Notified(&order));
    CNamedEntryTables tables;
    // The answer is the number of layers reached. The two passes log 0, 1, 2 and then 100, 101,
    // 102, which proves both the order and that each pass calls only its own method.
    EXPECT_EQ(list.NotifyAll(CLayerList::kNotifyFirst, &tables), 3);
    EXPECT_EQ(list.NotifyAll(CLayerList::kNotifySecond, &tables), 3);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 100, 101, 102}));
}

} // namespace
