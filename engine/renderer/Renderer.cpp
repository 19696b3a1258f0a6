#include "engine/renderer/Renderer.h"

#include <cmath>

#include <algorithm>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/renderer/Damage.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/Occlusion.h"
#include "engine/renderer/Texture2D.h"

namespace pb {

const BlendFunc BlendFunc::DISABLE{GL_ONE, GL_ZERO};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE{GL_SRC_ALPHA, GL_ONE};

// 16-bit indices: 4 vertices a quad, so at most 16384 quads a draw call.
static constexpr uint32_t kMaxQuadsPerDraw = 16384;

struct Renderer::Frame {
    std::vector<std::vector<Cmd>> queues{1};
    size_t queuesUsed = 1;  // queues past this are spare, empty
    std::vector<Quad> quads;
    std::vector<std::function<void()>> funcs;
    std::vector<Group> groups;
    std::vector<Op> ops;
    // The quads in drawing order, when that is not the order they came in.
    std::vector<Quad> staging;
    bool staged = false;
    // Hidden-surface removal's working storage.
    Occlusion occlusion;
    std::vector<Occlusion::Span> spans;
    std::vector<uint8_t> quadCovers;
    std::vector<Quad> coreCovers;  // where quadCovers says kCoreCovers

    int addQueue() {
        if (queuesUsed == queues.size()) queues.emplace_back();
        return static_cast<int>(queuesUsed++);
    }
    // Empties everything and keeps the storage.
    void clear() {
        for (size_t i = 0; i < queuesUsed; ++i) queues[i].clear();
        queuesUsed = 1;
        quads.clear();
        funcs.clear();
        groups.clear();
        ops.clear();
        staging.clear();
        staged = false;
    }
    size_t commands() const {
        size_t n = 0;
        for (size_t i = 0; i < queuesUsed; ++i) n += queues[i].size();
        return n;
    }
};

// A quad the standard program would multiply by 1: every corner opaque white.
static bool isUntinted(const Quad& q) {
    auto white = [](const Color4B& c) { return (c.r & c.g & c.b & c.a) == 255; };
    return white(q.tl.color) && white(q.bl.color) && white(q.tr.color) && white(q.br.color);
}

// The standard program without the vertex colour: for untinted quads it
// gives the same pixels (the texel times exactly 1) with one interpolant
// fewer per vertex and no multiply per pixel.
static const char* const kUntintedVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
uniform mat4 u_PMatrix;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_PMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

static const char* const kUntintedFrag = R"(
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// Its own state, not a shared one: those are dropped with their context.
static GLProgramState* untintedState() {
    static GLProgramState* s = [] {
        auto* p = new GLProgram();  // both kept for the process's life
        p->initWithByteArrays(kUntintedVert, kUntintedFrag);
        auto* st = new GLProgramState();
        st->init(p);
        p->release();  // the state holds it
        return st;
    }();
    return s;
}

Renderer* Renderer::shared() {
    static Renderer* r = new Renderer();
    return r;
}

static void ortho(float* m, float w, float h) {
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = 2.0f / (w > 0 ? w : 1);
    m[5] = 2.0f / (h > 0 ? h : 1);
    m[10] = -1.0f / 1024.0f;
    m[12] = -1.0f;
    m[13] = -1.0f;
    m[15] = 1.0f;
}

Renderer::Renderer()
    : _queued(std::make_unique<Frame>()), _running(std::make_unique<Frame>()),
      _damage(std::make_unique<DamageTracker>()) {
    _stack.push_back(0);
    _target.size = Size(960, 640);
    _target.viewport = Rect(0, 0, 960, 640);
    ortho(_proj, 960, 640);
}

Renderer::~Renderer() {
    render();
    _white = nullptr;
    if (_gen == gl::contextGeneration() && gl::hasContext()) {
        if (_vbo[0]) glDeleteBuffers(kVertexBuffers, _vbo);
        if (_ibo) glDeleteBuffers(1, &_ibo);
    }
}

// --- queueing ----------------------------------------------------------------

std::vector<Renderer::Cmd>& Renderer::current() { return _queued->queues[_stack.back()]; }

void Renderer::addQuads(const Quad* quads, size_t n, Texture2D* tex, GLProgramState* state, const BlendFunc& blend,
                        float globalZ) {
    if (!n) return;
    auto& q = current();
    auto& all = _queued->quads;
    uint32_t first = static_cast<uint32_t>(all.size());
    if (n == 1) all.push_back(*quads);  // a sprite's quad: the common case, and cheaper
    else all.insert(all.end(), quads, quads + n);
    bool untinted = true;
    for (size_t i = 0; i < n && untinted; ++i) untinted = isUntinted(quads[i]);
    if (!q.empty()) {
        Cmd& last = q.back();
        if (last.type == CmdType::Quads && last.z == globalZ && last.tex.get() == tex && last.state.get() == state &&
            last.blend == blend && last.first + last.count == first) {
            last.count += static_cast<uint32_t>(n);
            last.untinted = last.untinted && untinted;
            return;
        }
    }
    q.push_back(Cmd{CmdType::Quads, untinted, globalZ, RefPtr<Texture2D>(tex), RefPtr<GLProgramState>(state), blend,
                    first, static_cast<uint32_t>(n), nullptr});
}

void Renderer::addCommand(CustomCommand* cmd) {
    if (!cmd) return;
    current().push_back(Cmd{CmdType::CustomPtr, false, cmd->getGlobalZ(), {}, {}, {}, 0, 0, cmd});
}

void Renderer::addCustom(float globalZ, std::function<void()> fn) {
    uint32_t idx = static_cast<uint32_t>(_queued->funcs.size());
    _queued->funcs.push_back(std::move(fn));
    current().push_back(Cmd{CmdType::Custom, false, globalZ, {}, {}, {}, idx, 0, nullptr});
}

void Renderer::pushGroup(float globalZ, std::function<void()> before, std::function<void()> after) {
    int qi = _queued->addQueue();
    uint32_t gi = static_cast<uint32_t>(_queued->groups.size());
    _queued->groups.push_back(Group{std::move(before), std::move(after), qi});
    current().push_back(Cmd{CmdType::Group, false, globalZ, {}, {}, {}, gi, 0, nullptr});
    _stack.push_back(qi);
}

void Renderer::popGroup() {
    if (_stack.size() <= 1) {
        logWarning("Renderer: popGroup without a matching pushGroup");
        return;
    }
    _stack.pop_back();
}

size_t Renderer::queuedCommands() const { return _queued->commands(); }

// --- executing ---------------------------------------------------------------

void Renderer::render() {
    if (_executing) return;  // a command asked for a flush: its queue runs next time
    if (_stack.size() > 1) {
        logWarning("Renderer: %zu group(s) still open at render; closing them", _stack.size() - 1);
        _stack.resize(1);
    }
    // Commands queued while these execute go to the other (empty) frame.
    std::swap(_queued, _running);
    Frame& f = *_running;
    _stack.assign(1, 0);
    _executing = true;
    flatten(f, 0);
    if (gl::hasContext()) {
        // Compared after hiding: the pieces a cover leaves can differ by a
        // rounding step from the quad they were cut from, so only the quads
        // actually drawn say which pixels stay the same.
        if (_hideCovered) hideCovered(f, movingOps(f));
        const DamageRegion* clip = trackPass(f);
        execute(f, clip);
        if (clip && _check) checkPass(f);
    } else {
        // No GL: nothing is drawn, but code queued to run still runs.
        for (auto& op : f.ops) {
            if (op.type == OpType::Custom) f.funcs[op.first]();
            else if (op.type == OpType::CustomPtr && op.ptr->func) op.ptr->func();
            else if (op.type == OpType::GroupBefore && f.groups[op.first].before) f.groups[op.first].before();
            else if (op.type == OpType::GroupAfter && f.groups[op.first].after) f.groups[op.first].after();
        }
    }
    f.clear();  // and with the commands, the textures and states they held
    _executing = false;
}

// Ops refer to the quads where they were queued. Neighbouring draws that
// share texture, program and blend become one; when such neighbours are not
// next to each other in the queued quads (a z-order sort or a group moved
// them), stage() copies the quads into drawing order so they can still merge.
void Renderer::flatten(Frame& f, int qi) {
    auto& q = f.queues[qi];
    auto byZ = [](const Cmd& a, const Cmd& b) { return a.z < b.z; };
    if (!std::is_sorted(q.begin(), q.end(), byZ)) std::stable_sort(q.begin(), q.end(), byZ);
    for (const Cmd& c : q) {
        switch (c.type) {
            case CmdType::Quads: {
                if (!f.ops.empty()) {
                    Op& last = f.ops.back();
                    if (last.type == OpType::Draw && last.tex == c.tex.get() && last.state == c.state.get() &&
                        last.blend == c.blend) {
                        if (last.first + last.count == c.first) {
                            last.count += c.count;
                            last.untinted = last.untinted && c.untinted;
                            break;
                        }
                        f.staged = true;
                    }
                }
                f.ops.push_back(Op{OpType::Draw, c.untinted, c.tex.get(), c.state.get(), c.blend, c.first, c.count, nullptr});
                break;
            }
            case CmdType::Custom:
                f.ops.push_back(Op{OpType::Custom, false, nullptr, nullptr, {}, c.first, 0, nullptr});
                break;
            case CmdType::CustomPtr:
                f.ops.push_back(Op{OpType::CustomPtr, false, nullptr, nullptr, {}, 0, 0, c.ptr});
                break;
            case CmdType::Group: {
                // A group with nothing to run around it only orders its
                // commands: they join the stretch around them.
                const bool bare = !f.groups[c.first].before && !f.groups[c.first].after;
                if (!bare) f.ops.push_back(Op{OpType::GroupBefore, false, nullptr, nullptr, {}, c.first, 0, nullptr});
                flatten(f, f.groups[c.first].queue);
                if (!bare) f.ops.push_back(Op{OpType::GroupAfter, false, nullptr, nullptr, {}, c.first, 0, nullptr});
                break;
            }
        }
    }
}

void Renderer::stage(Frame& f) {
    f.staging.reserve(f.quads.size());
    size_t out = 0;
    for (size_t i = 0; i < f.ops.size(); ++i) {
        Op op = f.ops[i];
        if (op.type == OpType::Draw) {
            uint32_t at = static_cast<uint32_t>(f.staging.size());
            f.staging.insert(f.staging.end(), f.quads.begin() + op.first, f.quads.begin() + op.first + op.count);
            op.first = at;
            if (out > 0) {
                Op& last = f.ops[out - 1];
                if (last.type == OpType::Draw && last.tex == op.tex && last.state == op.state && last.blend == op.blend) {
                    last.count += op.count;
                    last.untinted = last.untinted && op.untinted;
                    continue;
                }
            }
        }
        f.ops[out++] = op;
    }
    f.ops.resize(out);
}

// In a pass of draws only, with no cover (no unblended draw, no quad marked
// opaque), nothing can hide anything: the hidden-surface step would only
// leave out the quads whose box, clipped to the target, is empty (its own
// test, below). Then those go here, without the step's copy and its work per
// quad (sprites turning in thousands, all blended, a few off the screen).
static bool nothingCovers(const std::vector<Occlusion::Span>& spans) {
    for (const Occlusion::Span& s : spans)
        if (s.kind != Occlusion::Span::Draw || s.covers || s.someCover) return false;
    return true;
}

static bool outsideTarget(const Quad& q, const Occlusion::Box& target) {
    Occlusion::Box b = Occlusion::boundsOf(q);
    return !Occlusion::clip(b, target);
}

// Leaves out the quads wholly outside the target, the rest in drawing order;
// false (nothing moved) when there are none. One look at each quad: draws in
// the order of their quads compact in place, others are copied.
static bool dropOutside(std::vector<Quad>& quads, std::vector<Quad>& staging, std::vector<Occlusion::Span>& spans,
                        const Size& target) {
    const Occlusion::Box box{0, 0, target.width, target.height};
    bool ascending = true;
    uint32_t end = 0;
    for (const Occlusion::Span& s : spans) {
        ascending = ascending && s.first >= end;
        end = s.first + s.count;
    }
    if (!ascending) {
        bool any = false;
        for (const Occlusion::Span& s : spans)
            for (uint32_t i = s.first; i < s.first + s.count && !any; ++i) any = outsideTarget(quads[i], box);
        if (!any) return false;
        staging.resize(quads.size());
    }
    std::vector<Quad>& out = ascending ? quads : staging;
    bool moved = !ascending;
    uint32_t n = 0;
    for (Occlusion::Span& s : spans) {
        const uint32_t first = n;
        for (uint32_t i = s.first; i < s.first + s.count; ++i) {
            if (outsideTarget(quads[i], box)) continue;
            if (&out[n] != &quads[i]) {
                out[n] = quads[i];
                moved = true;
            }
            ++n;
        }
        moved = moved || s.first != first || s.count != n - first;
        s.first = first;
        s.count = n - first;
    }
    if (!moved) return false;
    out.resize(n);
    if (!ascending) {
        quads.swap(staging);
        staging.clear();
    }
    return true;
}

// A blended draw's quads that overwrite what they cover all the same: at
// full opacity, sampling only opaque texels (an opaque picture, or inside an
// opaque part of its cell table, whose cells were measured with a texel of
// margin for filtering), under a blend that then keeps nothing of the target;
// or only the part of one over the picture's opaque core (f.coreCovers).
// Marks them in f.quadCovers; true when any is.
bool Renderer::markOpaqueQuads(Frame& f, const Op& op) {
    Texture2D* tex = op.tex;
    if (!tex || tex->getName() == 0) return false;
    if (op.blend != BlendFunc::ALPHA_PREMULTIPLIED && op.blend != BlendFunc::ALPHA_NON_PREMULTIPLIED) return false;
    const bool whole = tex->isOpaque();
    if (!whole && tex->getOpaqueCellArea() <= 0) return false;
    if (f.quadCovers.size() != f.quads.size()) f.quadCovers.assign(f.quads.size(), 0);
    const Rect& stored = tex->getStoredRect();
    // Texture coordinates are the picture's pixels divided by the stored size.
    constexpr float kSlack = 1e-3f;  // texels; well inside the margin
    bool any = false;
    for (uint32_t i = 0; i < op.count; ++i) {
        const Quad& q = f.quads[op.first + i];
        uint8_t& mark = f.quadCovers[op.first + i];
        mark = 0;
        if ((q.tl.color.a & q.bl.color.a & q.tr.color.a & q.br.color.a) != 255) continue;
        if (!whole) {
            const float u0 = std::min({q.tl.u, q.bl.u, q.tr.u, q.br.u}), u1 = std::max({q.tl.u, q.bl.u, q.tr.u, q.br.u});
            const float v0 = std::min({q.tl.v, q.bl.v, q.tr.v, q.br.v}), v1 = std::max({q.tl.v, q.bl.v, q.tr.v, q.br.v});
            const float x0 = stored.origin.x + u0 * stored.size.width, x1 = stored.origin.x + u1 * stored.size.width;
            const float y0 = stored.origin.y + v0 * stored.size.height, y1 = stored.origin.y + v1 * stored.size.height;
            bool inside = false;
            for (const PicturePart& p : tex->getCellParts()) {
                if (p.opaque && x0 >= p.rect.getMinX() - kSlack && x1 <= p.rect.getMaxX() + kSlack &&
                    y0 >= p.rect.getMinY() - kSlack && y1 <= p.rect.getMaxY() + kSlack) {
                    inside = true;
                    break;
                }
            }
            if (!inside) {
                // Else it may still overwrite what lies under the part of it
                // over the picture's opaque core (a sprite drawn as one quad).
                const Rect& core = tex->getOpaqueCore();
                if (core.size.width <= 0) continue;
                if (f.coreCovers.size() < f.quads.size()) f.coreCovers.resize(f.quads.size());
                if (!Occlusion::partOver(q, tex->texU(core.getMinX()), tex->texU(core.getMaxX()),
                                         tex->texV(core.getMinY()), tex->texV(core.getMaxY()), Occlusion::kMinCutArea,
                                         f.coreCovers[op.first + i]))
                    continue;
                mark = Occlusion::kCoreCovers;
                any = true;
                continue;
            }
        }
        mark = Occlusion::kCovers;
        any = true;
    }
    return any;
}

void Renderer::hideCovered(Frame& f, const std::vector<char>* moving) {
    using Span = Occlusion::Span;
    std::vector<Span>& spans = f.spans;
    spans.assign(f.ops.size(), Span());
    for (size_t i = 0; i < f.ops.size(); ++i) {
        const Op& op = f.ops[i];
        Span& s = spans[i];
        if (op.type == OpType::Draw) {
            s.kind = Span::Draw;
            s.first = op.first;
            s.count = op.count;
            // Unblended, by the standard program (no discard), with a texture
            // that will be drawn: every covered pixel is written.
            const bool standard = !op.state || op.state->getGLProgram() == GLProgram::getStandard();
            s.covers = op.blend == BlendFunc::DISABLE && (!op.tex || op.tex->getName() != 0) && standard;
            // Moved since the last frame (partial redraw): hiding nothing
            // keeps the parts under it as they were (Damage.h).
            if (moving && (*moving)[i]) s.covers = false;
            else if (!s.covers && standard) s.someCover = markOpaqueQuads(f, op);
        } else {
            s.kind = op.type == OpType::GroupBefore ? Span::GroupBegin
                     : op.type == OpType::GroupAfter ? Span::GroupEnd
                                                     : Span::Barrier;
        }
    }
    // The draws may point anywhere in the queued quads; what is left comes
    // back in drawing order, so nothing needs staging after this (both
    // buffers keep their storage for the next frames).
    if (nothingCovers(spans)) {
        if (!dropOutside(f.quads, f.staging, spans, _target.size)) return;
    } else {
        f.occlusion.hideCovered(f.quads, f.staging, spans, _target.size, &f.quadCovers, &f.coreCovers);
        f.quads.swap(f.staging);
        f.staging.clear();
    }
    f.staged = false;
    // Draws left with nothing go; neighbours that then share everything merge.
    size_t out = 0;
    for (size_t i = 0; i < f.ops.size(); ++i) {
        Op op = f.ops[i];
        if (op.type == OpType::Draw) {
            op.first = spans[i].first;
            op.count = spans[i].count;
            if (op.count == 0) continue;
            if (out > 0) {
                Op& last = f.ops[out - 1];
                if (last.type == OpType::Draw && last.tex == op.tex && last.state == op.state &&
                    last.blend == op.blend && last.first + last.count == op.first) {
                    last.count += op.count;
                    last.untinted = last.untinted && op.untinted;
                    continue;
                }
            }
        }
        f.ops[out++] = op;
    }
    f.ops.resize(out);
}

void Renderer::ensureGL() {
    if (_gen == gl::contextGeneration() && _vbo[0]) return;
    _gen = gl::contextGeneration();
    _white = nullptr;
    glGenBuffers(kVertexBuffers, _vbo);
    for (size_t& b : _vboBytes) b = 0;
    _nextVbo = 0;
    glGenBuffers(1, &_ibo);
    std::vector<uint16_t> idx(kMaxQuadsPerDraw * 6);
    for (uint32_t i = 0; i < kMaxQuadsPerDraw; ++i) {
        uint16_t b = static_cast<uint16_t>(i * 4);
        // tl, bl, tr / br, tr, bl
        uint16_t* p = &idx[i * 6];
        p[0] = b; p[1] = b + 1; p[2] = b + 2;
        p[3] = b + 3; p[4] = b + 2; p[5] = b + 1;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, idx.size() * sizeof(uint16_t), idx.data(), GL_STATIC_DRAW);
}

Texture2D* Renderer::getWhiteTexture() {
    if (_white && _white->getName() == 0 && gl::hasContext()) _white = nullptr;
    if (!_white) {
        const uint8_t px[4] = {255, 255, 255, 255};
        _white = RefPtr<Texture2D>::adopt(new Texture2D());
        // 1x1 cannot be refused; a failed upload leaves name 0, replaced above next time.
        (void)_white->initWithData(px, 1, 1, true);
    }
    return _white.get();
}

void Renderer::bindForDraw(const Op& op) {
    if (op.blend != _curBlend || !_blendOn) {
        if (op.blend == BlendFunc::DISABLE) {
            glDisable(GL_BLEND);
            _blendOn = false;
        } else {
            if (!_blendOn) glEnable(GL_BLEND);
            _blendOn = true;
            glBlendFunc(op.blend.src, op.blend.dst);
        }
        _curBlend = op.blend;
    }
    Texture2D* tex = op.tex ? op.tex : getWhiteTexture();
    GLuint name = tex->getName();
    if (name != _curTex) {
        glBindTexture(GL_TEXTURE_2D, name);
        _curTex = name;
    }
    GLProgramState* st = op.state ? op.state : GLProgramState::getOrCreateWithGLProgram(GLProgram::getStandard());
    // The standard program has no uniforms of its own, so any state of it
    // may draw with the untinted one.
    if (op.untinted && st->getGLProgram() == GLProgram::getStandard()) st = untintedState();
    if (st != _curState) {
        st->apply(_proj);
        _curState = st;
    }
}

namespace {

// Area of a quad inside [x0, x1] x [y0, y1] (its corners in design points).
double clippedArea(const Quad& q, float x0, float y0, float x1, float y1) {
    struct P {
        float x, y;
    };
    P a[12] = {{q.tl.x, q.tl.y}, {q.bl.x, q.bl.y}, {q.br.x, q.br.y}, {q.tr.x, q.tr.y}};
    P b[12];
    int n = 4;
    // Against each edge in turn: x >= x0, x <= x1, y >= y0, y <= y1.
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
        auto inside = [&](const P& p) {
            switch (edge) {
                case 0: return p.x >= x0;
                case 1: return p.x <= x1;
                case 2: return p.y >= y0;
                default: return p.y <= y1;
            }
        };
        auto cross = [&](const P& p, const P& r) {
            float t = edge == 0 ? (x0 - p.x) / (r.x - p.x)
                      : edge == 1 ? (x1 - p.x) / (r.x - p.x)
                      : edge == 2 ? (y0 - p.y) / (r.y - p.y)
                                  : (y1 - p.y) / (r.y - p.y);
            return P{p.x + (r.x - p.x) * t, p.y + (r.y - p.y) * t};
        };
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const P& cur = a[i];
            const P& prev = a[(i + n - 1) % n];
            bool ci = inside(cur), pi = inside(prev);
            if (ci) {
                if (!pi) b[m++] = cross(prev, cur);
                b[m++] = cur;
            } else if (pi) {
                b[m++] = cross(prev, cur);
            }
        }
        n = m;
        for (int i = 0; i < n; ++i) a[i] = b[i];
    }
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const P& p = a[i];
        const P& r = a[(i + 1) % n];
        area += static_cast<double>(p.x) * r.y - static_cast<double>(r.x) * p.y;
    }
    return std::abs(area) / 2;
}

}  // namespace

