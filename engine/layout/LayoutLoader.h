#pragma once
// Builds node trees and timelines from ".csb" layout files (docs/layout-format.md).
// Files are found through FileUtils' search paths. A missing, malformed or
// truncated file gives one diagnostic line naming the file and the place, and
// null; nothing is half-built.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pb {

class Node;
class Timeline;
namespace layout { struct LayoutFile; }

class LayoutLoader {
public:
    // The tree of a layout file (autoreleased), or null.
    static Node* createNode(const std::string& file);
    // The timeline of a layout file (autoreleased, not yet running), or null.
    static Timeline* createTimeline(const std::string& file);

    // The same from bytes in memory; `name` is used in diagnostics and for
    // the recursion guard of embedded layouts.
    static Node* createNodeFromData(const uint8_t* data, size_t size, const std::string& name);
    static Timeline* createTimelineFromData(const uint8_t* data, size_t size, const std::string& name);

    // Reads and decodes a file; null after one diagnostic line.
    static std::shared_ptr<const layout::LayoutFile> load(const std::string& file);
    static std::shared_ptr<const layout::LayoutFile> decodeData(std::vector<uint8_t> bytes, const std::string& name);
};

}  // namespace pb
