#pragma once
// Command queue and batching GL ES 2 renderer.
//
// A visit queues commands; render() sorts each queue by global z-order (ties
// keep submission order, i.e. scene order), merges neighbouring quads that
// share texture, program state and blend function into one draw call, uploads
// all vertices once and executes; before that, quads hidden behind later
// opaque ones are left out or cut to what shows (Occlusion.h). Custom commands run a function at their
// place in that order; a group (a render target's pass) is a nested queue
// with a function before and after it, sorted on its own.
//
// Vertices are in world space (design points); the projection maps the
// current target's size to clip space.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/GL.h"

namespace pb {

class Texture2D;
class GLProgramState;
class DamageList;
class DamageRegion;
struct PixelRect;
class DamageTracker;

struct V2F_C4B_T2F {
    float x, y;
    Color4B color;
    float u, v;
};

// Corners in the order top-left, bottom-left, top-right, bottom-right.
struct Quad {
    V2F_C4B_T2F tl, bl, tr, br;
};

struct BlendFunc {
    GLenum src, dst;
    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    bool operator!=(const BlendFunc& o) const { return !(*this == o); }
    static const BlendFunc DISABLE;                  // GL_ONE, GL_ZERO
    static const BlendFunc ALPHA_PREMULTIPLIED;      // GL_ONE, GL_ONE_MINUS_SRC_ALPHA
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;  // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA
    static const BlendFunc ADDITIVE;                 // GL_SRC_ALPHA, GL_ONE
};

// A function run at a global z-order. The object must outlive the render()
// that executes it (keep it as a member of the node that queues it).
class CustomCommand {
public:
    void init(float globalZ) { _z = globalZ; }
    float getGlobalZ() const { return _z; }
    std::function<void()> func;

private:
    float _z = 0;
};

class Renderer {
public:
    // The process's renderer (the director draws with it).
    static Renderer* shared();

    Renderer();
    ~Renderer();

    // --- queueing -----------------------------------------------------------
    // Copies the quads. tex null = the 1x1 white texture; state null = the
    // standard program. Texture and state are retained until executed.
    void addQuads(const Quad* quads, size_t n, Texture2D* tex, GLProgramState* state, const BlendFunc& blend,
                  float globalZ);
    void addCommand(CustomCommand* cmd);
    void addCustom(float globalZ, std::function<void()> fn);
    // Commands added until popGroup() form a nested queue placed at globalZ;
    // before() runs first and after() last when it executes. Without either
    // function the group only places its commands (no state changes between
    // them and their neighbours, so it hides and is hidden like them).
    void pushGroup(float globalZ, std::function<void()> before, std::function<void()> after);
    void popGroup();
    size_t queuedCommands() const;

    // --- executing ----------------------------------------------------------
    // Executes everything queued, now. Commands queued while executing wait
    // for the next call.
    void render();
    void flush() { render(); }

    // --- immediate state (frame set-up, custom commands, render targets) ------
    // Binds a framebuffer and sets viewport and projection for a target of
    // targetW x targetH points drawn into viewport (device pixels).
    struct TargetState {
        GLint fbo = 0;
        Rect viewport;
        Size size;
    };
    TargetState getTarget() const { return _target; }
    void setTarget(const TargetState& t);
    // Clears colour, depth and stencil of the bound target (all channels,
    // whatever the colour mask).
    void clear(float r, float g, float b, float a);
    void setColorMask(bool r, bool g, bool b, bool a);
    // RGBA bytes of the bound framebuffer, bottom row first. Parts outside the
    // target read as zero. False without GL.
    bool readPixels(int x, int y, int w, int h, uint8_t* out);
    std::vector<uint8_t> readPixels(int x, int y, int w, int h);
    const float* getProjection() const { return _proj; }
    Texture2D* getWhiteTexture();

    // Quads hidden behind later opaque ones are left out (Occlusion.h); off
    // draws everything queued, to compare.
    void setHideCovered(bool on) { _hideCovered = on; }
    bool isHidingCovered() const { return _hideCovered; }

