/*
 * Simulates and draws particle effects that come from an XML property list or are configured in
 * code. Loading runs in two steps: text is parsed into a Description without touching the node,
 * then the settings are copied in and the texture is looked up. While the node is running, update
 * emits new particles on a time budget, advances or drops the live ones and may remove the
 * finished node from its parent. Drawing reads the same particle array and hands the renderer one
 * batch of quads. The visit override must store the parent's transform before the base visit runs,
 * because free particles are drawn with it.
 */
#include "engine/scene/ParticleSystem.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "engine/base/Log.h"
#include "engine/platform/files/FileUtils.h"
#include "engine/renderer/QuadUtil.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace pb {

namespace {

// Soft round dot used when a description names no (or a missing) texture.
Texture2D* defaultDot() {
    // A plain pointer on purpose: kept for the whole run, never released at
    // exit, when the GL context may already be gone.
    static Texture2D* dot = nullptr;
    // The cached dot is kept while it has a GL name, or while there is no context to make a new
    // one in. A name of 0 with a context present leads to a rebuild below.
    if (dot && (dot->getName() != 0 || !gl::hasContext())) return dot;
    PB_SAFE_RELEASE_NULL(dot);
    const int n = 32;
    std::vector<uint8_t> px(n * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Pixel centres are mapped to -1..1 around the middle of the picture: column 0 gives
            // -0.96875 and column 31 gives 0.96875, so the dot is symmetric.
            float dx = (x + 0.5f - n / 2.0f) / (n / 2.0f), dy = (y + 0.5f - n / 2.0f) / (n / 2.0f);
            float a = clampf(1.0f - std::sqrt(dx * dx + dy * dy), 0, 1);
            // Squaring the linear falloff softens the rim. Halfway out a is 0.5, which stores 63
            // rather than 127; the corners lie beyond distance 1 and are clamped to 0.
            uint8_t v = static_cast<uint8_t>(a * a * 255);
            uint8_t* p = &px[(y * n + x) * 4];
            p[0] = p[1] = p[2] = p[3] = v;  // premultiplied white
        }
    dot = new Texture2D();
    // The size is fixed and positive; a failed upload only draws nothing.
    (void)dot->initWithData(px.data(), n, n, true);
    return dot;
}

// Shared by all systems and stepped once per initialisation, so systems created one after another
// get different random sequences. The start value is fixed, so the same order of creation repeats
// the same sequences.
uint32_t g_seed = 0x9e3779b9u;

// One value of the property list. Numbers and booleans both use num, a boolean as 1 or 0, which
// lets a numeric setting accept either.
struct PlistValue {
    enum Kind { Number, String, Bool, Array } kind = Number;
    double num = 0;
    std::string str;
    std::vector<double> arr;
};

// Flattens the top-level dict into out by pairing each key element with the value element after
// it. Returns false only for malformed XML or a missing dict; odd entries inside the dict are
// skipped without failing the parse.
bool parsePlist(const std::string& text, const std::string& what, std::map<std::string, PlistValue>& out) {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) {
        logWarning("ParticleSystem: '%s' is not valid XML (%s at offset %td)", what.c_str(), r.description(), r.offset);
        return false;
    }
    pugi::xml_node dict = doc.child("plist").child("dict");
    // A bare dict without the plist wrapper is accepted as well.
    if (!dict) dict = doc.child("dict");
    if (!dict) {
        logWarning("ParticleSystem: '%s' has no top-level <dict>", what.c_str());
        return false;
    }
    std::string key;
    bool haveKey = false;
    for (pugi::xml_node n : dict.children()) {
        if (n.type() != pugi::node_element) continue;
        std::string tag = n.name();
        if (tag == "key") {
            key = n.text().as_string();
            haveKey = true;
            continue;
        }
        // A value with no key before it is ignored. If two keys follow each other, the later one
        // wins and the earlier gets no value.
        if (!haveKey) continue;
        // The key is used up before the type is looked at, so an unsupported value such as a
        // nested dict cannot pass its key on to the next element.
        haveKey = false;
        PlistValue v;
        if (tag == "real" || tag == "integer") {
            v.kind = PlistValue::Number;
            v.num = n.text().as_double();
        } else if (tag == "string") {
            v.kind = PlistValue::String;
            v.str = n.text().as_string();
        } else if (tag == "true" || tag == "false") {
            v.kind = PlistValue::Bool;
            v.num = tag == "true" ? 1 : 0;
        } else if (tag == "array") {
            v.kind = PlistValue::Array;
            for (pugi::xml_node e : n.children())
                if (e.type() == pugi::node_element) v.arr.push_back(e.text().as_double());
        } else {
            continue;
        }
        // A repeated key overwrites the earlier value.
        out[key] = v;
    }
    return true;
}

}  // namespace

