#pragma once
// Scene-graph node: transform, colour/opacity cascade, z-ordered children,
// lifecycle hooks, and the entry points to actions and schedules.
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

namespace pb {

class Action;
class Scene;
class Renderer;
class Touch;
class GLProgramState;

// Draw flags passed down a visit.
enum : uint32_t { kFlagTransformDirty = 1u, kFlagContentDirty = 2u };

class Node : public Ref {
public:
    static Node* create();
    Node();
    ~Node() override;
    virtual bool init() { return true; }

    // --- transform ---------------------------------------------------------
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return _position; }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    // Position as a fraction of the parent's content size.
    void setNormalizedPosition(const Vec2& p);

    virtual void setAnchorPoint(const Vec2& a);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    Vec2 getAnchorPointInPoints() const { return {_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height}; }

    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return _contentSize; }

    virtual void setScale(float s) { setScaleX(s); setScaleY(s); }
    void setScale(float sx, float sy) { setScaleX(sx); setScaleY(sy); }
    virtual void setScaleX(float s);
    virtual void setScaleY(float s);
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Degrees, clockwise.
    virtual void setRotation(float deg);
    float getRotation() const { return _rotation; }

    // When true the position places the node's origin; the anchor stays the
    // pivot of scale and rotation (layers and scenes).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchor; }

    // Extra transform applied after the node's own (identity unless set).
    void setAdditionalTransform(const AffineTransform& t);

    AffineTransform getNodeToParentAffineTransform() const;
    AffineTransform getParentToNodeAffineTransform() const { return getNodeToParentAffineTransform().invert(); }
    AffineTransform getNodeToWorldAffineTransform() const;
    AffineTransform getWorldToNodeAffineTransform() const { return getNodeToWorldAffineTransform().invert(); }

    // Box of the content in the parent's space.
    virtual Rect getBoundingBox() const;
    // Box of the content in world space.
    Rect getBoundingBoxInWorld() const;

    Vec2 convertToNodeSpace(const Vec2& world) const;
    Vec2 convertToWorldSpace(const Vec2& local) const;
    Vec2 convertToNodeSpaceAR(const Vec2& world) const;   // relative to the anchor
    Vec2 convertToWorldSpaceAR(const Vec2& local) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;

    // --- visibility, colour ---------------------------------------------
    virtual void setVisible(bool v) { _visible = v; }
    bool isVisible() const { return _visible; }
    // Visible with every ancestor.
    bool isVisibleInTree() const;

    virtual void setOpacity(uint8_t o);
    uint8_t getOpacity() const { return _realOpacity; }
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setCascadeOpacityEnabled(bool e);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);

    virtual void setColor(const Color3B& c);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setCascadeColorEnabled(bool e);
    bool isCascadeColorEnabled() const { return _cascadeColor; }
    virtual void updateDisplayedColor(const Color3B& parentColor);

    // --- z-order, names, tags -------------------------------------------
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    virtual void setGlobalZOrder(float z) { _globalZOrder = z; }
    float getGlobalZOrder() const { return _globalZOrder; }
    void setName(const std::string& n) { _name = n; }
    const std::string& getName() const { return _name; }
    void setTag(int t) { _tag = t; }
    int getTag() const { return _tag; }
    static constexpr int INVALID_TAG = -1;
    void setUserData(void* d) { _userData = d; }
    void* getUserData() const { return _userData; }

    // --- children ---------------------------------------------------------
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    // Depth-first search through the whole subtree.
    Node* findDescendantByName(const std::string& name) const;
    template <class T> T getChildByName(const std::string& name) const { return dynamic_cast<T>(getChildByName(name)); }
    // Children in draw order (sorted by local z, then order of arrival).
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void reorderChild(Node* child, int localZOrder);
    void sortAllChildren() const;
    Scene* getScene() const;

    // --- lifecycle --------------------------------------------------------
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and schedules, removes listeners; recurses into children.
    virtual void cleanup();
    bool isRunning() const { return _running; }

    // --- actions ----------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- schedules (run on the main loop after input and posted tasks) ----
    using SchedFunc = std::function<void(float)>;
    void scheduleUpdate();                // calls update(dt) every frame
    void unscheduleUpdate();
    virtual void update(float /*dt*/) {}
    void schedule(const SchedFunc& fn, const std::string& key);
    void schedule(const SchedFunc& fn, float interval, const std::string& key);
    void schedule(const SchedFunc& fn, float interval, unsigned repeat, float delay, const std::string& key);
    void scheduleOnce(const SchedFunc& fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // Pauses/resumes this node's actions, schedules and listeners.
    virtual void pause();
    virtual void resume();

    // --- drawing -------------------------------------------------------
    // Visit children with local z < 0, self, then the rest.
    virtual void visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t parentFlags);
    virtual void draw(Renderer* /*renderer*/, const AffineTransform& /*transform*/, uint32_t /*flags*/) {}
    // Per-node shader program and uniforms (renderer-owned type; may be null).
    // Defined by the renderer: retains s in _programStateRef, releases the old one.
    void setGLProgramState(GLProgramState* s);
    GLProgramState* getGLProgramState() const { return _programState; }

    // Order of arrival among siblings; stable draw/touch ordering.
    unsigned getOrderOfArrival() const { return _orderOfArrival; }

    // Dump of the subtree for debugging.
    std::string describeTree(int depth = 0) const;

protected:
    void insertChild(Node* child, int z);
    void detachChild(Node* child, size_t index, bool cleanup);
    void markTransformDirty() { _transformDirty = true; }
    // The node-to-parent transform, brought up to date.
    const AffineTransform& nodeToParent() const;

    // What a frame's actions and visit read and write comes first, together
    // (what a move or a turn writes closest): with thousands of nodes each
    // visit starts out of cache, and every line it touches is a wait.
    Vec2 _position;
    float _rotation = 0;
    mutable bool _transformDirty = true;
    bool _visible = true;
    bool _ignoreAnchor = false;
    bool _useAdditional = false;
    float _scaleX = 1, _scaleY = 1;
    Vec2 _anchorPoint;
    Size _contentSize;
    mutable AffineTransform _transform;
    int _localZOrder = 0;
    float _globalZOrder = 0;
    uint8_t _realOpacity = 255, _displayedOpacity = 255;
    Color3B _realColor, _displayedColor;
    bool _cascadeOpacity = false, _cascadeColor = false;
    mutable bool _reorderDirty = false;
    bool _running = false;
    mutable std::vector<Node*> _children;
    GLProgramState* _programState = nullptr;

    AffineTransform _additional;
    unsigned _orderOfArrival = 0;
    int _tag = INVALID_TAG;
    std::string _name;
    void* _userData = nullptr;
    Node* _parent = nullptr;
    RefPtr<Ref> _programStateRef;  // the same object, held without the full type
};

}  // namespace pb