    // --- partial redraw (Damage.h) ---------------------------------------------
    // One frame on the view's own frame buffer (fbo 0), framed by the
    // director's draw. The first pass drawn into it (the game) is compared
    // with the last frame's and drawn, clear included, only inside the
    // rectangles where it changed, when the surface still holds the frame
    // drawn `bufferAge` frames ago (0: unknown, so everything is drawn; the
    // last damages are kept for ages up to kFramesKept). Later passes (the
    // director's overlay) are drawn whole; the first pass is redrawn where
    // they drew in the frame the surface holds. Anything that cannot be
    // compared draws the whole frame.
    static constexpr int kFramesKept = 4;
    void beginFrame(int bufferAge, int frameWidth, int frameHeight);
    void endFrame();
    // On by default; off draws every frame whole.
    void setPartialRedraw(bool on);
    bool isPartialRedraw() const { return _partial; }
    // The next frame is drawn whole (the surface's content is not known).
    void forgetFrames();
    // For tests: every first pass drawn partially is read back, drawn again
    // whole and read again; the two must be the same bytes (a difference is
    // logged as an error and counted). getCheckedFrames counts the passes
    // compared.
    void setCheckPartialRedraw(bool on);
    unsigned getCheckedFrames() const { return _checkedFrames; }
    unsigned getCheckMismatches() const { return _checkMismatches; }

    // A software rasteriser that bins a whole frame before its threads start
    // (Mesa's llvmpipe) draws sooner when handed the frame in pieces: after
    // this many quads the renderer flushes, so the threads rasterise one piece
    // while the next is set up. Only in a render() whose quads cover at most
    // kMaxPieceQuadPixels each on average: with larger ones the rasteriser is
    // the limit, and the end of each piece costs more than the overlap gives.
    // 0: no flush inside render(); negative (the default): chosen from the
    // driver when GL is first used in a context, kSoftwareFlushQuads for
    // llvmpipe, else 0 (a tiling GPU would pay for a pass per piece).
    static constexpr unsigned kSoftwareFlushQuads = 2048;
    static constexpr double kMaxPieceQuadPixels = 256;
    void setFlushEvery(int quads) {
        _flushSetting = quads;
        if (quads >= 0) _flushEvery = static_cast<unsigned>(quads);
        else _flushGen = 0;  // asked of the driver again at the next render()
    }
    unsigned getFlushEvery() const { return _flushEvery; }

    // --- statistics -----------------------------------------------------------
    unsigned getDrawCalls() const { return _drawCalls; }
    // Flushes render() made inside frames (setFlushEvery).
    unsigned getPieceFlushes() const { return _pieceFlushes; }
    unsigned getQuadsDrawn() const { return _quadsDrawn; }
    // Draw calls of the standard program whose vertices were all opaque
    // white: they drew with a program that skips the colour (the same pixels,
    // less work per vertex and per pixel).
    unsigned getUntintedDrawCalls() const { return _untintedDraws; }
    // Pixels the drawn quads cover (clipped to their target), when counting is
    // on: the fill rate a frame asks of the rasteriser.
    void setCountFill(bool on) { _countFill = on; }
    double getFillPixels() const { return _fillPixels; }
    // The same pixels by texture file (empty for the white texture and
    // pictures made in memory): where the fill comes from.
    const std::map<std::string, double>& getFillByTexture() const { return _fillByTexture; }
    // The part of the fill drawn inside the frame's damage (all of it when
    // the frame is drawn whole), and the frame-buffer pixels the first pass
    // redrew (the damage's area).
    double getFillDrawnPixels() const { return _fillDrawnPixels; }
    double getDamagePixels() const { return _damagePixels; }
    bool wasDrawnWhole() const { return _drawnWhole; }
    // While fill is counted, each draw executed is shown to this function
    // (frame statistics and dumps): texture (null: white), blend, program
    // state (null: the standard one), its quads and the pixels they cover.
    struct DrawSeen {
        const Texture2D* tex;
        BlendFunc blend;
        const GLProgramState* state;
        const Quad* quads;
        uint32_t count;
        double fill;
    };
    void setDrawObserver(std::function<void(const DrawSeen&)> fn) { _drawObserver = std::move(fn); }
    // Device pixels a quad covers inside the current target.
    double fillOf(const Quad& q) const;
    // Device pixels a point of the current target covers (0 without a size).
    double pixelsPerPoint() const;
    void resetStats() {
        _drawCalls = _quadsDrawn = _untintedDraws = _pieceFlushes = 0;
        _fillPixels = _fillDrawnPixels = _damagePixels = 0;
        _drawnWhole = false;
        _fillByTexture.clear();
    }

private:
    enum class CmdType : uint8_t { Quads, Custom, CustomPtr, Group };
    struct Cmd {
        CmdType type;
        bool untinted;  // quads: every vertex opaque white
        float z;
        RefPtr<Texture2D> tex;  // held until executed
        RefPtr<GLProgramState> state;
        BlendFunc blend;
        uint32_t first, count;  // quads; or index into functions/groups
        CustomCommand* ptr;
    };
    struct Group {
        std::function<void()> before, after;
        int queue;
    };
    enum class OpType : uint8_t { Draw, Custom, CustomPtr, GroupBefore, GroupAfter };
    struct Op {
        OpType type;
        bool untinted;
        Texture2D* tex;
        GLProgramState* state;
        BlendFunc blend;
        uint32_t first, count;
        CustomCommand* ptr;
    };
    struct Frame;  // what one render() executes; kept with its capacity