double Renderer::pixelsPerPoint() const {
    if (_target.size.width <= 0 || _target.size.height <= 0) return 0;
    return (_target.viewport.size.width / _target.size.width) * (_target.viewport.size.height / _target.size.height);
}

double Renderer::fillOf(const Quad& q) const {
    const double px = pixelsPerPoint();
    return px > 0 ? clippedArea(q, 0, 0, _target.size.width, _target.size.height) * px : 0;
}

void Renderer::upload(const Quad* quads, size_t n) {
    const int i = _nextVbo;
    _nextVbo = (_nextVbo + 1) % kVertexBuffers;
    glBindBuffer(GL_ARRAY_BUFFER, _vbo[i]);
    const size_t bytes = n * sizeof(Quad);
    if (!bytes) return;
    if (bytes > _vboBytes[i]) {
        // Grown with room to spare, so a scene that adds a few quads a frame
        // does not reallocate every frame.
        _vboBytes[i] = bytes + bytes / 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vboBytes[i]), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), quads);
}

void Renderer::countFill(const Frame& f, const DamageRegion* clip, double px) {
    const float w = _target.size.width, h = _target.size.height;
    // A frame-buffer rectangle in target points.
    const float sx = _target.viewport.size.width / w, sy = _target.viewport.size.height / h;
    const float ox = _target.viewport.origin.x, oy = _target.viewport.origin.y;
    for (const Op& op : f.ops) {
        if (op.type != OpType::Draw || (op.tex && op.tex->getName() == 0)) continue;
        double fill = 0, drawn = 0;
        for (uint32_t i = 0; i < op.count; ++i) {
            const Quad& q = f.quads[op.first + i];
            const double whole = fillOf(q);
            fill += whole;
            if (!clip) {
                drawn += whole;
                continue;
            }
            for (const PixelRect& r : clip->rects())
                drawn += clippedArea(q, std::max(0.0f, (r.x0 - ox) / sx), std::max(0.0f, (r.y0 - oy) / sy),
                                     std::min(w, (r.x1 - ox) / sx), std::min(h, (r.y1 - oy) / sy)) *
                         px;
        }
        _fillPixels += fill;
        _fillDrawnPixels += drawn;
        _fillByTexture[op.tex ? op.tex->getPath() : std::string()] += fill;
        if (_drawObserver) _drawObserver(DrawSeen{op.tex, op.blend, op.state, &f.quads[op.first], op.count, fill});
    }
}

