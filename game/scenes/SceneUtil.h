#pragma once
// Small null-safe helpers the shell scenes share for layout children and
// timelines: a missing node or file logs one line and leaves the rest working.
#include <string>

namespace pb {
class Node;
class Timeline;
}  // namespace pb

namespace shell {

// Child `name` of `parent` (direct children only); logs when absent.
pb::Node* child(pb::Node* parent, const std::string& name, const char* owner);
// Timeline of `file` run on `node`; null (and a log line) when either is missing.
pb::Timeline* attachTimeline(pb::Node* node, const std::string& file);
// play(name, loop) when the timeline exists.
void play(pb::Timeline* tl, const std::string& name, bool loop);
void pauseAt(pb::Timeline* tl, int frame);
// Box of `node` in its parent's space contains p (false for a null node).
bool hits(pb::Node* node, float x, float y);
// Stops and removes every event listener (before any scene change).
void removeAllListeners();

}  // namespace shell
