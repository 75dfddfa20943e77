/*
 * Turns control points into a 256-level lookup table and draws the input through it. A setter
 * stores its points, prepares that channel's curve as displacements, and rebuilds the table once
 * all four curves are there. The table is uploaded at once if the shader program exists; otherwise
 * createShaderProgram uploads it later. From then on the setters make GL calls, so they belong on
 * the GL thread with the context current.
 */
#include "media/gl/GLXImageToneCurveFilter.h"

#include <algorithm>
#include <cmath>

#include "media/gl/GLShaderProgram.h"
#include "media/gl/GLXFramebuffer.h"
#include "media/gl/GLXImageACVFile.h"
#include "media/gl/GLXImageContext.h"
#include "media/gl/GLXImageShaders.h"
#include "platform/av/core/AVAsset.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/gl/EAGLContext.h"
#include "platform/net/URL.h"

namespace {

// Each channel's value serves as the x coordinate into the one-row table and reads back its own
// component there; alpha passes through unchanged.
const char* const kFragmentShader = R"(varying highp vec2 textureCoordinate;

uniform sampler2D inputImageTexture;
uniform sampler2D toneCurveTexture;

void main()
{
    lowp vec4 c = texture2D(inputImageTexture, textureCoordinate);
    lowp float red = texture2D(toneCurveTexture, vec2(c.r, 0.0)).r;
    lowp float green = texture2D(toneCurveTexture, vec2(c.g, 0.0)).g;
    lowp float blue = texture2D(toneCurveTexture, vec2(c.b, 0.0)).b;
    gl_FragColor = vec4(red, green, blue, c.a);
}
)";

constexpr size_t kLevels = 256;

const GLXImageToneCurveFilter::Points kIdentityPoints = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};

std::shared_ptr<pf::Data> dataOfURL(const std::shared_ptr<pf::URL>& url) {
    if (!url) {
        return nullptr;
    }
    std::string path = pf::filePathOfURL(*url);
    if (path.empty()) {
        return nullptr;
    }
    auto contents = pf::FileUtil::readFile(path);
    return contents ? pf::Data::create(std::string_view(*contents)) : nullptr;
}

std::shared_ptr<pf::URL> resourceURL(const std::string& name) {
    std::string path = pf::Bundle::main()->pathForResource(name, "acv");
    return path.empty() ? nullptr : pf::URL::fileURLWithPath(path);
}

} // namespace

// The byte array comes first because the setters write into it. The first setter leaves the table
// alone, as the composite curve is still empty; the second completes the set and fills it.
GLXImageToneCurveFilter::GLXImageToneCurveFilter() : GLXImageFilter(kFragmentShader) {
    mToneCurveByteArray.assign(kLevels * 4, 0);
    setRGBControlPoints(kIdentityPoints);
    setRgbCompositeControlPoints(kIdentityPoints);
}

GLXImageToneCurveFilter::GLXImageToneCurveFilter(const std::shared_ptr<pf::Data>& acvData)
    : GLXImageFilter(kFragmentShader) {
    mToneCurveByteArray.assign(kLevels * 4, 0);
    setCurvesFromACVData(acvData);
}

std::shared_ptr<GLXImageToneCurveFilter>
GLXImageToneCurveFilter::createWithACVURL(const std::shared_ptr<pf::URL>& url) {
    return std::make_shared<GLXImageToneCurveFilter>(dataOfURL(url));
}

std::shared_ptr<GLXImageToneCurveFilter> GLXImageToneCurveFilter::createWithACV(const std::string& name) {
    return createWithACVURL(resourceURL(name));
}

// A texture name means something only within its context, so it is deleted just when the context
// that made it is current on this thread; otherwise the name is left alone.
GLXImageToneCurveFilter::~GLXImageToneCurveFilter() {
    auto context = mTextureContext.lock();
    if (mToneCurveTexture != 0 && context && context->isCurrentOnThisThread()) {
        glDeleteTextures(1, &mToneCurveTexture);
    }
}

void GLXImageToneCurveFilter::setPointsWithACVURL(const std::shared_ptr<pf::URL>& url) {
    setCurvesFromACVData(dataOfURL(url));
}

void GLXImageToneCurveFilter::setPointsWithACV(const std::string& name) {
    setPointsWithACVURL(resourceURL(name));
}

// Each setter may rebuild the table, so it can mix new and old curves until the last call. Without
// a file all four point lists and curves become empty, and the table keeps its former bytes.
void GLXImageToneCurveFilter::setCurvesFromACVData(const std::shared_ptr<pf::Data>& data) {
    auto file = GLXImageACVFile::create(data);
    setRgbCompositeControlPoints(file ? file->rgbCompositeCurvePoints() : Points());
    setRedControlPoints(file ? file->redCurvePoints() : Points());
    setGreenControlPoints(file ? file->greenCurvePoints() : Points());
    setBlueControlPoints(file ? file->blueCurvePoints() : Points());
}

