/*
 * Draws an input framebuffer through a shader program into one fetched from the context, then
 * tells the targets about the frame. prepareToProcessWithContext() has to come first: it gets the
 * program, makes a trial draw if needed and passes the context on to the targets. For each frame
 * setInputFramebuffer() hands in the picture and newFrameReadyAtTime() renders it or passes it
 * through. Framebuffers are shared by lock() and unlock(), so each one taken here carries a lock
 * that must be given back or handed on.
 */
#include "media/gl/GLXImageFilter.h"

#include <utility>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageShaders.h"

GLXImageFilter::GLXImageFilter()
    : GLXImageFilter(kGLXImageVertexShaderString, kGLXImagePassthroughFragmentShaderString) {}

GLXImageFilter::GLXImageFilter(std::string fragmentShaderString)
    : GLXImageFilter(kGLXImageVertexShaderString, std::move(fragmentShaderString)) {}

GLXImageFilter::GLXImageFilter(std::string vertexShaderString, std::string fragmentShaderString)
    : mVertexShaderString(std::move(vertexShaderString)), mFragmentShaderString(std::move(fragmentShaderString)) {}

GLXImageFilter::~GLXImageFilter() {
    if (mInputFramebuffer) {
        mInputFramebuffer->unlock();
    }
    // The program, readied for the draws it made, serves the next node of the same shaders.
    if (auto context = mContext.lock()) {
        context->keepProgram(std::move(mShaderProgram));
    }
}

bool GLXImageFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (auto context = mContext.lock()) {
        mShaderProgram = context->takeProgram(mVertexShaderString, mFragmentShaderString, inputLayouts());
        if (mShaderProgram) {
            // A kept program has this node's attributes bound already, unless another kind of node of the same
            // shaders bound fewer: binding more would need another link, so this node makes a program of its own.
            const std::size_t bound = mShaderProgram->attributes().size();
            initializeAttributes();
            // If two attributes were bound and there are three now, the kept program does not fit;
            // it is dropped and the branch below builds a new one.
            if (mShaderProgram->attributes().size() != bound) {
                mShaderProgram = nullptr;
            }
        }
    }
    if (!mShaderProgram) {
        mShaderProgram = GLShaderProgram::create(mVertexShaderString, mFragmentShaderString);
        // Attributes are added before linking because a binding made later takes effect only at
        // the next link.
        initializeAttributes();
        if (!mShaderProgram->link()) {
            return false;
        }
    }
    mPositionAttribute = GLint(mShaderProgram->locationForAttribute("position"));
    mTextureCoordinateAttribute = GLint(mShaderProgram->locationForAttribute("inputTextureCoordinate"));
    mInputTextureUniform = mShaderProgram->locationForUniform("inputImageTexture");
    mShaderProgram->use();
    // Enabled arrays are state of the GL context, not of the program, so they are not enabled
    // again at each draw.
    glEnableVertexAttribArray(GLuint(mPositionAttribute));
    glEnableVertexAttribArray(GLuint(mTextureCoordinateAttribute));
    return true;
}

void GLXImageFilter::initializeAttributes() {
    mShaderProgram->addAttribute("position");
    mShaderProgram->addAttribute("inputTextureCoordinate");
}

// A hook for subclasses, called once the program has been requested and before the trial draw.
void GLXImageFilter::setupFilterForSize(pf::CGSize) {}

// Subclasses call this first and upload their own values afterwards, so theirs win over the
// restored ones.
void GLXImageFilter::setUniformsForProgramAtIndex(unsigned) {
    if (mShaderProgram) {
        mShaderProgram->restoreUniformValues();
    }
}

pf::CGSize GLXImageFilter::contextSize() const {
    auto context = mContext.lock();
    return context ? context->size() : pf::CGSize{0, 0};
}

void GLXImageFilter::replaceFramebuffer(std::shared_ptr<GLXFramebuffer>& held,
                                        const std::shared_ptr<GLXFramebuffer>& next) {
    // The new lock is taken before the old one is given up, so a framebuffer that is both held and
    // next is never without a lock in between.
    if (next) {
        next->lock();
    }
    if (held) {
        held->unlock();
    }
    held = next;
}

void GLXImageFilter::releaseFramebuffer(std::shared_ptr<GLXFramebuffer>& held) {
    if (held) {
        held->unlock();
        held = nullptr;
    }
}

// A negative location means the program lacks the attribute, and it is skipped. The values are
// packed pairs read from the caller's array, which must stay valid until the draw.
void GLXImageFilter::pointAttribute(GLint attribute, const GLfloat* values) {
    if (attribute >= 0) {
        glVertexAttribPointer(GLuint(attribute), 2, GL_FLOAT, GL_FALSE, 0, values);
    }
}

// The format picks the trial draw's sample and the layout name, so it should be known before the
// node is prepared.
void GLXImageFilter::didAddToImageOutput(GLXImageOutput& output) {
    mInputFormat = output.outputTextureFormat();
}

void GLXImageFilter::setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer, GLXImageOutput&) {
    replaceFramebuffer(mInputFramebuffer, framebuffer);
}

