#pragma once
// Activity number -> scene factory: the ten activities of the game, which a
// test may replace one by one; a number in 1..10 whose factory was removed
// gets the placeholder scene, any other number nothing.
#include <functional>

namespace pb {
class Scene;
}

namespace activity {

using SceneFactory = std::function<pb::Scene*()>;

constexpr int kFirstActivity = 1;
constexpr int kLastActivity = 10;

inline bool isActivityNumber(int n) { return n >= kFirstActivity && n <= kLastActivity; }

// Replaces the factory of activity n (1..10); ignored for other numbers.
// An empty factory removes the registration.
void registerActivity(int n, SceneFactory factory);
bool hasActivity(int n);
// Back to the activities built into the game (tests that registered their own).
void resetActivities();
// A fresh scene for activity n: the registered one, else the placeholder.
// Null for numbers outside 1..10.
pb::Scene* createActivityScene(int n);

}  // namespace activity
