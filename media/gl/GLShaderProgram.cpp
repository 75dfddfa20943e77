/*
 * Wraps an OpenGL shader program and remembers the uniform values set through it. After create,
 * attributes are added and then link is called, since attribute indices take effect at linking.
 * Each uniform setter makes the program current, looks up the location and passes a small handler
 * to setUniformValueAtLocation, which stores it and runs it. restoreUniformValues runs the stored
 * handlers again, and resetUniformValues forgets them and zeroes the uniforms. The GL calls need
 * the program's context to be current.
 */
#include "media/gl/GLShaderProgram.h"

#include <algorithm>

#include "platform/gl/EAGLContext.h"

// Compiles and attaches both shaders but does not link, which leaves room for addAttribute. How a
// compile went can be read from the shader logs until link succeeds.
std::shared_ptr<GLShaderProgram> GLShaderProgram::create(const std::string& vertexShaderString,
                                                         const std::string& fragmentShaderString) {
    auto program = std::shared_ptr<GLShaderProgram>(new GLShaderProgram());
    program->mGLContext = pf::EAGLContext::currentContext();
    program->mVertexShaderString = vertexShaderString;
    program->mFragmentShaderString = fragmentShaderString;
    program->mProgram = glCreateProgram();
    program->mVertexShader = glCreateShader(GL_VERTEX_SHADER);
    program->compileShader(program->mVertexShader, vertexShaderString);
    program->mFragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    program->compileShader(program->mFragmentShader, fragmentShaderString);
    glAttachShader(program->mProgram, program->mVertexShader);
    glAttachShader(program->mProgram, program->mFragmentShader);
    return program;
}

GLShaderProgram::~GLShaderProgram() {
    // Object names are plain numbers within a context: deleting them under another one could hit
    // that one's objects.
    if (!glContextIsCurrent()) {
        return; // the context's end takes the GL objects
    }
    // Still set only if link never succeeded, as link deletes the shaders and zeroes their names.
    if (mVertexShader != 0) {
        glDeleteShader(mVertexShader);
    }
    if (mFragmentShader != 0) {
        glDeleteShader(mFragmentShader);
    }
    if (mProgram != 0) {
        glDeleteProgram(mProgram);
    }
}

bool GLShaderProgram::glContextIsCurrent() const {
    auto context = mGLContext.lock();
    return context && context->isCurrentOnThisThread();
}

