// SmallVector: elements inside, then on the heap, kept in order and released
// exactly once whichever way they go.
#include "engine/base/SmallVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"

using namespace pb;

namespace {

// Puts three kinds of element through SmallVector: counted pointers show that growth moves instead
// of copying, long strings show that a push may name the vector's own element, and Named writes
// its end to a list outside the vector. That list must outlive the vector, so it is declared
// first. Inline sizes of 1 and 2 let a few pushes cross from the inside storage to the heap.
struct Thing : Ref {
    static Thing* create() { return createObject<Thing>(); }
    bool init() { return true; }
};

// Element that records its destruction, to check what goes and in which order.
struct Named {
    std::string name;
    std::vector<std::string>* gone = nullptr;
    Named(std::string n, std::vector<std::string>* g) : name(std::move(n)), gone(g) {}
    // The source loses its list, so its destructor stays silent and only the object that now
    // carries the name reports.
    Named(Named&& o) noexcept : name(std::move(o.name)), gone(o.gone) { o.gone = nullptr; }
    Named& operator=(Named&& o) noexcept {
        // Moving onto an element that still has a list ends that element's value, so it counts as
        // a destruction. A target already moved from has no list and adds nothing.
        if (gone) gone->push_back(name + " (overwritten)");
        name = std::move(o.name);
        gone = std::exchange(o.gone, nullptr);
        return *this;
    }
    ~Named() {
        if (gone) gone->push_back(name);
    }
};

std::string names(const SmallVector<Named, 2>& v) {
    std::string s;
    for (const Named& n : v) s += n.name;
    return s;
}

TEST(SmallVector, GrowingMovesElementsWithoutCountingThem) {
    const long live = Ref::liveCount();
    {
        std::vector<Thing*> made;
        SmallVector<RefPtr<Thing>, 2> v;
        for (int i = 0; i < 9; ++i) {
            // The pool still holds a count on each new object, so the plain pointers in made stay
            // valid while the vector grows.
            made.push_back(Thing::create());
            v.push_back(RefPtr<Thing>(made.back()));
            EXPECT_EQ(v.isInline(), i < 2) << "inside up to its size, then on the heap (" << i << ")";
        }
        // Takes the pool's counts away. What remains is the vector's own, so a count of 1 below
        // proves that growth left no extra holder behind.
        PoolManager::getInstance()->currentPool()->clear();
        ASSERT_EQ(v.size(), made.size());
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(v[i].get(), made[i]) << "order kept across growth, at " << i;
            EXPECT_EQ(made[i]->getReferenceCount(), 1u) << "moved, not copied, at " << i;
        }
    }
    EXPECT_EQ(Ref::liveCount(), live) << "every element released with the vector";
}

TEST(SmallVector, PushingItsOwnElementWhileGrowing) {
    SmallVector<std::string, 1> v;
    v.push_back(std::string(40, 'a'));  // longer than a string keeps inside itself
    // The new element must be built before the old storage is emptied or freed, or the copy would
    // come from a moved-from string.
    v.push_back(v[0]);                  // grows: the argument lives in the old storage
    v.push_back(v.back());
    ASSERT_EQ(v.size(), 3u);
    for (const std::string& s : v) EXPECT_EQ(s, std::string(40, 'a'));
}

TEST(SmallVector, EraseKeepsTheRestInOrderAndDestroysEachOnce) {
    struct Case {
        const char* what;
        const char* start;
        char drop;  // elements named so are erased (remove_if, then erase)
        const char* left;
    };
    const Case cases[] = {
        {"inside, the first", "ab", 'a', "b"},
        {"inside, the last", "ab", 'b', "a"},
        {"inside, all", "aa", 'a', ""},
        {"on the heap, the middle", "abcab", 'b', "aca"},
        {"on the heap, none", "abcd", 'x', "abcd"},
        {"on the heap, all", "bbbbb", 'b', ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> gone;
        {
            SmallVector<Named, 2> v;
            for (const char* p = c.start; *p; ++p) v.emplace_back(std::string(1, *p), &gone);
            gone.clear();  // moves while growing leave nothing behind to record
            // With "abcab" and 'b', c moves onto the first b, which records "b (overwritten)"; a
            // then moves onto the emptied slot of c and records nothing. Erasing the last two
            // slots destroys one emptied element and the second b. That makes two records for two
            // dropped letters, and both start with 'b'.
            v.erase(std::remove_if(v.begin(), v.end(), [&](const Named& n) { return n.name[0] == c.drop; }), v.end());
            EXPECT_EQ(names(v), c.left) << c.what;
            const size_t dropped = std::count(c.start, c.start + std::char_traits<char>::length(c.start), c.drop);
            EXPECT_EQ(gone.size(), dropped) << c.what << ": each erased element destroyed once";
            for (const std::string& g : gone) EXPECT_EQ(g[0], c.drop) << c.what << ": only erased ones go";
            // Starts the list afresh, so the check after this block counts only what the vector
            // destroys at its own end.
            gone.clear();
        }
        EXPECT_EQ(gone.size(), std::char_traits<char>::length(c.left)) << c.what << ": the rest go with the vector";
    }
}

TEST(SmallVector, ClearDestroysFirstToLastAndKeepsWorking) {
    std::vector<std::string> gone;
    SmallVector<Named, 2> v;
    // Three elements in a vector of inline size 2 put it on the heap, so clear is tested there and
    // has to leave it usable.
    for (const char* n : {"a", "b", "c"}) v.emplace_back(n, &gone);
    gone.clear();
    v.clear();
    EXPECT_EQ(gone, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(v.empty());
    v.emplace_back("d", &gone);
    EXPECT_EQ(names(v), "d");
}

}  // namespace