const std::vector<PixelRect>& Renderer::opBoxes(const Frame& f, const PixelRect& frame) {
    std::vector<PixelRect>& boxes = _damage->scratch();
    boxes.assign(f.ops.size(), PixelRect{});
    for (size_t k = 0; k < f.ops.size(); ++k) {
        const Op& op = f.ops[k];
        if (op.type != OpType::Draw) continue;
        PixelRect box;
        for (uint32_t i = 0; i < op.count; ++i)
            box = box.united(quadPixelBox(f.quads[op.first + i], _target.viewport, _target.size, frame));
        boxes[k] = box;
    }
    return boxes;
}

// --- partial redraw: what a pass is made of ------------------------------------

void Renderer::describe(const Frame& f, DamageList& into, const PixelRect& frame) const {
    into.clear();
    for (const Op& op : f.ops) {
        if (op.type != OpType::Draw) {
            into.setOpaque();  // code and render targets: not comparable
            return;
        }
        const uint64_t tex = op.tex ? op.tex->getContentVersion() : 0;
        const uint64_t state = op.state ? op.state->getContentVersion() : 0;
        const uint64_t program = op.state && op.state->getGLProgram() ? op.state->getGLProgram()->getContentVersion() : 0;
        for (uint32_t i = 0; i < op.count; ++i) {
            const Quad& q = f.quads[op.first + i];
            into.add(q, tex, state, program, op.blend, quadPixelBox(q, _target.viewport, _target.size, frame));
        }
    }
}

