/*
 * Copies the names and wraps the raw target in a weak pointer.
 */
#include "game/ads/NDKCallbackNode.h"

NDKCallbackNode::NDKCallbackNode(const std::string& group, const std::string& name, SEL_NDKCallback selector,
                                 pb::Ref* target)
    : selector(selector), name(name), group(group), target(target) {}