// The object is deleted directly on failure because it has not been given to the autorelease pool
// yet. On success the caller gets an autoreleased pointer and must retain it, or add it to a
// parent, to keep it.
ParticleSystem* ParticleSystem::create(const std::string& file) {
    ParticleSystem* p = new (std::nothrow) ParticleSystem();
    if (p && p->initWithFile(file)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(unsigned n) {
    ParticleSystem* p = new (std::nothrow) ParticleSystem();
    if (p && p->initWithTotalParticles(n)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::initWithTotalParticles(unsigned n) {
    _maxParticles = n;
    // The low bit is forced on because the shift-and-xor generator in rnd would stay at zero
    // forever if it started there.
    _rng = (g_seed = g_seed * 1664525u + 1013904223u) | 1u;
    // This rate keeps the system just about full: particles die after life seconds, so 100
    // particles living 2 seconds need 50 new ones per second.
    _emissionRate = _cfg.life > 0 ? n / _cfg.life : 0;
    setTexture(defaultDot());
    return true;
}

bool ParticleSystem::initWithFile(const std::string& file) {
    // Run first so that the random state and the dot texture are in place whatever the file holds;
    // loadFile then overrides the settings it can read.
    initWithTotalParticles(100);
    if (!loadFile(file)) {
        _active = false;
        // A limit of 0 keeps resetSystem from activating the system again. The result is still
        // true, so create returns an empty node instead of null.
        _maxParticles = 0;
    }
    return true;
}

// Starts from a fresh Description, so nothing from an earlier use of out survives. A key that is
// absent or of the wrong type quietly gets its default, while numbers that cannot be used are also
// collected in bad for the warning.
bool ParticleSystem::parseDescription(const std::string& text, const std::string& what, Description& out) {
    out = Description();
    std::map<std::string, PlistValue> kv;
    if (!parsePlist(text, what, kv)) return false;
    // Keys whose value could not be used, for the one line at the end.
    std::string bad;
    auto reject = [&](const char* k) {
        if (!bad.empty()) bad += ", ";
        bad += k;
    };
    // A double beyond a float's range does not convert; infinities and NaN
    // would spread through the simulation.
    auto usable = [](double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); };
    auto num = [&](const char* k, float def) {
        auto it = kv.find(k);
        if (it == kv.end() || (it->second.kind != PlistValue::Number && it->second.kind != PlistValue::Bool))
            return def;
        if (!usable(it->second.num)) {
            reject(k);
            return def;
        }
        return static_cast<float>(it->second.num);
    };
    auto str = [&](const char* k, const std::string& def) {
        auto it = kv.find(k);
        return it != kv.end() && it->second.kind == PlistValue::String ? it->second.str : def;
    };
    // Gives the array only if it has at least n elements and the first n are usable; further
    // elements are ignored. One unusable element drops the whole array, so a vector or colour is
    // never half default.
    auto array = [&](const char* k, size_t n) -> const std::vector<double>* {
        auto it = kv.find(k);
        if (it == kv.end() || it->second.kind != PlistValue::Array || it->second.arr.size() < n) return nullptr;
        for (size_t i = 0; i < n; ++i)
            if (!usable(it->second.arr[i])) {
                reject(k);
                return nullptr;
            }
        return &it->second.arr;
    };
    auto vec2 = [&](const char* k, Vec2 def) {
        const auto* a = array(k, 2);
        return a ? Vec2(static_cast<float>((*a)[0]), static_cast<float>((*a)[1])) : def;
    };
    auto color = [&](const char* k, Color4F def) {
        const auto* a = array(k, 4);
        return a ? Color4F(static_cast<float>((*a)[0]), static_cast<float>((*a)[1]), static_cast<float>((*a)[2]),
                           static_cast<float>((*a)[3]))
                 : def;
    };
    Config& c = out.config;
    // Negative counts become 0 and large ones are capped before the cast below, since converting
    // an out-of-range float to unsigned is undefined.
    float maxParticles = std::max(0.0f, num("maxParticles", 100));
    if (maxParticles > static_cast<float>(kMaxParticles)) {
        reject("maxParticles");
        maxParticles = static_cast<float>(kMaxParticles);
    }
    out.maxParticles = static_cast<unsigned>(maxParticles);
    // The floor keeps the division for the default emission rate finite.
    c.life = std::max(0.01f, num("life", 1));
    c.lifeVar = num("lifeVar", 0);
    // Without an explicit rate the default depends on the two values read above, so they must come
    // first: 200 particles with a life of 4 give 50 per second.
    out.emissionRate = num("emissionRate", out.maxParticles / c.life);
    out.duration = num("duration", -1);
    c.sourcePositionVar = vec2("sourcePositionVar", Vec2());
    std::string pt = str("positionType", "free");
    out.positionType = pt == "relative" || pt == "grouped" ? PositionType::Relative : PositionType::Free;
    out.additive = str("blend", "normal") == "additive";
    c.startSize = num("startSize", 16);
    c.startSizeVar = num("startSizeVar", 0);
    // A negative end size means the particle keeps its start size, which is also what happens when
    // the key is absent.
    c.endSize = num("endSize", -1);
    c.endSizeVar = num("endSizeVar", 0);
    c.startSpin = num("startSpin", 0);
    c.startSpinVar = num("startSpinVar", 0);
    // Falling back to the start spin means a file that gives only startSpin gets tilted particles
    // that do not turn. The end radius below follows its start value in the same way.
    c.endSpin = num("endSpin", c.startSpin);
    c.endSpinVar = num("endSpinVar", 0);
    c.startColor = color("startColor", Color4F(1, 1, 1, 1));
    c.startColorVar = color("startColorVar", Color4F(0, 0, 0, 0));
    c.endColor = color("endColor", Color4F(1, 1, 1, 0));
    c.endColorVar = color("endColorVar", Color4F(0, 0, 0, 0));
    c.mode = str("mode", "gravity") == "radial" ? Mode::Radial : Mode::Gravity;
    c.angle = num("angle", 90);
    c.angleVar = num("angleVar", 0);
    c.speed = num("speed", 100);
    c.speedVar = num("speedVar", 0);
    c.gravity = vec2("gravity", Vec2());
    c.radialAccel = num("radialAccel", 0);
    c.radialAccelVar = num("radialAccelVar", 0);
    c.tangentialAccel = num("tangentialAccel", 0);
    c.tangentialAccelVar = num("tangentialAccelVar", 0);
    c.startRadius = num("startRadius", 0);
    c.startRadiusVar = num("startRadiusVar", 0);
    c.endRadius = num("endRadius", c.startRadius);
    c.endRadiusVar = num("endRadiusVar", 0);
    c.rotatePerSecond = num("rotatePerSecond", 0);
    c.rotatePerSecondVar = num("rotatePerSecondVar", 0);
    out.texture = str("texture", "");
    if (!bad.empty())
        logWarning("ParticleSystem: '%s' has unusable values for %s; defaults or limits used", what.c_str(), bad.c_str());
    return true;
}

// Live particles are left alone, but update reads mode and gravity from the configuration on each
// call, so a change reaches them at once. A particle born in the other mode has zeros in the
// fields this mode uses; call resetSystem to start over with the new settings.
void ParticleSystem::applyDescription(const Description& d) {
    _cfg = d.config;
    _maxParticles = d.maxParticles;
    _emissionRate = d.emissionRate;
    _duration = d.duration;
    _positionType = d.positionType;
    _additive = d.additive;
}

bool ParticleSystem::loadFile(const std::string& file) {
    auto* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(file);
    if (full.empty()) {
        logWarning("ParticleSystem: '%s' not found", file.c_str());
        return false;
    }
    Description d;
    // Parsing fills a local Description, so a refused file leaves the current settings untouched.
    if (!parseDescription(fu->getStringFromFile(full), file, d)) return false;
    applyDescription(d);

    const std::string& texName = d.texture;
    if (!texName.empty()) {
        Texture2D* tex = nullptr;
        // Next to the description first, then through the search paths.
        std::string dir = full.substr(0, full.find_last_of('/') + 1);
        // The neighbouring file is tried only if it exists, so a texture kept elsewhere goes
        // straight to the lookup by its plain name. For "effects/fire.plist" and "spark.png" the
        // first try is "effects/spark.png".
        if (FileUtils::isSafeRelativeName(texName) && !fu->fullPathForFilename(dir + texName).empty())
            tex = TextureCache::getInstance()->addImage(dir + texName);
        if (!tex) tex = TextureCache::getInstance()->addImage(texName);
        // If neither lookup succeeds, the dot set during initialisation stays and the load still
        // counts as successful.
        if (tex) setTexture(tex);
        else logWarning("ParticleSystem: texture '%s' of '%s' not found; using a plain dot", texName.c_str(), file.c_str());
    }
    return true;
}

void ParticleSystem::setTexture(Texture2D* tex) {
    _texture.reset(tex);
}

// A 32-bit xorshift step, scaled from the unsigned range to -1..1; a state of 0x80000000 gives 0.
// Callers use it as base + variance * rnd(), so a variance is the largest deviation to either
// side.
float ParticleSystem::rnd() {
    _rng ^= _rng << 13;
    _rng ^= _rng >> 17;
    _rng ^= _rng << 5;
    return static_cast<float>(_rng) / 2147483648.0f - 1.0f;
}

void ParticleSystem::resetSystem() {
    if (_maxParticles == 0) return;  // a system whose file failed stays empty
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    _particles.clear();
}

// Ends emission only. Particles already alive play out in update, and automatic removal waits
// until the last one is gone.
void ParticleSystem::stopSystem() {
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::addParticle() {
    const Config& c = _cfg;
    // Value initialisation zeroes the fields of the mode that is not in use.
    Particle p{};
    // The minimum also covers a variance larger than the life itself, and it keeps the inverse
    // below at 100 or less.
    p.timeToLive = std::max(0.01f, c.life + c.lifeVar * rnd());
    p.pos = Vec2(c.sourcePositionVar.x * rnd(), c.sourcePositionVar.y * rnd());
    // The emitter's place is recorded per particle, so in free mode a moving emitter leaves its
    // earlier particles behind.
    p.birth = getNodeToParentAffineTransform().apply(Vec2::ZERO);
    auto chan = [&](float v, float var) { return clampf(v + var * rnd(), 0, 1); };
    Color4F s(chan(c.startColor.r, c.startColorVar.r), chan(c.startColor.g, c.startColorVar.g),
              chan(c.startColor.b, c.startColorVar.b), chan(c.startColor.a, c.startColorVar.a));
    Color4F e(chan(c.endColor.r, c.endColorVar.r), chan(c.endColor.g, c.endColorVar.g),
              chan(c.endColor.b, c.endColorVar.b), chan(c.endColor.a, c.endColorVar.a));
    p.color = s;
    float inv = 1.0f / p.timeToLive;
    // Changes are stored per second, scaled so that the end value is reached just as the life runs
    // out. Red going from 1 to 0 over 2 seconds gives -0.5.
    p.deltaColor = Color4F((e.r - s.r) * inv, (e.g - s.g) * inv, (e.b - s.b) * inv, (e.a - s.a) * inv);
    float startSize = std::max(0.0f, c.startSize + c.startSizeVar * rnd());
    p.size = startSize;
    // The sign test looks at the configured end size before variance. A positive end size that
    // variance pushes below zero shrinks the particle to 0 instead of turning the change off.
    p.deltaSize = c.endSize < 0 ? 0 : (std::max(0.0f, c.endSize + c.endSizeVar * rnd()) - startSize) * inv;
    float startSpin = c.startSpin + c.startSpinVar * rnd();
    p.rotation = startSpin;
    p.deltaRotation = (c.endSpin + c.endSpinVar * rnd() - startSpin) * inv;
    float a = degToRad(c.angle + c.angleVar * rnd());
    if (c.mode == Mode::Gravity) {
        float speed = c.speed + c.speedVar * rnd();
        p.dir = Vec2(std::cos(a) * speed, std::sin(a) * speed);
        p.radialAccel = c.radialAccel + c.radialAccelVar * rnd();
        p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVar * rnd();
    } else {
        float r0 = c.startRadius + c.startRadiusVar * rnd();
        float r1 = c.endRadius + c.endRadiusVar * rnd();
        p.radius = r0;
        p.deltaRadius = (r1 - r0) * inv;
        p.angle = a;
        // Despite its name the field holds radians per second, so update can add it straight to
        // the angle.
        p.degreesPerSecond = degToRad(c.rotatePerSecond + c.rotatePerSecondVar * rnd());
        p.pos = p.pos + Vec2(std::cos(a) * r0, std::sin(a) * r0);
    }
    _particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    if (dt < 0) dt = 0;
    if (_active && _emissionRate > 0) {
        float rate = 1.0f / _emissionRate;
        // The counter holds unspent emission time and rate is the seconds per particle. At 50 per
        // second a step of 0.05 emits two particles and carries about 0.01 over to the next frame.
        if (_particles.size() < _maxParticles) _emitCounter += dt;
        while (_particles.size() < _maxParticles && _emitCounter > rate) {
            addParticle();
            _emitCounter -= rate;
        }
        // Time saved up while the system is full is dropped; otherwise a burst would follow as
        // soon as places became free.
        if (_particles.size() >= _maxParticles) _emitCounter = 0;
        _elapsed += dt;
        // Checked after emitting, so the frame that reaches the duration still emits. A negative
        // duration never ends, and a duration of 0 stops after one emitting update.
        if (_duration >= 0 && _elapsed >= _duration) stopSystem();
    }
    const Config& c = _cfg;
    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // The last particle takes the dead one's place and i stays put, so the moved particle
            // is still advanced in this frame. Removal is cheap but does not preserve the order of
            // the array, which is also the drawing order.
            p = _particles.back();
            _particles.pop_back();
            continue;
        }
        if (c.mode == Mode::Gravity) {
            Vec2 radial = p.pos.normalized();
            // The radial direction turned a quarter counterclockwise: (1, 0) becomes (0, 1).
            Vec2 tangential(-radial.y, radial.x);
            Vec2 acc = c.gravity + radial * p.radialAccel + tangential * p.tangentialAccel;
            // Velocity changes before position, so the new velocity already counts in this step.
            // With dir.y 100, gravity.y -100 and dt 0.1, the speed drops to 90 and the particle
            // moves 9.
            p.dir += acc * dt;
            p.pos += p.dir * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            p.pos = Vec2(std::cos(p.angle) * p.radius, std::sin(p.angle) * p.radius);
        }
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    if (_autoRemove && !_active && _particles.empty() && _parent) {
        // The parent may hold the last reference, so this one keeps the object alive until the
        // removal has returned. Nothing after this block may rely on the node still existing.
        RefPtr<ParticleSystem> keep(this);
        removeFromParent();
    }
}

void ParticleSystem::visit(Renderer* renderer, const AffineTransform& parentTransform, uint32_t flags) {
    // Must be set before the base visit, which leads to draw; draw itself is passed only the
    // node's own transform.
    _parentWorld = parentTransform;
    Node::visit(renderer, parentTransform, flags);
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& world, uint32_t) {
    if (_particles.empty() || !renderer) return;
    bool free = _positionType == PositionType::Free;
    // Free particles are placed in the parent's space, so the emitter's own later moves, rotation
    // and scale do not affect them. Relative ones use the node's transform and follow it.
    const AffineTransform& t = free ? _parentWorld : world;
    bool pma = !_texture || _texture->hasPremultipliedAlpha();
    // The whole picture on each particle (a cut-out one too).
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (_texture) {
        u0 = _texture->texU(0);
        u1 = _texture->texU(static_cast<float>(_texture->getPixelsWide()));
        v0 = _texture->texV(0);
        v1 = _texture->texV(static_cast<float>(_texture->getPixelsHigh()));
    }
    // The buffer is a member so that its capacity is reused from frame to frame.
    _quads.resize(_particles.size());
    for (size_t i = 0; i < _particles.size(); ++i) {
        const Particle& p = _particles[i];
        Vec2 c = free ? p.birth + p.pos : p.pos;
        float h = p.size * 0.5f;
        Quad& q = _quads[i];
        // Unrotated particles skip the sine and cosine and the four separate corner calculations.
        if (p.rotation == 0) {
            setQuadGeometry(q, t, c.x - h, c.y - h, c.x + h, c.y + h);
        } else {
            // Negated because rotation is counted clockwise in degrees while the formula below
            // turns counterclockwise.
            float r = -degToRad(p.rotation), cr = std::cos(r), sr = std::sin(r);
            auto corner = [&](float dx, float dy, V2F_C4B_T2F& v) {
                Vec2 l(c.x + dx * cr - dy * sr, c.y + dx * sr + dy * cr);
                Vec2 w = t.apply(l);
                v.x = w.x;
                v.y = w.y;
            };
            corner(-h, h, q.tl);
            corner(-h, -h, q.bl);
            corner(h, h, q.tr);
            corner(h, -h, q.br);
        }
        setQuadTexCoords(q, u0, u1, v0, v1);
        auto u8 = [](float v) { return static_cast<uint8_t>(clampf(v, 0, 1) * 255.0f + 0.5f); };
        // Colour channels are not limited while they are advanced, so they are clamped here. The
        // node's displayed opacity scales the particle's own alpha.
        float a = clampf(p.color.a, 0, 1) * _displayedOpacity / 255.0f;
        // For premultiplied textures the colour must carry the alpha too: white at alpha 0.5 and
        // full opacity becomes (128, 128, 128, 128). Otherwise the colour stays at 255 and only
        // the alpha is 128.
        Color4B col = pma ? Color4B(u8(p.color.r * a), u8(p.color.g * a), u8(p.color.b * a), u8(a))
                          : Color4B(u8(p.color.r), u8(p.color.g), u8(p.color.b), u8(a));
        setQuadColor(q, col);
    }
    // Additive with premultiplied texels and colours: add them as they are.
    BlendFunc blend = _additive ? (pma ? BlendFunc{GL_ONE, GL_ONE} : BlendFunc::ADDITIVE)
                                : (pma ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED);
    renderer->addQuads(_quads.data(), _quads.size(), _texture.get(), _programState, blend, _globalZOrder);
}

}  // namespace pb