void Renderer::changedOps(const Frame& f, const std::vector<char>& perQuad, std::vector<char>& out) const {
    out.assign(f.ops.size(), 0);
    size_t e = 0;
    for (size_t k = 0; k < f.ops.size(); ++k) {
        const Op& op = f.ops[k];
        if (op.type != OpType::Draw) continue;
        for (uint32_t i = 0; i < op.count && e < perQuad.size(); ++i, ++e) out[k] |= perQuad[e];
    }
}

bool Renderer::drawsOnTarget(const Frame& f) const {
    int depth = 0;
    for (const Op& op : f.ops) {
        if (op.type == OpType::GroupBefore) ++depth;
        else if (op.type == OpType::GroupAfter) --depth;
        else if (depth == 0) return true;
    }
    return false;
}

uint32_t Renderer::piecesFor(const Frame& f, const std::vector<Quad>& verts) const {
    if (!_flushEvery || _target.size.width <= 0 || _target.size.height <= 0) return 0;
    size_t quads = 0;
    for (const Op& op : f.ops)
        if (op.type == OpType::Draw) quads += op.count;
    if (quads <= _flushEvery) return 0;  // the only piece goes with the swap
    // Each quad's area from its diagonals, in device pixels.
    double area = 0;
    for (const Op& op : f.ops) {
        if (op.type != OpType::Draw) continue;
        for (uint32_t i = op.first; i < op.first + op.count; ++i) {
            const Quad& q = verts[i];
            const float ax = q.br.x - q.tl.x, ay = q.br.y - q.tl.y, bx = q.tr.x - q.bl.x, by = q.tr.y - q.bl.y;
            area += std::abs(ax * by - ay * bx);
        }
    }
    return area / 2 * pixelsPerPoint() <= kMaxPieceQuadPixels * static_cast<double>(quads) ? _flushEvery : 0;
}

