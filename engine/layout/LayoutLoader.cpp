/*
 * Turns a decoded layout file into a tree of scene nodes or into a timeline. For a file loaded by
 * name, the pictures it refers to are handed to the texture cache first, then nodes are made in
 * record order, with embedded files built by recursion. One BuildContext lives for a single create
 * call and carries the files now being built and the embedded files already decoded. Layouts given
 * as bytes skip the picture step, so their embedded files are read when the build reaches them.
 */
#include "engine/layout/LayoutLoader.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/layout/LayoutFile.h"
#include "engine/layout/Timeline.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

#if __has_include("engine/scene/ParticleSystem.h")
#include "engine/scene/ParticleSystem.h"
#define PB_LAYOUT_HAS_PARTICLES 1
#elif __has_include("engine/renderer/ParticleSystem.h")
#include "engine/renderer/ParticleSystem.h"
#define PB_LAYOUT_HAS_PARTICLES 1
#endif

namespace pb {
namespace {

struct BuildContext {
    std::vector<std::string> stack;  // files being built, outermost first
    // Embedded files read while naming the pictures, so the build reads each once.
    std::map<std::string, std::shared_ptr<const layout::LayoutFile>> files;
};

// Successes are kept in ctx.files but failures are not, so two embeds of the same missing file
// each try the load again and each log a line.
std::shared_ptr<const layout::LayoutFile> loadEmbedded(const std::string& name, BuildContext& ctx) {
    auto it = ctx.files.find(name);
    if (it != ctx.files.end()) return it->second;
    auto file = LayoutLoader::load(name);
    if (file) ctx.files[name] = file;
    return file;
}

// Every picture a file's nodes, its embedded files (each read once, quietly:
// the build reports what is wrong where it always did) and its texture keys name.
void namePictures(const layout::LayoutFile& file, BuildContext& ctx, std::vector<std::string>& out,
                  std::vector<std::string>& seen) {
    for (const auto& r : file.nodes) {
        if (r.kind == layout::NodeKind::Sprite) {
            out.emplace_back(file.str(r.resource));
        } else if (r.kind == layout::NodeKind::Embed) {
            std::string name(file.str(r.resource));
            // The name is marked before the file is read, so files that embed each other end the
            // recursion here. A second embed of the same file is skipped too, since its pictures
            // are already listed.
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            auto* fu = FileUtils::getInstance();
            std::string path = fu->fullPathForFilename(name);
            if (path.empty()) continue;
            auto sub = layout::decode(fu->getDataFromFile(path), name, nullptr);
            if (!sub) continue;
            // Left here for loadEmbedded, which looks in ctx.files before it goes to disk.
            ctx.files[name] = sub;
            namePictures(*sub, ctx, out, seen);
        }
    }
    // Texture keys follow the pictures of the nodes, because the build asks for the nodes'
    // pictures while keys matter only once a timeline plays.
    for (const auto& t : file.tracks) {
        if (t.property != layout::Property::Texture) continue;
        for (uint32_t k = t.firstKey; k < t.firstKey + t.keyCount; ++k)
            if (file.keys[k].text != layout::kNone) out.emplace_back(file.str(file.keys[k].text));
    }
}

// Starts decoding a file's pictures on worker threads before its tree is built,
// in the order the build asks for them, so the first ones are ready first.
void prefetchPictures(const layout::LayoutFile& file, BuildContext& ctx) {
    std::vector<std::string> names, seen{file.fileName};
    namePictures(file, ctx, names, seen);
    std::vector<std::string> ordered;
    ordered.reserve(names.size());
    // The set only filters and the vector keeps the order of first use: a, b, a becomes a, b.
    // insert() copies the name, so moving it out afterwards leaves the set intact.
    std::unordered_set<std::string> once;
    for (auto& n : names)
        if (once.insert(n).second) ordered.push_back(std::move(n));
    TextureCache::getInstance()->prefetch(ordered);
}

Node* buildTree(const layout::LayoutFile& file, BuildContext& ctx);

// An embedded layout that cannot be built becomes an empty node, so the
// embedding file still loads and keeps its names.
Node* buildEmbedded(const std::string& name, BuildContext& ctx, const std::string& from) {
    // The stack includes the outermost file, so with a limit of 16 at most 16 files are open at
    // once, the outermost and 15 nested below it.
    if (int(ctx.stack.size()) >= layout::kMaxEmbedDepth) {
        logWarning("layout %s: embedded layouts nest deeper than %d at \"%s\"", from.c_str(), layout::kMaxEmbedDepth,
            name.c_str());
        return Node::create();
    }
    // Only files still being built are on the stack, so the same layout may be embedded twice side
    // by side; it is refused only inside itself.
    if (std::find(ctx.stack.begin(), ctx.stack.end(), name) != ctx.stack.end()) {
        logWarning("layout %s: \"%s\" embeds itself", from.c_str(), name.c_str());
        return Node::create();
    }
    auto file = loadEmbedded(name, ctx);
    if (!file) return Node::create();
    Node* n = buildTree(*file, ctx);
    return n ? n : Node::create();
}

// For an embed, n is the root of the embedded tree, so the embedding record replaces the name,
// tag, position, scale, colour and opacity that root got from its own file.
void applyRecord(Node* n, const layout::NodeRecord& r, const layout::LayoutFile& file, bool setSize) {
    n->setName(std::string(file.str(r.name)));
    n->setTag(r.tag);
    n->setAnchorPoint(Vec2(r.anchorX, r.anchorY));
    if (setSize) n->setContentSize(Size(r.width, r.height));
    n->setPosition(Vec2(r.x, r.y));
    n->setScaleX(r.scaleX);
    n->setScaleY(r.scaleY);
    n->setRotation(r.rotation);
    n->setVisible((r.flags & layout::kVisible) != 0);
    n->setOpacity(r.opacity);
    n->setColor(Color3B(r.r, r.g, r.b));
    // Cascading is only ever switched on, so an embedded root that enabled it in its own file
    // keeps it when the embedding record lacks the flag.
    if (r.flags & layout::kCascadeOpacity) n->setCascadeOpacityEnabled(true);
    if (r.flags & layout::kCascadeColor) n->setCascadeColorEnabled(true);
}

// Records come in tree order, parents before children: with parents -1, 0, 0, 1 each
// built[r.parent] is filled by the time it is needed. Record 0 is the root, so the file must hold
// at least one node.
Node* buildTree(const layout::LayoutFile& file, BuildContext& ctx) {
    // Pushed before any node is made so that buildEmbedded can see this file as open, and popped
    // at the end so that siblings may embed it again.
    ctx.stack.push_back(file.fileName);
    std::vector<Node*> built(file.nodes.size(), nullptr);
    for (size_t i = 0; i < file.nodes.size(); ++i) {
        const layout::NodeRecord& r = file.nodes[i];
        const std::string res(file.str(r.resource));
        Node* n = nullptr;
        bool setSize = true;
        switch (r.kind) {
            case layout::NodeKind::Node:
                n = Node::create();
                break;
            case layout::NodeKind::Sprite:
                // The sprite's size is its image's (or its rectangle's).
                n = (r.flags & layout::kHasRect) ? Sprite::create(res, Rect(r.rectX, r.rectY, r.rectW, r.rectH))
                                                 : Sprite::create(res);
                setSize = false;
                break;
            case layout::NodeKind::Particle:
#ifdef PB_LAYOUT_HAS_PARTICLES
                n = ParticleSystem::create(res);
                setSize = false;
#else
                logWarning("layout %s: particle node \"%s\" (%s) built as a plain node: no particle system in this build",
                    file.fileName.c_str(), std::string(file.str(r.name)).c_str(), res.c_str());
#endif
                break;
            case layout::NodeKind::Embed:
                n = buildEmbedded(res, ctx, file.fileName);
                // A size of 0 by 0 leaves the embedded root the size from its own file. If either
                // side is set both are applied, so 0 by 50 gives a width of zero.
                setSize = r.width != 0 || r.height != 0;
                break;
        }
        // Covers a create call that returned null and the particle case without a particle system.
        // Every slot in built must hold a node, or the children of this record would have no
        // parent to join.
        if (!n) n = Node::create();
        applyRecord(n, r, file, setSize);
        built[i] = n;
        if (r.parent >= 0) built[r.parent]->addChild(n, r.localZ);
        else n->setLocalZOrder(r.localZ);
    }
    ctx.stack.pop_back();
    return built[0];
}

}  // namespace

std::shared_ptr<const layout::LayoutFile> LayoutLoader::decodeData(std::vector<uint8_t> bytes,
                                                                   const std::string& name) {
    std::string error;
    auto file = layout::decode(std::move(bytes), name, &error);
    if (!file) logWarning("layout %s: %s", name.c_str(), error.c_str());
    return file;
}

std::shared_ptr<const layout::LayoutFile> LayoutLoader::load(const std::string& file) {
    auto* fu = FileUtils::getInstance();
    std::string path = fu->fullPathForFilename(file);
    if (path.empty()) {
        logWarning("layout %s: file not found", file.c_str());
        return nullptr;
    }
    std::vector<uint8_t> bytes = fu->getDataFromFile(path);
    return decodeData(std::move(bytes), file);
}

Node* LayoutLoader::createNode(const std::string& file) {
    auto data = load(file);
    if (!data) return nullptr;
    // One context serves both steps: prefetchPictures fills ctx.files and buildTree draws on it.
    // With separate contexts each embedded file would be decoded twice.
    BuildContext ctx;
    prefetchPictures(*data, ctx);
    return buildTree(*data, ctx);
}

Timeline* LayoutLoader::createTimeline(const std::string& file) {
    auto data = load(file);
    if (!data) return nullptr;
    BuildContext ctx;
    // No tree is built here, yet the pictures of the nodes are requested along with those of the
    // texture keys. The embedded files decoded on the way are dropped with ctx on return.
    prefetchPictures(*data, ctx);
    return Timeline::create(std::move(data));
}

Node* LayoutLoader::createNodeFromData(const uint8_t* data, size_t size, const std::string& name) {
    // The bytes are copied, so the caller may free its buffer after the call.
    auto file = decodeData(std::vector<uint8_t>(data, data + size), name);
    if (!file) return nullptr;
    BuildContext ctx;
    return buildTree(*file, ctx);
}

Timeline* LayoutLoader::createTimelineFromData(const uint8_t* data, size_t size, const std::string& name) {
    auto file = decodeData(std::vector<uint8_t>(data, data + size), name);
    return file ? Timeline::create(std::move(file)) : nullptr;
}

}  // namespace pb
