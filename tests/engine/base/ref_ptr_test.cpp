// RefPtr: the counts it leaves behind on every way in and out.
#include "engine/base/RefPtr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace pb;

namespace {

// Follows reference counts through the ways a RefPtr can be filled, moved, reassigned and emptied.
// Each test notes Ref::liveCount() first and expects the same number once its last holder is gone,
// so an object that leaks shows up even where no single count is checked.
struct Thing : Ref {
    static Thing* create() { return createObject<Thing>(); }
    bool init() { return true; }
    RefPtr<Thing> next;  // lets a chain own itself
};

TEST(RefPtr, CountsOnEveryWayInAndOut) {
    long live = Ref::liveCount();
    {
        auto a = RefPtr<Thing>::adopt(new Thing());
        EXPECT_EQ(a->getReferenceCount(), 1u) << "adopt takes over the creation count";
        RefPtr<Thing> b = a;
        EXPECT_EQ(a->getReferenceCount(), 2u);
        RefPtr<Thing> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->getReferenceCount(), 2u) << "moving does not count";
        c = a;  // self-equal assignment through two holders
        EXPECT_EQ(a->getReferenceCount(), 2u);
        c.reset(c.get());
        EXPECT_EQ(a->getReferenceCount(), 2u) << "resetting to the same object keeps it alive";
        c = nullptr;
        EXPECT_EQ(a->getReferenceCount(), 1u);

        RefPtr<Thing> d(a.get());  // from a plain pointer: retains
        EXPECT_EQ(a->getReferenceCount(), 2u);
        // Converting to a pointer to the base class makes one more holder of the same object: a, d
        // and base give 3.
        RefPtr<Ref> base = d;
        EXPECT_EQ(a->getReferenceCount(), 3u);
    }
    EXPECT_EQ(Ref::liveCount(), live) << "every holder released";
}

TEST(RefPtr, AutoreleasedObjectSurvivesThePoolWhileHeld) {
    long live = Ref::liveCount();
    std::vector<RefPtr<Thing>> kept;
    std::map<std::string, RefPtr<Thing>> named;
    {
        // When the pool ends it gives up the count that create() left with it. Each object then
        // drops from 2 to the 1 of its holder, so both stay alive.
        AutoreleasePool pool;
        kept.emplace_back(Thing::create());
        named["x"].reset(Thing::create());
    }
    EXPECT_EQ(Ref::liveCount(), live + 2);
    EXPECT_EQ(kept[0]->getReferenceCount(), 1u);
    kept.clear();
    named.erase("x");
    EXPECT_EQ(Ref::liveCount(), live);
}

TEST(RefPtr, ResetToAnObjectTheOldOneOwns) {
    long live = Ref::liveCount();
    auto head = RefPtr<Thing>::adopt(new Thing());
    // The second object's only count is the one in head->next. The reset below must retain it
    // before releasing the old head, whose destruction drops that count: 1, 2, then 1 again. The
    // other order would free the object about to be held.
    head->next = RefPtr<Thing>::adopt(new Thing());
    // The old head dies while the new one is already held.
    head.reset(head->next.get());
    EXPECT_EQ(head->getReferenceCount(), 1u);
    head = nullptr;
    EXPECT_EQ(Ref::liveCount(), live);
}

}  // namespace