void Renderer::execute(Frame& f, const DamageRegion* clip) {
    ensureGL();
    if (_flushSetting < 0 && _flushGen != gl::contextGeneration()) {
        _flushGen = gl::contextGeneration();
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        _flushEvery = name && std::strstr(name, "llvmpipe") ? kSoftwareFlushQuads : 0;
    }
    if (f.staged) {
        // Into drawing order once: the frame may be executed again (the
        // partial redraw's check copy).
        stage(f);
        f.quads.swap(f.staging);
        f.staging.clear();
        f.staged = false;
    }
    const std::vector<Quad>& verts = f.quads;
    upload(verts.data(), verts.size());
    const GLuint vbo = _vbo[(_nextVbo + kVertexBuffers - 1) % kVertexBuffers];
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glEnableVertexAttribArray(GLProgram::kAttribPosition);
    glEnableVertexAttribArray(GLProgram::kAttribColor);
    glEnableVertexAttribArray(GLProgram::kAttribTexCoord);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);
    _curTex = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    _curState = nullptr;
    _curBlend = BlendFunc{0, 0};
    _blendOn = false;
    glDisable(GL_BLEND);
    // The attribute pointers start at quad `base`; a draw inside the next
    // kMaxQuadsPerDraw quads only offsets its indices.
    bool haveBase = false;
    uint32_t base = 0;
    const uint32_t piece = piecesFor(f, verts);
    uint32_t sinceFlush = 0;
    auto pointAt = [&](uint32_t quad) {
        const GLsizei stride = sizeof(V2F_C4B_T2F);
        const uintptr_t at = static_cast<uintptr_t>(quad) * sizeof(Quad);
        glVertexAttribPointer(GLProgram::kAttribPosition, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(at + offsetof(V2F_C4B_T2F, x)));
        glVertexAttribPointer(GLProgram::kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<const void*>(at + offsetof(V2F_C4B_T2F, color)));
        glVertexAttribPointer(GLProgram::kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(at + offsetof(V2F_C4B_T2F, u)));
        base = quad;
        haveBase = true;
    };
    const double px = pixelsPerPoint();
    if (_countFill && px > 0) countFill(f, clip, px);
    // Only the draws that reach the rectangle being drawn.
    const std::vector<PixelRect>* boxes = nullptr;
    const PixelRect* rect = nullptr;
    auto runOps = [&] {
        for (size_t k = 0; k < f.ops.size(); ++k) {
            Op& op = f.ops[k];
            switch (op.type) {
                case OpType::Draw: {
                    if (op.tex && op.tex->getName() == 0) break;  // texture from a lost context, or a placeholder
                    if (boxes && !rect->intersects((*boxes)[k])) break;
                    bindForDraw(op);
                    for (uint32_t done = 0; done < op.count;) {
                        const uint32_t at = op.first + done;
                        if (!haveBase || at < base || at - base >= kMaxQuadsPerDraw) pointAt(at);
                        uint32_t n = std::min(op.count - done, base + kMaxQuadsPerDraw - at);
                        if (piece) n = std::min(n, piece - sinceFlush);
                        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT,
                                       reinterpret_cast<const void*>(static_cast<uintptr_t>(at - base) * 6 * sizeof(uint16_t)));
                        ++_drawCalls;
                        if (_curState == untintedState()) ++_untintedDraws;
                        _quadsDrawn += n;
                        done += n;
                        sinceFlush += n;
                        if (piece && sinceFlush >= piece) {
                            // The last piece goes with the swap.
                            if (done < op.count || &op != &f.ops.back()) {
                                glFlush();
                                ++_pieceFlushes;
                            }
                            sinceFlush = 0;
                        }
                    }
                    break;
                }
                case OpType::Custom:
                case OpType::CustomPtr:
                case OpType::GroupBefore:
                case OpType::GroupAfter: {
                    if (op.type == OpType::Custom) f.funcs[op.first]();
                    else if (op.type == OpType::CustomPtr) {
                        if (op.ptr->func) op.ptr->func();
                    } else {
                        auto& g = f.groups[op.first];
                        auto& fn = op.type == OpType::GroupBefore ? g.before : g.after;
                        if (fn) fn();
                    }
                    // The function may have changed any GL state (and uniforms).
                    _curState = nullptr;
                    GLint tex = 0;
                    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
                    _curTex = static_cast<GLuint>(tex);
                    glBindBuffer(GL_ARRAY_BUFFER, vbo);
                    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
                    haveBase = false;
                    break;
                }
            }
        }
    };
    const bool clearFirst = _clearPending;
    _clearPending = false;
    if (!clip) {
        if (clearFirst) doClear(true);
        runOps();
    } else {
        // The same draws in the same order as a whole redraw, clipped to
        // each rectangle: inside, exactly the pixels a whole redraw gives.
        boxes = &opBoxes(f, _damage->frame());
        glEnable(GL_SCISSOR_TEST);
        for (const PixelRect& r : clip->rects()) {
            glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            if (clearFirst) doClear(false);
            rect = &r;
            runOps();
            haveBase = false;
        }
        glDisable(GL_SCISSOR_TEST);
    }
    gl::checkError("Renderer::render");
}