void GLXImageFilter::newFrameReadyAtTime(pf::CMTime time, GLXImageOutput&) {
    if (pf::CMTimeRangeContainsTime(mTimeRange, time)) {
        renderToTexture();
        // The input is given back as soon as it is drawn, so it is not held until the next frame.
        releaseFramebuffer(mInputFramebuffer);
    } else {
        // The input goes on as this node's output, its lock with it.
        if (mOutputFramebuffer) {
            mOutputFramebuffer->unlock();
        }
        mOutputFramebuffer = std::move(mInputFramebuffer);
        mInputFramebuffer = nullptr;
    }
    informTargetsAboutNewFrameAtTime(time);
}

void GLXImageFilter::prepareToProcessWithContext(const std::shared_ptr<GLXImageContext>& context) {
    // A node reached by two paths through the graph is prepared once: the second call finds the
    // same context and stops.
    if (!context || context == mContext.lock()) {
        return;
    }
    // Stored before the next calls, as both the program lookup and the trial draw read it.
    mContext = context;
    createShaderProgram();
    setupFilterForSize(context->size());
    warmUpWithContext(context);
    // Looping over a copy keeps the iteration valid if a target's call changes mTargets.
    const auto targets = mTargets;
    for (const auto& target : targets) {
        target->prepareToProcessWithContext(context);
    }
}

// One failing target makes the result false, but the remaining targets are still finished.
bool GLXImageFilter::finishProcessing() {
    bool ok = true;
    const auto targets = mTargets;
    for (const auto& target : targets) {
        if (!target->finishProcessing()) {
            ok = false;
        }
    }
    mTargets.clear();
    releaseFramebuffer(mInputFramebuffer);
    return ok;
}

void GLXImageFilter::cancelProcessing() {
    const auto targets = mTargets;
    for (const auto& target : targets) {
        target->cancelProcessing();
    }
    mTargets.clear();
    releaseFramebuffer(mInputFramebuffer);
}

// Only the size and the format of the sample matter, since the picture drawn from it is thrown
// away.
std::shared_ptr<GLXFramebuffer> GLXImageFilter::warmUpSample(const GLXImageContext& context, GLenum format) {
    auto sample = GLXFramebuffer::create(nullptr, context.size(), 1);
    sample->loadTextureWithBytes(nullptr, format);
    sample->lock();
    return sample;
}

// Sets the real input aside until releaseWarmUpInputs() puts it back, so the two calls must come
// as a pair.
void GLXImageFilter::setWarmUpInputs(const GLXImageContext& context) {
    mKeptInput = std::exchange(mInputFramebuffer, warmUpSample(context, mInputFormat));
}

void GLXImageFilter::releaseWarmUpInputs() {
    releaseFramebuffer(mInputFramebuffer);
    mInputFramebuffer = std::move(mKeptInput);
}

void GLXImageFilter::warmUpWithContext(const std::shared_ptr<GLXImageContext>& context) {
    if (!context || !mShaderProgram || !mShaderProgram->initialized() || !needsWarmUp()) {
        return;
    }
    // The render goes to a target of the cache, which it leaves available again; the node's own output stays.
    auto keptOutput = std::exchange(mOutputFramebuffer, nullptr);
    setWarmUpInputs(*context);
    // The output was set to null above, so renderToTexture() finds no old target to unlock and the
    // node's own output keeps its lock.
    renderToTexture();
    releaseWarmUpInputs();
    releaseFramebuffer(mOutputFramebuffer);
    mOutputFramebuffer = std::move(keptOutput);
    // The note stays with the program, so a later node that takes it over for the same layouts
    // skips the trial draw.
    mShaderProgram->noteReadiedFor(inputLayouts());
}

std::string GLXImageFilter::layoutName(GLenum format) {
    return format == GL_BGRA ? "BGRA" : "RGBA";
}

// Needs a program; warmUpWithContext() tests for one before calling this.
bool GLXImageFilter::needsWarmUp() const {
    return !mShaderProgram->isReadiedFor(inputLayouts());
}

// The same string serves takeProgram(), isReadiedFor() and noteReadiedFor(), so a subclass
// sampling more inputs has to describe them all here.
std::string GLXImageFilter::inputLayouts() const {
    return layoutName(mInputFormat);
}

void GLXImageFilter::renderToTexture() {
    auto context = mContext.lock();
    if (!context) {
        return;
    }
    if (mOutputFramebuffer) {
        // Unlocked before the fetch, so the old target can be picked again if nobody else holds
        // it.
        mOutputFramebuffer->unlock();
    }
    mOutputFramebuffer = context->fetchFramebufferWithOption(2);
    mOutputFramebuffer->activate();
    setUniformsForProgramAtIndex(0);
    glClearColor(mBackgroundColor.r, mBackgroundColor.g, mBackgroundColor.b, mBackgroundColor.a);
    // Clearing comes before the program check, so a node without a linked program still yields a
    // frame of the background colour.
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, mInputFramebuffer ? mInputFramebuffer->texture() : 0);
    if (!mShaderProgram || !mShaderProgram->initialized()) {
        return; // a program that did not link draws nothing
    }
    mShaderProgram->use();
    // The sampler takes the unit's number, 2, matching GL_TEXTURE2 above.
    glUniform1i(mInputTextureUniform, 2);
    pointAttribute(mPositionAttribute, kGLXImageQuadPositions);
    pointAttribute(mTextureCoordinateAttribute, kGLXImageQuadTextureCoordinates);
    // Four vertices as a strip make the two triangles of the quad.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