// The points are kept as given; clamping, sorting and scaling happen on a copy in
// getPreparedSplineCurve.
void GLXImageToneCurveFilter::setRgbCompositeControlPoints(Points points) {
    mRgbCompositeControlPoints = std::move(points);
    mRgbCompositeCurve = getPreparedSplineCurve(mRgbCompositeControlPoints);
    updateToneCurveTexture();
}

void GLXImageToneCurveFilter::setRedControlPoints(Points points) {
    mRedControlPoints = std::move(points);
    mRedCurve = getPreparedSplineCurve(mRedControlPoints);
    updateToneCurveTexture();
}

void GLXImageToneCurveFilter::setGreenControlPoints(Points points) {
    mGreenControlPoints = std::move(points);
    mGreenCurve = getPreparedSplineCurve(mGreenControlPoints);
    updateToneCurveTexture();
}

void GLXImageToneCurveFilter::setBlueControlPoints(Points points) {
    mBlueControlPoints = std::move(points);
    mBlueCurve = getPreparedSplineCurve(mBlueControlPoints);
    updateToneCurveTexture();
}

void GLXImageToneCurveFilter::setRGBControlPoints(const Points& points) {
    mRedControlPoints = mGreenControlPoints = mBlueControlPoints = points;
    mRedCurve = mGreenCurve = mBlueCurve = getPreparedSplineCurve(points);
    updateToneCurveTexture();
}

// Solves for the second derivatives that make the slopes of neighbouring segments meet at each
// inner point, with 0 at both ends. For (0, 0), (127.5, 191.25), (255, 255) the middle row has b =
// 255 / 3 = 85 and right = 0.5 - 1.5 = -1, so the result is 0, about -0.01176, 0. The x values
// must rise strictly, or the slopes divide by zero.
std::vector<double> GLXImageToneCurveFilter::secondDerivative(const Points& points) {
    const size_t n = points.size();
    if (n < 2) {
        return {};
    }
    // The tridiagonal system: rows (a, b, c) with right-hand sides; the first and last rows say "0".
    std::vector<double> a(n, 0), b(n, 0), c(n, 0), right(n, 0);
    b[0] = b[n - 1] = 1;
    // With two points there is no inner row, so both derivatives stay 0 and the spline is a
    // straight line.
    for (size_t i = 1; i + 1 < n; ++i) {
        const pf::CGPoint &p1 = points[i - 1], &p2 = points[i], &p3 = points[i + 1];
        a[i] = (double(p2.x) - p1.x) / 6;
        b[i] = (double(p3.x) - p1.x) / 3;
        c[i] = (double(p3.x) - p2.x) / 6;
        right[i] = (double(p3.y) - p2.y) / (double(p3.x) - p2.x) - (double(p2.y) - p1.y) / (double(p2.x) - p1.x);
    }
    // Forward elimination clears a from the top down; the backward pass then clears c, leaving a
    // diagonal system that one division per row solves.
    for (size_t i = 1; i < n; ++i) {
        double k = a[i] / b[i - 1];
        b[i] -= k * c[i - 1];
        a[i] = 0;
        right[i] -= k * right[i - 1];
    }
    for (size_t i = n - 1; i-- > 0;) {
        double k = c[i] / b[i + 1];
        b[i] -= k * a[i + 1];
        c[i] = 0;
        right[i] -= k * right[i + 1];
    }
    std::vector<double> result(n);
    for (size_t i = 0; i < n; ++i) {
        result[i] = right[i] / b[i];
    }
    return result;
}

GLXImageToneCurveFilter::Points GLXImageToneCurveFilter::splineCurve(const Points& points) {
    std::vector<double> d = secondDerivative(points);
    if (d.empty()) {
        return {};
    }
    Points out;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const pf::CGPoint &current = points[i], &next = points[i + 1];
        double h = double(next.x) - current.x;
        // Truncating both bounds gives each whole x to one segment: with a point at 127.5 the
        // segment before it stops at 126 and the one after starts at 127.
        for (int x = int(current.x); x < int(next.x); ++x) {
            double t = (x - double(current.x)) / h;
            double u = 1 - t;
            // Linear interpolation plus a cubic correction that is 0 at both ends of the segment.
            // With the three points above, x = 64 gives 96 from the line and about 12 from the
            // correction, so about 108. A spline can overshoot its points, hence the clamp to
            // 0..255 below.
            double y = u * current.y + t * next.y + (h * h / 6) * ((u * u * u - u) * d[i] + (t * t * t - t) * d[i + 1]);
            out.push_back(pf::CGPoint{float(x), float(std::clamp(y, 0.0, 255.0))});
        }
    }
    out.push_back(points.back());
    return out;
}

