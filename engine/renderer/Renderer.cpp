#include "engine/renderer/Renderer.h"

#include <cmath>

#include <algorithm>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/Texture2D.h"

namespace pb {

const BlendFunc BlendFunc::DISABLE{GL_ONE, GL_ZERO};
const BlendFunc BlendFunc::ALPHA_PREMULTIPLIED{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
const BlendFunc BlendFunc::ADDITIVE{GL_SRC_ALPHA, GL_ONE};

// 16-bit indices: 4 vertices a quad, so at most 16384 quads a draw call.
static constexpr uint32_t kMaxQuadsPerDraw = 16384;

struct Renderer::Frame {
    std::vector<std::vector<Cmd>> queues;
    std::vector<Quad> quads;
    std::vector<std::function<void()>> funcs;
    std::vector<Group> groups;
    std::vector<Op> ops;
    std::vector<Quad> staging;
};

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

Renderer::Renderer() {
    _queues.emplace_back();
    _stack.push_back(0);
    _target.size = Size(960, 640);
    _target.viewport = Rect(0, 0, 960, 640);
    ortho(_proj, 960, 640);
}

Renderer::~Renderer() {
    render();
    _white = nullptr;
    if (_gen == gl::contextGeneration() && gl::hasContext()) {
        if (_vbo) glDeleteBuffers(1, &_vbo);
        if (_ibo) glDeleteBuffers(1, &_ibo);
    }
}

// --- queueing ----------------------------------------------------------------

void Renderer::addQuads(const Quad* quads, size_t n, Texture2D* tex, GLProgramState* state, const BlendFunc& blend,
                        float globalZ) {
    if (!n) return;
    auto& q = current();
    uint32_t first = static_cast<uint32_t>(_quads.size());
    _quads.insert(_quads.end(), quads, quads + n);
    if (!q.empty()) {
        Cmd& last = q.back();
        if (last.type == CmdType::Quads && last.z == globalZ && last.tex == tex && last.state == state &&
            last.blend == blend && last.first + last.count == first) {
            last.count += static_cast<uint32_t>(n);
            return;
        }
    }
    q.push_back(Cmd{CmdType::Quads, globalZ, RefPtr<Texture2D>(tex), RefPtr<GLProgramState>(state), blend, first,
                    static_cast<uint32_t>(n), nullptr});
}

void Renderer::addCommand(CustomCommand* cmd) {
    if (!cmd) return;
    current().push_back(Cmd{CmdType::CustomPtr, cmd->getGlobalZ(), nullptr, nullptr, {}, 0, 0, cmd});
}

void Renderer::addCustom(float globalZ, std::function<void()> fn) {
    uint32_t idx = static_cast<uint32_t>(_funcs.size());
    _funcs.push_back(std::move(fn));
    current().push_back(Cmd{CmdType::Custom, globalZ, nullptr, nullptr, {}, idx, 0, nullptr});
}

void Renderer::pushGroup(float globalZ, std::function<void()> before, std::function<void()> after) {
    int qi = static_cast<int>(_queues.size());
    _queues.emplace_back();
    uint32_t gi = static_cast<uint32_t>(_groups.size());
    _groups.push_back(Group{std::move(before), std::move(after), qi});
    current().push_back(Cmd{CmdType::Group, globalZ, nullptr, nullptr, {}, gi, 0, nullptr});
    _stack.push_back(qi);
}

void Renderer::popGroup() {
    if (_stack.size() <= 1) {
        logWarning("Renderer: popGroup without a matching pushGroup");
        return;
    }
    _stack.pop_back();
}

size_t Renderer::queuedCommands() const {
    size_t n = 0;
    for (auto& q : _queues) n += q.size();
    return n;
}

// --- executing ---------------------------------------------------------------

void Renderer::render() {
    if (_executing) return;  // a command asked for a flush: its queue runs next time
    if (_stack.size() > 1) {
        logWarning("Renderer: %zu group(s) still open at render; closing them", _stack.size() - 1);
        _stack.resize(1);
    }
    Frame f;
    f.queues.swap(_queues);
    f.quads.swap(_quads);
    f.funcs.swap(_funcs);
    f.groups.swap(_groups);
    _queues.emplace_back();
    _stack.assign(1, 0);
    _executing = true;
    flatten(f, 0);
    if (gl::hasContext()) {
        execute(f);
    } else {
        // No GL: nothing is drawn, but code queued to run still runs.
        for (auto& op : f.ops) {
            if (op.type == OpType::Custom) f.funcs[op.first]();
            else if (op.type == OpType::CustomPtr && op.ptr->func) op.ptr->func();
            else if (op.type == OpType::GroupBefore && f.groups[op.first].before) f.groups[op.first].before();
            else if (op.type == OpType::GroupAfter && f.groups[op.first].after) f.groups[op.first].after();
        }
    }
    f.queues.clear();  // the textures and states the commands held
    _executing = false;
}

void Renderer::flatten(Frame& f, int qi) {
    auto& q = f.queues[qi];
    auto byZ = [](const Cmd& a, const Cmd& b) { return a.z < b.z; };
    if (!std::is_sorted(q.begin(), q.end(), byZ)) std::stable_sort(q.begin(), q.end(), byZ);
    for (const Cmd& c : q) {
        switch (c.type) {
            case CmdType::Quads: {
                uint32_t at = static_cast<uint32_t>(f.staging.size());
                f.staging.insert(f.staging.end(), f.quads.begin() + c.first, f.quads.begin() + c.first + c.count);
                if (!f.ops.empty()) {
                    Op& last = f.ops.back();
                    if (last.type == OpType::Draw && last.tex == c.tex.get() && last.state == c.state.get() &&
                        last.blend == c.blend && last.first + last.count == at) {
                        last.count += c.count;
                        break;
                    }
                }
                f.ops.push_back(Op{OpType::Draw, c.tex.get(), c.state.get(), c.blend, at, c.count, nullptr});
                break;
            }
            case CmdType::Custom: f.ops.push_back(Op{OpType::Custom, nullptr, nullptr, {}, c.first, 0, nullptr}); break;
            case CmdType::CustomPtr: f.ops.push_back(Op{OpType::CustomPtr, nullptr, nullptr, {}, 0, 0, c.ptr}); break;
            case CmdType::Group:
                f.ops.push_back(Op{OpType::GroupBefore, nullptr, nullptr, {}, c.first, 0, nullptr});
                flatten(f, f.groups[c.first].queue);
                f.ops.push_back(Op{OpType::GroupAfter, nullptr, nullptr, {}, c.first, 0, nullptr});
                break;
        }
    }
}

void Renderer::ensureGL() {
    if (_gen == gl::contextGeneration() && _vbo) return;
    _gen = gl::contextGeneration();
    _white = nullptr;
    glGenBuffers(1, &_vbo);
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
    if (st != _curState) {
        st->apply(_proj);
        _curState = st;
    }
}

namespace {

// Area of a quad inside [0, w] x [0, h] (its corners in design points).
double clippedArea(const Quad& q, float w, float h) {
    struct P {
        float x, y;
    };
    P a[12] = {{q.tl.x, q.tl.y}, {q.bl.x, q.bl.y}, {q.br.x, q.br.y}, {q.tr.x, q.tr.y}};
    P b[12];
    int n = 4;
    // Against each edge in turn: x >= 0, x <= w, y >= 0, y <= h.
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
        auto inside = [&](const P& p) {
            switch (edge) {
                case 0: return p.x >= 0;
                case 1: return p.x <= w;
                case 2: return p.y >= 0;
                default: return p.y <= h;
            }
        };
        auto cross = [&](const P& p, const P& r) {
            float t = edge == 0 ? (0 - p.x) / (r.x - p.x)
                      : edge == 1 ? (w - p.x) / (r.x - p.x)
                      : edge == 2 ? (0 - p.y) / (r.y - p.y)
                                  : (h - p.y) / (r.y - p.y);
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

void Renderer::execute(Frame& f) {
    ensureGL();
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    if (!f.staging.empty())
        glBufferData(GL_ARRAY_BUFFER, f.staging.size() * sizeof(Quad), f.staging.data(), GL_STREAM_DRAW);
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
    const GLsizei stride = sizeof(V2F_C4B_T2F);
    for (Op& op : f.ops) {
        switch (op.type) {
            case OpType::Draw: {
                if (op.tex && op.tex->getName() == 0) break;  // texture from a lost context, or a placeholder
                bindForDraw(op);
                if (_countFill && _target.size.width > 0 && _target.size.height > 0) {
                    const double px = (_target.viewport.size.width / _target.size.width) *
                                      (_target.viewport.size.height / _target.size.height);
                    for (uint32_t i = 0; i < op.count; ++i)
                        _fillPixels += clippedArea(f.staging[op.first + i], _target.size.width, _target.size.height) * px;
                }
                for (uint32_t done = 0; done < op.count; done += kMaxQuadsPerDraw) {
                    uint32_t n = std::min(kMaxQuadsPerDraw, op.count - done);
                    uintptr_t base = static_cast<uintptr_t>(op.first + done) * sizeof(Quad);
                    glVertexAttribPointer(GLProgram::kAttribPosition, 2, GL_FLOAT, GL_FALSE, stride,
                                          reinterpret_cast<const void*>(base + offsetof(V2F_C4B_T2F, x)));
                    glVertexAttribPointer(GLProgram::kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                          reinterpret_cast<const void*>(base + offsetof(V2F_C4B_T2F, color)));
                    glVertexAttribPointer(GLProgram::kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                                          reinterpret_cast<const void*>(base + offsetof(V2F_C4B_T2F, u)));
                    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT, nullptr);
                    ++_drawCalls;
                    _quadsDrawn += n;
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
                glBindBuffer(GL_ARRAY_BUFFER, _vbo);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
                break;
            }
        }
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
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(r, g, b, a);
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
