#include "engine/events/Touch.h"

#include "engine/scene/Director.h"

namespace pb {

// Derived from the design points so that a touch made by hand (tests) and one
// from the host agree.
Vec2 Touch::getLocationInView() const { return Director::getInstance()->convertToUI(_location); }
Vec2 Touch::getPreviousLocationInView() const { return Director::getInstance()->convertToUI(_previous); }
Vec2 Touch::getStartLocationInView() const { return Director::getInstance()->convertToUI(_start); }

}  // namespace pb
