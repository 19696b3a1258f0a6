/*
 * Compiles shader pairs into GL programs and uploads named uniform values when one is drawn with.
 * A program keeps its sources, so getProgram() can build it again whenever the context generation
 * differs from the one it was built in. A failed build leaves the object usable: callers get the
 * standard program's id instead. GLProgramState holds values by name and looks up their locations
 * in apply(), so values can be set before any context exists and outlive a rebuild.
 */
#include "engine/renderer/GLProgram.h"

#include <unordered_map>

#include "engine/base/Log.h"
#include "engine/renderer/Damage.h"
#include "engine/platform/files/FileUtils.h"

namespace pb {

const char* const GLProgram::kPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const GLProgram::kPositionTextureColorNoMvpVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_PMatrix;
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
void main() {
    gl_Position = u_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const GLProgram::kPositionTextureColorFrag = R"(
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord);
}
)";

// The init result can be ignored because it is true even when compiling fails; without a context
// the build waits for getProgram().
static GLProgram* makeBuiltin(const char* vs) {
    auto* p = new GLProgram();
    p->initWithByteArrays(vs, GLProgram::kPositionTextureColorFrag);
    return p;  // kept for the process's life
}

// One object made at the first call. getProgram() compares itself with this pointer to know when
// there is nothing left to fall back to.
GLProgram* GLProgram::getStandard() {
    static GLProgram* p = makeBuiltin(kPositionTextureColorNoMvpVert);
    return p;
}

GLProgram* GLProgram::getStandardMVP() {
    static GLProgram* p = makeBuiltin(kPositionTextureColorVert);
    return p;
}

