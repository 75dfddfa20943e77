/*
 * Parses curve data into four lists of points scaled by 255. Both create() overloads end in one
 * pass over a bounds-checked reader, and the object is returned only after all four curves have
 * been read.
 */
#include "media/gl/GLXImageACVFile.h"

#include "platform/foundation/Data.h"

namespace {

// Reads big-endian 16-bit numbers, never past the end.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length) : mBytes(bytes), mLength(length) {}
    // mOffset never passes mLength, so the subtraction cannot wrap, whereas adding count to the
    // offset could overflow.
    bool has(size_t count) const { return mLength - mOffset >= count; }
    // Only after has(2).
    uint16_t next() {
        uint16_t value = uint16_t(mBytes[mOffset] << 8 | mBytes[mOffset + 1]);
        mOffset += 2;
        return value;
    }

private:
    const uint8_t* mBytes;
    size_t mLength;
    size_t mOffset = 0;
};

} // namespace

std::shared_ptr<GLXImageACVFile> GLXImageACVFile::create(const std::shared_ptr<pf::Data>& data) {
    return data ? create(data->bytes(), data->length()) : nullptr;
}

std::shared_ptr<GLXImageACVFile> GLXImageACVFile::create(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length == 0) {
        return nullptr;
    }
    Reader reader(bytes, length);
    if (!reader.has(4)) {
        return nullptr;
    }
    auto file = std::shared_ptr<GLXImageACVFile>(new GLXImageACVFile());
    file->mVersion = int16_t(reader.next());
    file->mTotalCurves = int16_t(reader.next());
    Points curves[4];
    for (Points& curve : curves) {
        if (!reader.has(2)) {
            return nullptr;
        }
        size_t count = reader.next();
        // Each point takes 4 bytes. Checking before reserve() means a false count allocates
        // nothing.
        if (!reader.has(count * 4)) {
            return nullptr;
        }
        curve.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            // The file stores output first, and the declarations run left to right, so their order
            // matters: the pair 128, 64 becomes the point (64 / 255, 128 / 255).
            float output = reader.next(), input = reader.next();
            curve.push_back(pf::CGPoint{input / 255.0f, output / 255.0f});
        }
    }
    file->mRgbCompositeCurvePoints = std::move(curves[0]);
    file->mRedCurvePoints = std::move(curves[1]);
    file->mGreenCurvePoints = std::move(curves[2]);
    file->mBlueCurvePoints = std::move(curves[3]);
    return file;
}
