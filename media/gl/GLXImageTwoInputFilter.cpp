/*
 * Pairs frames from two sources and draws them together with one shader. The source added first is
 * the base; a frame from any other source goes to the second input. Each source delivers its
 * framebuffer and then announces the frame, and the node renders and pushes once both have
 * announced. Warm-up swaps sample inputs in and must be ended by its release call, which puts the
 * kept second input back.
 */
#include "media/gl/GLXImageTwoInputFilter.h"

#include <algorithm>
#include <utility>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageShaders.h"

namespace {

// Compares ownership, not addresses, so the answer stays right after a source has died, even if a
// new object takes its address.
bool sameObject(const std::weak_ptr<const pf::Object>& a, const std::weak_ptr<const pf::Object>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

GLXImageTwoInputFilter::GLXImageTwoInputFilter(std::string fragmentShaderString)
    : GLXImageTwoInputFilter(kGLXImageTwoInputTextureVertexShaderString, std::move(fragmentShaderString)) {}

GLXImageTwoInputFilter::GLXImageTwoInputFilter(std::string vertexShaderString, std::string fragmentShaderString)
    : GLXImageFilter(std::move(vertexShaderString), std::move(fragmentShaderString)) {
    mSources.reserve(2);
}

GLXImageTwoInputFilter::~GLXImageTwoInputFilter() {
    if (mInputFramebuffer2) {
        mInputFramebuffer2->unlock();
    }
}

bool GLXImageTwoInputFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    // A new program starts with no half-received pair, so the first output needs a fresh frame
    // from both sources.
    mHasSetTexture1 = false;
    mHasReceivedFrame1 = false;
    mHasReceivedFrame2 = false;
    mFrameTime1 = pf::kCMTimeInvalid;
    mFrameTime2 = pf::kCMTimeInvalid;
    mTextureCoordinateAttribute2 = GLint(mShaderProgram->locationForAttribute("inputTextureCoordinate2"));
    mInputTextureUniform2 = mShaderProgram->locationForUniform("inputImageTexture2");
    // Attribute arrays are off by default; without this each vertex would read one constant
    // coordinate.
    glEnableVertexAttribArray(GLuint(mTextureCoordinateAttribute2));
    return true;
}

void GLXImageTwoInputFilter::initializeAttributes() {
    GLXImageFilter::initializeAttributes();
    mShaderProgram->addAttribute("inputTextureCoordinate2");
}

bool GLXImageTwoInputFilter::isFirstSource(const GLXImageOutput& output) const {
    return !mSources.empty() && sameObject(mSources.front(), output.weak_from_this());
}

// A source added again keeps its place and only has its format refreshed, so the base stays the
// base.
void GLXImageTwoInputFilter::didAddToImageOutput(GLXImageOutput& output) {
    std::weak_ptr<const pf::Object> source = output.weak_from_this();
    bool known = std::any_of(mSources.begin(), mSources.end(),
                             [&](const std::weak_ptr<const pf::Object>& s) { return sameObject(s, source); });
    if (!known) {
        mSources.push_back(source);
    }
    (isFirstSource(output) ? mInputFormat : mInputFormat2) = output.outputTextureFormat();
}

void GLXImageTwoInputFilter::setInputFramebuffer(const std::shared_ptr<GLXFramebuffer>& framebuffer,
                                                 GLXImageOutput& output) {
    replaceFramebuffer(isFirstSource(output) ? mInputFramebuffer : mInputFramebuffer2, framebuffer);
}

void GLXImageTwoInputFilter::newFrameReadyAtTime(pf::CMTime time, GLXImageOutput& output) {
    if (isFirstSource(output)) {
        mHasReceivedFrame1 = true;
        mFrameTime1 = time;
    } else {
        mHasReceivedFrame2 = true;
        mFrameTime2 = time;
    }
    // If one source announces twice before the other, its later time replaces the earlier one and
    // the node goes on waiting.
    if (!mHasReceivedFrame1 || !mHasReceivedFrame2) {
        return;
    }
    // The base's time alone decides whether the filter applies.
    if (pf::CMTimeRangeContainsTime(mTimeRange, mFrameTime1) && mInputFramebuffer && mInputFramebuffer2) {
        renderToTexture();
        releaseFramebuffer(mInputFramebuffer);
        releaseFramebuffer(mInputFramebuffer2);
    } else {
        if (mOutputFramebuffer) {
            mOutputFramebuffer->unlock();
        }
        // Out of range or with an input absent, the base frame itself becomes the output. It moves
        // over without an unlock, so its lock goes with it, while the overlay is let go.
        mOutputFramebuffer = std::move(mInputFramebuffer);
        mInputFramebuffer = nullptr;
        releaseFramebuffer(mInputFramebuffer2);
    }
    // The base's time wins: base at 1.0 s and overlay at 1.1 s push at 1.0 s. The overlay's is
    // used if the base's is invalid.
    pf::CMTime outputTime = pf::CMTIME_IS_VALID(mFrameTime1) ? mFrameTime1 : mFrameTime2;
    // Cleared before the push: a target that pushes into this node again starts a new frame here.
    mHasReceivedFrame1 = false;
    mHasReceivedFrame2 = false;
    informTargetsAboutNewFrameAtTime(outputTime);
}

bool GLXImageTwoInputFilter::finishProcessing() {
    bool ok = GLXImageFilter::finishProcessing();
    releaseFramebuffer(mInputFramebuffer2);
    return ok;
}

void GLXImageTwoInputFilter::cancelProcessing() {
    GLXImageFilter::cancelProcessing();
    releaseFramebuffer(mInputFramebuffer2);
}

std::string GLXImageTwoInputFilter::inputLayouts() const {
    return layoutName(mInputFormat) + "+" + layoutName(mInputFormat2);
}

void GLXImageTwoInputFilter::setWarmUpInputs(const GLXImageContext& context) {
    GLXImageFilter::setWarmUpInputs(context);
    // The real second input waits in mKeptInput2; a second call before releaseWarmUpInputs would
    // overwrite it.
    mKeptInput2 = std::exchange(mInputFramebuffer2, warmUpSample(context, mInputFormat2));
}

void GLXImageTwoInputFilter::releaseWarmUpInputs() {
    GLXImageFilter::releaseWarmUpInputs();
    releaseFramebuffer(mInputFramebuffer2);
    mInputFramebuffer2 = std::move(mKeptInput2);
}

// Input 1 goes to texture unit 2 and input 2 to unit 3, and each sampler uniform must name its
// unit. The previous output is unlocked before a new framebuffer is fetched; without a context it
// stays in place.
void GLXImageTwoInputFilter::renderToTexture() {
    auto context = mContext.lock();
    if (!context) {
        return;
    }
    if (mOutputFramebuffer) {
        mOutputFramebuffer->unlock();
    }
    mOutputFramebuffer = context->fetchFramebufferWithOption(2);
    mOutputFramebuffer->activate();
    setUniformsForProgramAtIndex(0);
    glClearColor(mBackgroundColor.r, mBackgroundColor.g, mBackgroundColor.b, mBackgroundColor.a);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!mShaderProgram || !mShaderProgram->initialized()) {
        return;
    }
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, mInputFramebuffer ? mInputFramebuffer->texture() : 0);
    glUniform1i(mInputTextureUniform, 2);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, mInputFramebuffer2 ? mInputFramebuffer2->texture() : 0);
    glUniform1i(mInputTextureUniform2, 3);
    pointAttribute(mPositionAttribute, kGLXImageQuadPositions);
    pointAttribute(mTextureCoordinateAttribute, kGLXImageQuadTextureCoordinates);
    // Both inputs use the same quad coordinates, so each is stretched over the whole target
    // whatever its size.
    pointAttribute(mTextureCoordinateAttribute2, kGLXImageQuadTextureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
