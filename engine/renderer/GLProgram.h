#pragma once
// Shader programs and per-node uniform values.
//
// Every program gets the standard attributes bound before linking:
//   a_position (location 0, vec4; the renderer feeds x, y), a_color (1, vec4,
//   premultiplied), a_texCoord (2, vec2).
// The renderer sets these uniforms when a program declares them:
//   u_PMatrix, u_MVPMatrix (mat4; vertices arrive in world space, so both are
//   the projection), u_texture (sampler2D, unit 0).
// The built-in vertex shaders pass v_fragmentColor (vec4) and v_texCoord (vec2)
// to the fragment shader. A fragment source without a #version line gets
// "precision mediump float;" put in front.
//
// A program that fails to compile or link logs the driver's message and
// draws with the standard program instead (isFallback() is then true).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/GL.h"

namespace pb {

class GLProgram : public Ref {
public:
    enum Attrib : GLuint { kAttribPosition = 0, kAttribColor = 1, kAttribTexCoord = 2 };

    static const char* const kPositionTextureColorVert;       // with u_MVPMatrix
    static const char* const kPositionTextureColorNoMvpVert;  // with u_PMatrix
    static const char* const kPositionTextureColorFrag;

    // The standard position-texture-colour program (no-MVP variant: vertices
    // are already in world space) and the MVP variant; shared, never null.
    static GLProgram* getStandard();
    static GLProgram* getStandardMVP();

    static GLProgram* createWithByteArrays(const std::string& vertSrc, const std::string& fragSrc);
    // Both files found through the search paths.
    static GLProgram* createWithFilenames(const std::string& vshFile, const std::string& fshFile);
    // A fragment shader file paired with the built-in no-MVP vertex shader.
    static GLProgram* createWithFragmentFilename(const std::string& fshFile);

    ~GLProgram() override;
    bool initWithByteArrays(const std::string& vertSrc, const std::string& fragSrc);
    // Extra or changed attribute bindings take effect at the next link().
    void bindAttribLocation(const std::string& name, GLuint index);
    // (Re)links now when a context exists; otherwise at first use.
    bool link();

    // The GL program to draw with: this one, or the standard one when this
    // failed. Compiles on first use in a new context. 0 without GL.
    GLuint use();
    GLuint getProgram();
    bool isFallback();
    // -1 when absent (or fallen back).
    GLint getUniformLocation(const std::string& name);
    const std::string& getLog() const { return _log; }
    // Changes with every (re)build of the program (Damage.h).
    uint64_t getContentVersion() const { return _version; }

private:
    bool build();

    std::string _vsrc, _fsrc;
    std::vector<std::pair<std::string, GLuint>> _attribs;
    GLuint _program = 0;
    unsigned _gen = 0;
    uint64_t _version = 0;
    bool _failed = false;
    std::string _log;
    struct UniformInfo {
        GLint loc;
        GLenum type;
    };
    std::map<std::string, UniformInfo> _uniforms;
    const UniformInfo* findUniform(const std::string& name);

    friend class GLProgramState;
    GLint _locP = -1, _locMVP = -1, _locTex = -1;
};

// A program plus uniform values, applied when the renderer draws with it.
class GLProgramState : public Ref {
public:
    static GLProgramState* create(GLProgram* program);
    // One shared state per program (the default look of every node using it).
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
    static void clearSharedStates();

    ~GLProgramState() override;
    bool init(GLProgram* program);

    GLProgram* getGLProgram() const { return _program.get(); }
    void setUniformFloat(const std::string& name, float v);
    void setUniformVec2(const std::string& name, const Vec2& v);
    void setUniformVec4(const std::string& name, float x, float y, float z, float w);
    void setUniformInt(const std::string& name, int v);
    bool hasUniform(const std::string& name) const { return _values.count(name) != 0; }
    // Last value set, for tests and debugging (0 when unset).
    float getUniformFloat(const std::string& name) const;
    int getUniformInt(const std::string& name) const;

    // Changes with every value set (Damage.h).
    uint64_t getContentVersion() const { return _version; }

    // Makes the program current and sets the built-ins and every value.
    // Returns the GL program used (0 without GL).
    GLuint apply(const float* projection16);

private:
    enum class Kind { Float, Vec2, Vec4, Int };
    struct Value {
        Kind kind;
        float f[4];
        int i;
    };
    RefPtr<GLProgram> _program;
    std::map<std::string, Value> _values;
    uint64_t _version = 0;
};

}  // namespace pb
