// Placeholder until the event module dispatches input.
#include "engine/scene/Director.h"

namespace pb {
void Director::dispatchInput() { _input.clear(); }
}  // namespace pb