// --- immediate state -----------------------------------------------------------

void Renderer::setTarget(const TargetState& t) {
    _target = t;
    ortho(_proj, t.size.width, t.size.height);
    _curState = nullptr;  // projection changed
    if (!gl::hasContext()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(t.fbo));
    glViewport(static_cast<GLint>(t.viewport.origin.x), static_cast<GLint>(t.viewport.origin.y),
               static_cast<GLsizei>(t.viewport.size.width), static_cast<GLsizei>(t.viewport.size.height));
}

void Renderer::clear(float r, float g, float b, float a) {
    if (!gl::hasContext()) return;
    _clearColor[0] = r;
    _clearColor[1] = g;
    _clearColor[2] = b;
    _clearColor[3] = a;
    if (_damage->inFrame() && _target.fbo == 0) {
        // The frame's clear goes with its first pass, inside the damage.
        if (!_damage->firstDone()) {
            _clearPending = true;
            return;
        }
        _damage->forget();  // a clear over the first pass: nothing to compare
    } else if (_target.fbo == 0) {
        _damage->forget();
    }
    _clearPending = false;
    doClear(true);
}

void Renderer::doClear(bool all) {
    const float* c = _clearColor;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0], c[1], c[2], c[3]);
    if (!all) {
        // Inside a damage rectangle: the passes drawn partially test neither
        // depth nor stencil, and a clipped clear of those too costs the
        // rasteriser a pass over their pixels.
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(_mask[0], _mask[1], _mask[2], _mask[3]);
        return;
    }
    glClearDepthf(1.0f);
    glClearStencil(0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glColorMask(_mask[0], _mask[1], _mask[2], _mask[3]);
}

