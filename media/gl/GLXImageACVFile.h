#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/ui/base/CGGeometry.h"

namespace pf {
class Data;
}

// A curve file ("acv"): big-endian 16-bit numbers, a version, a curve count, then curves of a point count and that
// many (output, input) pairs in levels 0 to 255. Curves 0 to 3 are the composite, red, green and blue curves, as
// points (input / 255, output / 255); any further curve is not needed. Every length is checked: data that ends
// before four whole curves, whatever its count says, is refused.
class GLXImageACVFile : public pf::Object {
public:
    using Points = std::vector<pf::CGPoint>;

    // nullptr for data that is empty or ends before four whole curves.
    static std::shared_ptr<GLXImageACVFile> create(const uint8_t* bytes, size_t length);
    static std::shared_ptr<GLXImageACVFile> create(const std::shared_ptr<pf::Data>& data);

    int16_t version() const { return mVersion; }
    int16_t totalCurves() const { return mTotalCurves; }

    const Points& rgbCompositeCurvePoints() const { return mRgbCompositeCurvePoints; }
    void setRgbCompositeCurvePoints(Points points) { mRgbCompositeCurvePoints = std::move(points); }
    const Points& redCurvePoints() const { return mRedCurvePoints; }
    void setRedCurvePoints(Points points) { mRedCurvePoints = std::move(points); }
    const Points& greenCurvePoints() const { return mGreenCurvePoints; }
    void setGreenCurvePoints(Points points) { mGreenCurvePoints = std::move(points); }
    const Points& blueCurvePoints() const { return mBlueCurvePoints; }
    void setBlueCurvePoints(Points points) { mBlueCurvePoints = std::move(points); }

    const char* className() const override { return "GLXImageACVFile"; }

private:
    GLXImageACVFile() = default;

    int16_t mVersion = 0;
    int16_t mTotalCurves = 0;
    Points mRgbCompositeCurvePoints;
    Points mRedCurvePoints;
    Points mGreenCurvePoints;
    Points mBlueCurvePoints;
};
