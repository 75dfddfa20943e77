#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/gl/GLXImageFilter.h"

namespace pf {
class Data;
class EAGLContext;
class URL;
} // namespace pf

// Maps red, green and blue each through its curve, then through the composite curve. Each curve is a natural cubic
// spline through control points (x, y in 0..1), sampled at the 256 levels into a 256 x 1 lookup texture the shader
// reads. The lookup bytes are made whenever a curve changes; the texture is made and filled on the GL thread once the
// node is prepared, and again at each later change there.
//
// Control points are taken as given within 0..1 (values outside are clamped, points that are not numbers dropped);
// of points sharing an x the first one counts.
class GLXImageToneCurveFilter : public GLXImageFilter {
public:
    using Points = std::vector<pf::CGPoint>;

    // Identity curves (0, 0), (0.5, 0.5), (1, 1).
    GLXImageToneCurveFilter();
    // The four curves of a curve file's data; data that is not a whole curve file leaves every curve empty.
    explicit GLXImageToneCurveFilter(const std::shared_ptr<pf::Data>& acvData);
    static std::shared_ptr<GLXImageToneCurveFilter> createWithACVURL(const std::shared_ptr<pf::URL>& url);
    // The app resource "<name>.acv".
    static std::shared_ptr<GLXImageToneCurveFilter> createWithACV(const std::string& name);
    ~GLXImageToneCurveFilter() override;

    void setPointsWithACVURL(const std::shared_ptr<pf::URL>& url);
    void setPointsWithACV(const std::string& name);

    const Points& rgbCompositeControlPoints() const { return mRgbCompositeControlPoints; }
    const Points& redControlPoints() const { return mRedControlPoints; }
    const Points& greenControlPoints() const { return mGreenControlPoints; }
    const Points& blueControlPoints() const { return mBlueControlPoints; }
    void setRgbCompositeControlPoints(Points points);
    void setRedControlPoints(Points points);
    void setGreenControlPoints(Points points);
    void setBlueControlPoints(Points points);
    // The same points for red, green and blue; one texture update.
    void setRGBControlPoints(const Points& points);

    // For each level 0..255 the curve's displacement y(x) - x, in levels; empty when there are no two distinct
    // points.
    static std::vector<float> getPreparedSplineCurve(const Points& points);
    // The spline through points in levels, at each whole x from the first point to the last, then the last point.
    static Points splineCurve(const Points& points);
    // The natural cubic spline's second derivatives at points sorted by distinct x; empty below two points.
    static std::vector<double> secondDerivative(const Points& points);

    bool createShaderProgram() override;
    void updateToneCurveTexture();
    void renderToTexture() override;

    // The lookup texture's bytes: red, green, blue, 255 for each level.
    const std::vector<uint8_t>& toneCurveByteArray() const { return mToneCurveByteArray; }
    GLuint toneCurveTexture() const { return mToneCurveTexture; }

    const char* className() const override { return "GLXImageToneCurveFilter"; }

private:
    void setCurvesFromACVData(const std::shared_ptr<pf::Data>& data);
    void uploadToneCurveTexture();

    Points mRedControlPoints;
    Points mGreenControlPoints;
    Points mBlueControlPoints;
    Points mRgbCompositeControlPoints;
    GLint mToneCurveTextureUniform = -1;
    GLuint mToneCurveTexture = 0;
    std::vector<uint8_t> mToneCurveByteArray;
    bool mHasBytes = false;
    std::vector<float> mRedCurve;
    std::vector<float> mGreenCurve;
    std::vector<float> mBlueCurve;
    std::vector<float> mRgbCompositeCurve;
    std::weak_ptr<pf::EAGLContext> mTextureContext;
};