void Renderer::setColorMask(bool r, bool g, bool b, bool a) {
    _mask[0] = r;
    _mask[1] = g;
    _mask[2] = b;
    _mask[3] = a;
    if (gl::hasContext()) glColorMask(r, g, b, a);
}

bool Renderer::readPixels(int x, int y, int w, int h, uint8_t* out) {
    if (w <= 0 || h <= 0 || !out) return false;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    if (!gl::hasContext()) {
        std::memset(out, 0, bytes);
        return false;
    }
    // Clip to the bound target: outside it GL leaves the result undefined.
    int tw = static_cast<int>(_target.viewport.origin.x + _target.viewport.size.width);
    int th = static_cast<int>(_target.viewport.origin.y + _target.viewport.size.height);
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, tw), y1 = std::min(y + h, th);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (x0 == x && y0 == y && x1 == x + w && y1 == y + h) {
        // The whole area is read: nothing to clear first (a capture's frame
        // is megabytes).
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    } else {
        std::memset(out, 0, bytes);
        if (x1 <= x0 || y1 <= y0) return true;
        std::vector<uint8_t> part(static_cast<size_t>(x1 - x0) * (y1 - y0) * 4);
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, part.data());
        for (int row = 0; row < y1 - y0; ++row)
            std::memcpy(out + (static_cast<size_t>(row + y0 - y) * w + (x0 - x)) * 4,
                        part.data() + static_cast<size_t>(row) * (x1 - x0) * 4, static_cast<size_t>(x1 - x0) * 4);
    }
    if (!gl::checkError("Renderer::readPixels")) return true;
    std::memset(out, 0, bytes);
    return false;
}

std::vector<uint8_t> Renderer::readPixels(int x, int y, int w, int h) {
    std::vector<uint8_t> out(w > 0 && h > 0 ? static_cast<size_t>(w) * h * 4 : 0);
    if (!out.empty()) readPixels(x, y, w, h, out.data());
    return out;
}

}  // namespace pb