    std::vector<Cmd>& current();
    void flatten(Frame& f, int queue);
    // Leaves out what later opaque quads hide (Occlusion.h); ops flagged in
    // `moving` hide nothing.
    void hideCovered(Frame& f, const std::vector<char>* moving);
    bool markOpaqueQuads(Frame& f, const Op& op);
    void stage(Frame& f);
    void execute(Frame& f, const DamageRegion* clip);
    // Partial redraw: the pass's elements (Damage.h), then where to draw it
    // (null: whole) (RendererDamage.cpp).
    const DamageRegion* trackPass(Frame& f);
    // The first pass's ops changed since the last frame (null: no rule).
    const std::vector<char>* movingOps(Frame& f);
    void changedOps(const Frame& f, const std::vector<char>& perQuad, std::vector<char>& out) const;
    void describe(const Frame& f, DamageList& into, const PixelRect& frame) const;
    void countFill(const Frame& f, const DamageRegion* clip, double px);
    // Each op's box in frame-buffer pixels (empty for code).
    const std::vector<PixelRect>& opBoxes(const Frame& f, const PixelRect& frame);
    // Draws or code outside any render target's pass.
    bool drawsOnTarget(const Frame& f) const;
    // Reads the pass drawn partially, draws it again whole, compares.
    void checkPass(Frame& f);
    // all: depth and stencil too; else the colour only.
    void doClear(bool all);
    void ensureGL();
    void upload(const Quad* quads, size_t n);
    void bindForDraw(const Op& op);
    // The piece size for this frame's draws (setFlushEvery): 0 when it has
    // too few quads to cut or they are too large.
    uint32_t piecesFor(const Frame& f, const std::vector<Quad>& verts) const;

    // Queued and executing commands: two frames swapped at each render(), so
    // their storage is reused rather than allocated every frame.
    std::unique_ptr<Frame> _queued, _running;
    std::vector<int> _stack;
    bool _executing = false;

    TargetState _target;
    float _proj[16];
    bool _mask[4] = {true, true, true, true};

    unsigned _gen = 0;
    // Vertex buffers used in turn, one per render(), each kept at its size:
    // a driver still reading last frame's vertices is never made to wait.
    static constexpr int kVertexBuffers = 3;
    GLuint _vbo[kVertexBuffers] = {}, _ibo = 0;
    size_t _vboBytes[kVertexBuffers] = {};
    int _nextVbo = 0;
    RefPtr<Texture2D> _white;
    // Cached GL state, valid within one render().
    GLuint _curTex = 0;
    GLProgramState* _curState = nullptr;
    BlendFunc _curBlend{0, 0};
    bool _blendOn = false;

    bool _hideCovered = true;
    int _flushSetting = -1;  // negative: from the driver
    unsigned _flushEvery = 0;
    unsigned _flushGen = 0;  // context generation _flushEvery was chosen for
    unsigned _drawCalls = 0, _quadsDrawn = 0, _untintedDraws = 0, _pieceFlushes = 0;
    bool _countFill = false;
    double _fillPixels = 0;
    std::map<std::string, double> _fillByTexture;
    double _fillDrawnPixels = 0, _damagePixels = 0;
    bool _drawnWhole = false;

    std::unique_ptr<DamageTracker> _damage;
    bool _partial = true;
    bool _check = false;
    float _clearColor[4] = {0, 0, 0, 1};
    bool _clearPending = false;  // the frame's clear, drawn with its first pass
    unsigned _checkedFrames = 0, _checkMismatches = 0;
    std::function<void(const DrawSeen&)> _drawObserver;
};

}  // namespace pb