bool GLShaderProgram::compileShader(GLuint shader, const std::string& text) {
    const GLchar* source = text.c_str();
    // A null length array tells GL that the text ends at its null character.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

// The index is the name's place in mAttributes: the first name gets 0, the second 1, and adding
// the first again returns 0. Call it before link, because a binding made later waits for the next
// linking.
GLuint GLShaderProgram::addAttribute(const std::string& name) {
    auto it = std::find(mAttributes.begin(), mAttributes.end(), name);
    if (it != mAttributes.end()) {
        return GLuint(it - mAttributes.begin());
    }
    mAttributes.push_back(name);
    GLuint index = GLuint(mAttributes.size() - 1);
    glBindAttribLocation(mProgram, index, name.c_str());
    return index;
}

bool GLShaderProgram::link() {
    glLinkProgram(mProgram);
    GLint status = GL_FALSE;
    glGetProgramiv(mProgram, GL_LINK_STATUS, &status);
    // A failed link keeps the shaders, so their logs can still be read and the destructor frees
    // them.
    if (status != GL_TRUE) {
        return false;
    }
    // The linked program no longer needs the shaders. GL only marks them while they are attached
    // and frees them with the program.
    if (mVertexShader != 0) {
        glDeleteShader(mVertexShader);
        mVertexShader = 0;
    }
    if (mFragmentShader != 0) {
        glDeleteShader(mFragmentShader);
        mFragmentShader = 0;
    }
    mInitialized = true;
    return true;
}

void GLShaderProgram::use() {
    glUseProgram(mProgram);
}

// The outcome goes into the program's info log, which programLog reads.
void GLShaderProgram::validate() {
    glValidateProgram(mProgram);
}

// Answers from the names given to addAttribute, not from GL; a name never added gives the largest
// GLuint value.
GLuint GLShaderProgram::locationForAttribute(const std::string& name) const {
    auto it = std::find(mAttributes.begin(), mAttributes.end(), name);
    return it == mAttributes.end() ? GLuint(-1) : GLuint(it - mAttributes.begin());
}

GLint GLShaderProgram::locationForUniform(const std::string& name) const {
    return glGetUniformLocation(mProgram, name.c_str());
}

// As in the setters below, use comes first because glUniform calls write to the current program.
// The handler holds copies of location and value so that it can run again later. An unknown name
// gives location -1, which GL ignores.
void GLShaderProgram::setInt(GLint value, const std::string& uniformName) {
    use();
    GLint location = locationForUniform(uniformName);
    setUniformValueAtLocation(location, [location, value] { glUniform1i(location, value); });
}

void GLShaderProgram::setFloat(GLfloat value, const std::string& uniformName) {
    use();
    GLint location = locationForUniform(uniformName);
    setUniformValueAtLocation(location, [location, value] { glUniform1f(location, value); });
}

void GLShaderProgram::setPoint(pf::CGPoint value, const std::string& uniformName) {
    use();
    GLint location = locationForUniform(uniformName);
    setUniformValueAtLocation(location, [location, value] { glUniform2f(location, value.x, value.y); });
}

void GLShaderProgram::setSize(pf::CGSize value, const std::string& uniformName) {
    use();
    GLint location = locationForUniform(uniformName);
    setUniformValueAtLocation(location, [location, value] { glUniform2f(location, value.width, value.height); });
}

void GLShaderProgram::setVec3(vec3 value, const std::string& uniformName) {
    use();
    GLint location = locationForUniform(uniformName);
    setUniformValueAtLocation(location, [location, value] { glUniform3f(location, value.r, value.g, value.b); });
}

void GLShaderProgram::setVec4(vec4 value, const std::string& uniformName) {
    use();
    GLint location = locationForUniform(uniformName);
    setUniformValueAtLocation(location,
                              [location, value] { glUniform4f(location, value.r, value.g, value.b, value.a); });
}

void GLShaderProgram::setFloatValues(const GLfloat* values, GLsizei count, const std::string& uniformName) {
    use();
    GLint location = locationForUniform(uniformName);
    // The handler may run long after the caller's array is gone, so it keeps its own copy. A null
    // pointer or a count of 0 or less leaves the copy empty, and the handler then sets nothing.
    std::vector<GLfloat> copy;
    if (values != nullptr && count > 0) {
        copy.assign(values, values + count);
    }
    setUniformValueAtLocation(location, [location, copy = std::move(copy)] {
        if (!copy.empty()) {
            glUniform1fv(location, GLsizei(copy.size()), copy.data());
        }
    });
}

void GLShaderProgram::setFloatForUniformLocation(GLfloat value, GLint location) {
    // The value belongs to this program: set with another one current, it would land in that one's uniform.
    use();
    setUniformValueAtLocation(location, [location, value] { glUniform1f(location, value); });
}

// Keeps one handler per location, so a later value replaces the earlier one. It does not select
// the program: the caller must have called use.
void GLShaderProgram::setUniformValueAtLocation(GLint location, UniformHandler handler) {
    if (!handler) {
        return;
    }
    mUniformValueHandlers[location] = handler;
    handler();
}

// One use is enough for all handlers, as none of them changes the current program.
void GLShaderProgram::restoreUniformValues() {
    use();
    for (const auto& [location, handler] : mUniformValueHandlers) {
        handler();
    }
}

void GLShaderProgram::resetUniformValues() {
    mUniformValueHandlers.clear();
    // Before a successful link there are no active uniforms to zero, so forgetting the handlers is
    // all there is to do.
    if (!mInitialized) {
        return;
    }
    use();
    GLint count = 0;
    GLint longest = 0;
    glGetProgramiv(mProgram, GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(mProgram, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    // The buffer is reused for every name and holds at least two characters, even when GL reports
    // a longest length of 0.
    std::vector<GLchar> name(size_t(std::max<GLint>(longest, 1)) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(mProgram, GLuint(i), GLsizei(name.size()), nullptr, &size, &type, name.data());
        // An array's name ends in "[0]": its location and size cover every element.
        const GLint location = glGetUniformLocation(mProgram, name.data());
        // Uniforms without a location of their own, such as built-in ones, cannot be set this way.
        if (location < 0 || size < 1) {
            continue;
        }
        // Sized for the largest type, 16 floats for a 4x4 matrix and 4 ints for a vector, times
        // the array size: three such matrices need 48 floats. Smaller types read only the front
        // part.
        const std::vector<GLfloat> floats(size_t(size) * 16, 0.0f);
        const std::vector<GLint> ints(size_t(size) * 4, 0);
        switch (type) {
        case GL_FLOAT: glUniform1fv(location, size, floats.data()); break;
        case GL_FLOAT_VEC2: glUniform2fv(location, size, floats.data()); break;
        case GL_FLOAT_VEC3: glUniform3fv(location, size, floats.data()); break;
        case GL_FLOAT_VEC4: glUniform4fv(location, size, floats.data()); break;
        case GL_FLOAT_MAT2: glUniformMatrix2fv(location, size, GL_FALSE, floats.data()); break;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(location, size, GL_FALSE, floats.data()); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(location, size, GL_FALSE, floats.data()); break;
        case GL_INT_VEC2:
        case GL_BOOL_VEC2: glUniform2iv(location, size, ints.data()); break;
        case GL_INT_VEC3:
        case GL_BOOL_VEC3: glUniform3iv(location, size, ints.data()); break;
        case GL_INT_VEC4:
        case GL_BOOL_VEC4: glUniform4iv(location, size, ints.data()); break;
        // A sampler set to 0 reads from texture unit 0.
        default: glUniform1iv(location, size, ints.data()); break; // int, bool and the samplers
        }
    }
}

// Serves shaders and programs alike, since the caller passes the matching pair of query functions.
std::optional<std::string> GLShaderProgram::logForOpenGLObject(GLuint object, InfoQuery infoCallback,
                                                               LogQuery logFunc) {
    GLint length = 0;
    infoCallback(object, GL_INFO_LOG_LENGTH, &length);
    // Length starts at 0, so a query that fails and writes nothing also ends here as no log.
    if (length < 1) {
        return std::nullopt;
    }
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    logFunc(object, length, &written, log.data());
    // The reported length counts the closing null, the written one does not: 21 and 20 leave 20
    // characters. A length of 1 leaves none and ends as no log.
    log.resize(size_t(std::clamp<GLsizei>(written, 0, length)));
    if (log.empty()) {
        return std::nullopt;
    }
    return log;
}

// Gives a log only until link succeeds; after that the shader's name is 0 and the result is empty.
std::optional<std::string> GLShaderProgram::vertexShaderLog() const {
    return logForOpenGLObject(mVertexShader, glGetShaderiv, glGetShaderInfoLog);
}

std::optional<std::string> GLShaderProgram::fragmentShaderLog() const {
    return logForOpenGLObject(mFragmentShader, glGetShaderiv, glGetShaderInfoLog);
}

// Covers both linking and validation, whichever ran last.
std::optional<std::string> GLShaderProgram::programLog() const {
    return logForOpenGLObject(mProgram, glGetProgramiv, glGetProgramInfoLog);
}
