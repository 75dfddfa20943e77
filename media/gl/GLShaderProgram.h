#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "media/gl/GLXVectorTypes.h"
#include "platform/foundation/Object.h"
#include "platform/gl/GLES2.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class EAGLContext;
}

// A vertex and fragment shader compiled and linked into one program, with the attribute names bound to their
// positions in the order they were added, and every uniform value set through it remembered, so that
// restoreUniformValues() applies them again before a draw. Made and used on the thread where its GL context is
// current (the graph's GL thread); its GL objects are deleted only there.
class GLShaderProgram : public pf::Object {
public:
    using UniformHandler = std::function<void()>;

    // Creates the program and both shaders, compiles them and attaches them. A shader that does not compile makes
    // link() fail.
    static std::shared_ptr<GLShaderProgram> create(const std::string& vertexShaderString,
                                                   const std::string& fragmentShaderString);
    ~GLShaderProgram() override;

    // Sets the text as the shader's source and compiles it; whether it compiled.
    bool compileShader(GLuint shader, const std::string& text);

    // The attribute's position: its first one when it was added before, else a new one, bound to the name.
    GLuint addAttribute(const std::string& name);
    // Links; on success deletes the shaders and sets initialized(). On failure both shaders are kept (their logs
    // tell why).
    bool link();
    void use();
    void validate();

    // The attribute's position, or GLuint(-1) when it was never added.
    GLuint locationForAttribute(const std::string& name) const;
    GLint locationForUniform(const std::string& name) const;

    // Each makes the program current, sets the named uniform and remembers the value for restoreUniformValues().
    void setInt(GLint value, const std::string& uniformName);
    void setFloat(GLfloat value, const std::string& uniformName);
    void setPoint(pf::CGPoint value, const std::string& uniformName);
    void setSize(pf::CGSize value, const std::string& uniformName);
    void setVec3(vec3 value, const std::string& uniformName);
    void setVec4(vec4 value, const std::string& uniformName);
    // The values are copied: the caller's array may go once the call returns.
    void setFloatValues(const GLfloat* values, GLsizei count, const std::string& uniformName);
    void setFloatForUniformLocation(GLfloat value, GLint location);
    // Keeps the handler as the one for the location (replacing an earlier one) and runs it.
    void setUniformValueAtLocation(GLint location, UniformHandler handler);
    // Makes the program current and runs every remembered handler again.
    void restoreUniformValues();
    // Forgets every remembered value and sets every active uniform back to zero, as in a program just linked: a
    // program kept for reuse is handed on so (GLXImageContext::takeProgram).
    void resetUniformValues();

    // The info logs; nullopt when empty.
    std::optional<std::string> vertexShaderLog() const;
    std::optional<std::string> fragmentShaderLog() const;
    std::optional<std::string> programLog() const;

    // The layouts of input textures (a node's own words, as "BGRA+RGBA") the renderer has readied a draw for:
    // noted by the node after its first draw with them, looked at when a kept program is picked for a node.
    void noteReadiedFor(const std::string& layouts) { mReadiedFor.insert(layouts); }
    bool isReadiedFor(const std::string& layouts) const { return mReadiedFor.count(layouts) > 0; }
    // The sources it was made from.
    const std::string& vertexShaderString() const { return mVertexShaderString; }
    const std::string& fragmentShaderString() const { return mFragmentShaderString; }
    bool initialized() const { return mInitialized; }
    GLuint program() const { return mProgram; }
    GLuint vertexShader() const { return mVertexShader; }
    GLuint fragmentShader() const { return mFragmentShader; }
    const std::vector<std::string>& attributes() const { return mAttributes; }

    const char* className() const override { return "GLShaderProgram"; }

private:
    GLShaderProgram() = default;
    using InfoQuery = void (*)(GLuint, GLenum, GLint*);
    using LogQuery = void (*)(GLuint, GLsizei, GLsizei*, GLchar*);
    static std::optional<std::string> logForOpenGLObject(GLuint object, InfoQuery infoCallback, LogQuery logFunc);
    bool glContextIsCurrent() const;

    std::string mVertexShaderString;
    std::string mFragmentShaderString;
    std::vector<std::string> mAttributes;
    std::set<std::string> mReadiedFor;
    std::map<GLint, UniformHandler> mUniformValueHandlers;
    GLuint mProgram = 0;
    GLuint mVertexShader = 0;
    GLuint mFragmentShader = 0;
    bool mInitialized = false;
    std::weak_ptr<pf::EAGLContext> mGLContext;
};