std::vector<float> GLXImageToneCurveFilter::getPreparedSplineCurve(const Points& points) {
    // Points within 0..1, sorted by x; of points sharing an x the first given one stays (two points on one x would
    // divide by zero in the spline).
    Points sorted;
    sorted.reserve(points.size());
    for (const pf::CGPoint& p : points) {
        // A NaN would pass through clamp and break the ordering the sort relies on.
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            sorted.push_back(pf::CGPoint{std::clamp(p.x, 0.0f, 1.0f), std::clamp(p.y, 0.0f, 1.0f)});
        }
    }
    // The sort must be stable: unique keeps the first of a run of equal x, which is then the first
    // one given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const pf::CGPoint& l, const pf::CGPoint& r) { return l.x < r.x; });
    for (auto& p : sorted) {
        p = pf::CGPoint{p.x * 255, p.y * 255};
    }
    sorted.erase(std::unique(sorted.begin(), sorted.end(),
                             [](const pf::CGPoint& l, const pf::CGPoint& r) { return l.x == r.x; }),
                 sorted.end());
    Points spline = splineCurve(sorted);
    if (spline.empty()) {
        return {};
    }
    Points full;
    // Levels before the first point map to 0 and those after the last to 255, whatever the y of
    // those points. With points from x = 0.2 to 0.8, levels 0 to 50 give 0 and 205 to 255 give
    // 255.
    for (int k = 0; float(k) < spline.front().x; ++k) {
        full.push_back(pf::CGPoint{float(k), 0});
    }
    full.insert(full.end(), spline.begin(), spline.end());
    for (int k = int(spline.back().x) + 1; k <= 255; ++k) {
        full.push_back(pf::CGPoint{float(k), 255});
    }
    std::vector<float> prepared;
    prepared.reserve(full.size());
    for (const pf::CGPoint& p : full) {
        // A displacement is stored instead of a level so that curves can be chained by adding: 108
        // at level 64 is kept as 44.
        prepared.push_back(p.y - p.x);
    }
    return prepared;
}

bool GLXImageToneCurveFilter::createShaderProgram() {
    if (mShaderProgram) {
        return true;
    }
    if (!GLXImageFilter::createShaderProgram()) {
        return false;
    }
    mToneCurveTextureUniform = mShaderProgram->locationForUniform("toneCurveTexture");
    // Curves set before the program existed have filled the bytes without an upload, so it is made
    // up for here.
    if (mHasBytes) {
        uploadToneCurveTexture();
    }
    return true;
}

void GLXImageToneCurveFilter::updateToneCurveTexture() {
    for (const auto* curve : {&mRedCurve, &mGreenCurve, &mBlueCurve, &mRgbCompositeCurve}) {
        if (curve->size() < kLevels) {
            return; // the texture keeps what it had
        }
    }
    const std::vector<float>* channels[3] = {&mRedCurve, &mGreenCurve, &mBlueCurve};
    for (size_t x = 0; x < kLevels; ++x) {
        for (size_t channel = 0; channel < 3; ++channel) {
            // The channel's curve runs first and its result, cut to a whole level, indexes the
            // composite curve; the clamp keeps that index within 0..255. Level 64 with +44 gives
            // 108, and a composite displacement of -8 there stores 100.
            auto level = size_t(std::clamp(float(x) + (*channels[channel])[x], 0.0f, 255.0f));
            mToneCurveByteArray[x * 4 + channel] =
                uint8_t(std::clamp(float(level) + mRgbCompositeCurve[level], 0.0f, 255.0f));
        }
        mToneCurveByteArray[x * 4 + 3] = 255;
    }
    mHasBytes = true;
    uploadToneCurveTexture();
}

void GLXImageToneCurveFilter::uploadToneCurveTexture() {
    // GL work happens on the GL thread once the node is prepared (createShaderProgram uploads what was made before).
    if (!mShaderProgram) {
        return;
    }
    mShaderProgram->use();
    glActiveTexture(GL_TEXTURE3);
    if (mToneCurveTexture == 0) {
        glGenTextures(1, &mToneCurveTexture);
        // Remembered for the destructor, which may delete the texture only under this context.
        mTextureContext = pf::EAGLContext::currentContext();
        glBindTexture(GL_TEXTURE_2D, mToneCurveTexture);
        // The default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, mToneCurveTexture);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(kLevels), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 mToneCurveByteArray.data());
}

void GLXImageToneCurveFilter::renderToTexture() {
    auto context = mContext.lock();
    if (!context) {
        return;
    }
    if (mOutputFramebuffer) {
        mOutputFramebuffer->unlock();
    }
    mOutputFramebuffer = context->fetchFramebufferWithOption(2);
    mOutputFramebuffer->activate();
    glClearColor(mBackgroundColor.r, mBackgroundColor.g, mBackgroundColor.b, mBackgroundColor.a);
    // The clear comes before the program check, so without a usable program the output still holds
    // the background colour instead of old contents.
    glClear(GL_COLOR_BUFFER_BIT);
    if (!mShaderProgram || !mShaderProgram->initialized()) {
        return;
    }
    mShaderProgram->use();
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, mInputFramebuffer ? mInputFramebuffer->texture() : 0);
    glUniform1i(mInputTextureUniform, 2);
    // Bound again for every draw because texture unit 3 is shared: two-input filters put their
    // second input there.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, mToneCurveTexture);
    glUniform1i(mToneCurveTextureUniform, 3);
    pointAttribute(mPositionAttribute, kGLXImageQuadPositions);
    pointAttribute(mTextureCoordinateAttribute, kGLXImageQuadTextureCoordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