GLProgram* GLProgram::createWithByteArrays(const std::string& v, const std::string& f) {
    GLProgram* p = new (std::nothrow) GLProgram();
    if (p && p->initWithByteArrays(v, f)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

// A missing file returns an empty string, which build() turns into a failed program rather than a
// null one.
static std::string readShader(const std::string& name) {
    auto* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(name);
    if (full.empty()) {
        logWarning("GLProgram: shader file '%s' not found", name.c_str());
        return {};
    }
    return fu->getStringFromFile(full);
}

GLProgram* GLProgram::createWithFilenames(const std::string& vsh, const std::string& fsh) {
    // A missing file still gives a program: it compiles to nothing and falls
    // back to the standard look, as a broken shader does.
    return createWithByteArrays(readShader(vsh), readShader(fsh));
}

GLProgram* GLProgram::createWithFragmentFilename(const std::string& fsh) {
    return createWithByteArrays(kPositionTextureColorNoMvpVert, readShader(fsh));
}

// The id is deleted only in the context generation that made it. In a later context the same
// number could belong to another program.
GLProgram::~GLProgram() {
    if (_program && _gen == gl::contextGeneration() && gl::hasContext()) glDeleteProgram(_program);
}

// Succeeds whatever the sources hold; a bad shader shows up in isFallback() and getLog(). The
// attribute list starts afresh, so bindings added earlier by bindAttribLocation() are gone after
// this call.
bool GLProgram::initWithByteArrays(const std::string& v, const std::string& f) {
    _vsrc = v;
    _fsrc = f;
    _attribs = {{"a_position", kAttribPosition}, {"a_color", kAttribColor}, {"a_texCoord", kAttribTexCoord}};
    if (gl::hasContext()) build();
    return true;
}

// A known name gets the new index in place of the old one, so the list holds one entry per name.
// It is kept across builds and applied again in each.
void GLProgram::bindAttribLocation(const std::string& name, GLuint index) {
    for (auto& a : _attribs) {
        if (a.first == name) {
            a.second = index;
            return;
        }
    }
    _attribs.emplace_back(name, index);
}

bool GLProgram::link() {
    if (!gl::hasContext()) {
        // The generation counter starts at 1 and goes up, so 0 does not match it and getProgram()
        // will build.
        _gen = 0;  // rebuild at first use
        return true;
    }
    return build();
}

static GLuint compile(GLenum type, const std::string& src, std::string& logOut) {
    std::string full = src;
    // GLSL ES gives fragment shaders no default float precision, hence the added line. A source
    // with its own #version is left alone, because that directive must come before any other code.
    if (type == GL_FRAGMENT_SHADER && src.find("#version") == std::string::npos)
        full = "precision mediump float;\n" + src;
    GLuint s = glCreateShader(type);
    const char* p = full.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one byte, so the buffer is valid even when the driver reports no log; going
        // through c_str() below drops the trailing zeros.
        std::string msg(len > 0 ? len : 1, '\0');
        glGetShaderInfoLog(s, len, nullptr, msg.data());
        logOut += (type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + std::string(msg.c_str());
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Starts from nothing each time: id, log, uniform table and locations are reset before compiling,
// so a failed build leaves no locations from the previous one.
bool GLProgram::build() {
    if (_program && _gen == gl::contextGeneration()) glDeleteProgram(_program);
    _program = 0;
    // Recorded before the result is known, so a broken program is tried once per context and not
    // again at every draw.
    _gen = gl::contextGeneration();
    _version = nextContentVersion();
    _failed = false;
    _log.clear();
    _uniforms.clear();
    _locP = _locMVP = _locTex = -1;
    if (_vsrc.empty() || _fsrc.empty()) {
        _log = "empty shader source";
        _failed = true;
    }
    GLuint vs = 0, fs = 0;
    if (!_failed) {
        vs = compile(GL_VERTEX_SHADER, _vsrc, _log);
        fs = compile(GL_FRAGMENT_SHADER, _fsrc, _log);
        _failed = !vs || !fs;
    }
    if (!_failed) {
        GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        // Bindings count only at link time, so they must be made before glLinkProgram.
        for (auto& [name, idx] : _attribs) glBindAttribLocation(p, idx, name.c_str());
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            GLint len = 0;
            glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
            std::string msg(len > 0 ? len : 1, '\0');
            glGetProgramInfoLog(p, len, nullptr, msg.data());
            _log += "link: " + std::string(msg.c_str());
            glDeleteProgram(p);
            _failed = true;
        } else {
            _program = p;
        }
    }
    // Shaders attached to a linked program stay alive until it goes, so this only gives up our
    // hold. It also frees the one that compiled when the other did not.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    if (_failed) {
        logError("GLProgram: build failed, drawing with the standard program instead: %s", _log.c_str());
        return false;
    }
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(_program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        std::string n = name;
        // GL reports an array uniform as "name[0]"; it is stored as "name", so callers leave out
        // the index. The location is still asked for with the reported name.
        if (auto b = n.find('['); b != std::string::npos) n.resize(b);
        _uniforms[n] = UniformInfo{glGetUniformLocation(_program, name), type};
    }
    _locP = glGetUniformLocation(_program, "u_PMatrix");
    _locMVP = glGetUniformLocation(_program, "u_MVPMatrix");
    _locTex = glGetUniformLocation(_program, "u_texture");
    return true;
}

GLuint GLProgram::getProgram() {
    if (!gl::hasContext()) return 0;
    if (_gen != gl::contextGeneration()) build();
    // The standard program answers 0 for its own failure; asking itself again would recurse
    // without end.
    if (_failed) return this == getStandard() ? 0 : getStandard()->getProgram();
    return _program;
}

// Calls getProgram() first so that the answer belongs to the current context. Without one nothing
// is built and the last result stands.
bool GLProgram::isFallback() {
    getProgram();
    return _failed;
}

GLuint GLProgram::use() { return getProgram(); }

// The pointer leads into _uniforms, which the next build clears, so use it at once and do not
// store it.
const GLProgram::UniformInfo* GLProgram::findUniform(const std::string& name) {
    if (!getProgram() || _failed) return nullptr;
    auto it = _uniforms.find(name);
    return it == _uniforms.end() ? nullptr : &it->second;
}

GLint GLProgram::getUniformLocation(const std::string& name) {
    const UniformInfo* u = findUniform(name);
    return u ? u->loc : -1;
}

// --- program state ---------------------------------------------------------

static std::unordered_map<GLProgram*, RefPtr<GLProgramState>>& sharedStates() {
    // Never destroyed: states stay reachable until exit (no teardown-order hazards).
    static auto* m = new std::unordered_map<GLProgram*, RefPtr<GLProgramState>>();
    return *m;
}

GLProgramState* GLProgramState::create(GLProgram* program) { return createObject<GLProgramState>(program); }

// The first call for a program makes its state and later calls return the same one, so a value set
// on it affects every node that shares it.
GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
    if (!program) return nullptr;
    auto& m = sharedStates();
    auto it = m.find(program);
    if (it != m.end()) return it->second.get();
    auto s = RefPtr<GLProgramState>::adopt(new GLProgramState());
    s->init(program);
    return (m[program] = std::move(s)).get();
}

void GLProgramState::clearSharedStates() {
    // Emptied before the states go, so a state's teardown never finds itself shared.
    auto gone = std::move(sharedStates());
    // A moved-from map is valid but not promised to be empty. The states themselves are released
    // when the local map goes out of scope.
    sharedStates().clear();
}

GLProgramState::~GLProgramState() = default;

bool GLProgramState::init(GLProgram* program) {
    if (!program) return false;
    _program.reset(program);
    _version = nextContentVersion();
    return true;
}

// Each setter replaces the whole entry, kind included, so the last one called for a name decides
// how apply() uploads it. The version moves even when the value is unchanged.
void GLProgramState::setUniformFloat(const std::string& n, float v) {
    _values[n] = Value{Kind::Float, {v, 0, 0, 0}, 0};
    _version = nextContentVersion();
}
void GLProgramState::setUniformVec2(const std::string& n, const Vec2& v) {
    _values[n] = Value{Kind::Vec2, {v.x, v.y, 0, 0}, 0};
    _version = nextContentVersion();
}
void GLProgramState::setUniformVec4(const std::string& n, float x, float y, float z, float w) {
    _values[n] = Value{Kind::Vec4, {x, y, z, w}, 0};
    _version = nextContentVersion();
}
void GLProgramState::setUniformInt(const std::string& n, int v) {
    _values[n] = Value{Kind::Int, {0, 0, 0, 0}, v};
    _version = nextContentVersion();
}

// Reads the float slot only: a Vec2 or Vec4 gives its x, and a value set with setUniformInt gives
// 0.
float GLProgramState::getUniformFloat(const std::string& n) const {
    auto it = _values.find(n);
    return it == _values.end() ? 0.f : it->second.f[0];
}
int GLProgramState::getUniformInt(const std::string& n) const {
    auto it = _values.find(n);
    return it == _values.end() ? 0 : it->second.i;
}

// The id comes first, since use() may rebuild and change the locations, and glUseProgram must
// precede the uploads because glUniform calls act on the current program.
GLuint GLProgramState::apply(const float* proj) {
    GLProgram* prog = _program.get();
    GLuint id = prog->use();
    if (!id) return 0;
    // Locations belong to one linked program, so after a fallback the standard program's own must
    // be used with its id.
    GLProgram* eff = prog->isFallback() ? GLProgram::getStandard() : prog;
    glUseProgram(id);
    if (eff->_locP >= 0) glUniformMatrix4fv(eff->_locP, 1, GL_FALSE, proj);
    if (eff->_locMVP >= 0) glUniformMatrix4fv(eff->_locMVP, 1, GL_FALSE, proj);
    if (eff->_locTex >= 0) glUniform1i(eff->_locTex, 0);
    // The stored values were meant for the failed shader, so none are sent to the standard one.
    if (eff != prog) return id;
    for (auto& [name, v] : _values) {
        const GLProgram::UniformInfo* u = prog->findUniform(name);
        if (!u || u->loc < 0) continue;
        // Shader authors declare numbers as int or float; follow the shader.
        bool intUniform = u->type == GL_INT || u->type == GL_BOOL || u->type == GL_SAMPLER_2D;
        switch (v.kind) {
            case Kind::Float:
                // The cast cuts towards zero: 2.9 set on an int uniform arrives as 2.
                if (intUniform) glUniform1i(u->loc, static_cast<int>(v.f[0]));
                else glUniform1f(u->loc, v.f[0]);
                break;
            case Kind::Vec2: glUniform2f(u->loc, v.f[0], v.f[1]); break;
            case Kind::Vec4: glUniform4f(u->loc, v.f[0], v.f[1], v.f[2], v.f[3]); break;
            case Kind::Int:
                if (intUniform) glUniform1i(u->loc, v.i);
                else glUniform1f(u->loc, static_cast<float>(v.i));
                break;
        }
    }
    return id;
}

}  // namespace pb
