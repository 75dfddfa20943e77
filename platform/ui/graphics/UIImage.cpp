/*
 * Loads, describes, draws and encodes pictures that pair a bitmap with a scale, an orientation and
 * optional cap insets. Names are resolved to bundle files, decoded and kept in a process-wide
 * cache behind a mutex; files and raw data go straight to the decoder. The bitmap stays as
 * decoded: orientation is applied when drawing, and size() gives the upright size in points.
 * Drawing goes through drawInContext, which paints one piece or nine. Encoding first redraws a
 * turned or mirrored picture upright, using that same path.
 */
#include "platform/ui/graphics/UIImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Format.h"
#include "platform/ui/graphics/CairoBridge.h"
#include "platform/ui/graphics/ImageCodec.h"
#include "platform/ui/graphics/UIGraphics.h"

namespace pf {
namespace {

// Guards the map below. It is held for lookups and inserts but not while a picture is loaded, so a
// slow decode does not block other names.
std::mutex gNamedMutex;
std::map<std::string, UIImageRef, std::less<>>& namedCache() {
    static std::map<std::string, UIImageRef, std::less<>> cache;
    return cache;
}

// The whole file, or nullopt for a missing file, a directory or a read error.
std::optional<std::vector<uint8_t>> readRegularFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::vector<uint8_t>> out;
    // The check is made on the open descriptor, so the type and size belong to the file that is
    // read. Opening a directory for reading succeeds, which is why S_ISREG is needed.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<uint8_t> bytes(std::size_t(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            // An error or an early end of file stops the loop with done short of the size, and the
            // result stays nullopt. An empty file never enters the loop and gives an empty vector.
            if (n <= 0) {
                break;
            }
            done += std::size_t(n);
        }
        if (done == bytes.size()) {
            out = std::move(bytes);
        }
    }
    ::close(fd);
    return out;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool hasScale2Suffix(const std::string& path) {
    std::string::size_type dot = path.rfind('.');
    // A dot in a directory name is not an extension: in "pics.d/icon@2x" the last dot comes before
    // the slash, so the whole path is tested. Without a slash, npos + 1 wraps to 0 and any dot
    // counts.
    std::string stem = dot == std::string::npos || dot < path.rfind('/') + 1 ? path : path.substr(0, dot);
    return endsWith(stem, "@2x");
}

// A flat picture of the size in points at the scale.
UIImageRef placeholder(CGFloat width, CGFloat height, CGFloat scale) {
    // Partial pixels are rounded up: 10.3 points at scale 2 are 20.6, so 21 pixels. The product
    // below is taken in 64 bits so that two large sides cannot overflow int before the limit is
    // checked.
    int w = int(std::ceil(width * scale)), h = int(std::ceil(height * scale));
    if (w <= 0 || h <= 0 || int64_t(w) * h > ImageCodec::kMaxPixels) {
        return nullptr;
    }
    // Every byte starts as mid-grey and then each fourth one, the alpha, is set to full. The three
    // colour bytes are equal, so their order does not matter.
    std::vector<uint8_t> pixels(std::size_t(w) * h * 4, 0x80);
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 0xFF;
    }
    return UIImage::imageWithCGImage(CGImage::adopt(w, h, std::move(pixels), false), scale);
}

// "name width height" lines of the bundle's images.manifest, sizes in points.
UIImageRef manifestPlaceholder(const Bundle& bundle, const std::string& name, const std::string& base, CGFloat scale) {
    std::string path = bundle.pathForResource("images", "manifest");
    auto bytes = path.empty() ? std::nullopt : readRegularFile(path);
    if (!bytes) {
        return nullptr;
    }
    std::istringstream lines(std::string(bytes->begin(), bytes->end()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string entry;
        double w = 0, h = 0;
        // Blank lines, lines without two numbers and entries that begin with # are skipped, and
        // reading goes on with the next line.
        if (!(fields >> entry >> w >> h) || entry.empty() || entry[0] == '#') {
            continue;
        }
        // A request for "icon.png" matches an entry "icon.png" as well as a plain "icon". The
        // first match decides, even when its size gives no picture.
        if (entry == name || entry == base) {
            return placeholder(CGFloat(w), CGFloat(h), scale);
        }
    }
    return nullptr;
}

UIImageRef loadNamed(const std::string& name) {
    auto bundle = Bundle::main();
    CGFloat screen = UIImage::screenScale();
    std::string base = name, ext = "png";
    std::string::size_type dot = name.rfind('.');
    std::string::size_type stemStart = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    // The dot must lie inside the last path component, after its first character and before its
    // end. So "a.b/icon", ".icon" and "icon." are all taken whole as the base, with png as the
    // extension.
    if (dot != std::string::npos && dot > stemStart && dot + 1 < name.size()) {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    std::vector<std::pair<std::string, CGFloat>> candidates;
    if (screen >= 2) {
        candidates.emplace_back(base + "@2x." + ext, 2);
    }
    candidates.emplace_back(base + "." + ext, 1);
    candidates.emplace_back(name, 1);
    for (const auto& [file, scale] : candidates) {
        std::string path = bundle->pathForResource(file, "");
        if (path.empty()) {
            continue;
        }
        if (auto bytes = readRegularFile(path)) {
            // A file that is found but cannot be decoded does not end the search; the next
            // candidate is tried.
            if (auto image = UIImage::imageWithData(bytes->data(), bytes->size(), scale)) {
                return image;
            }
        }
    }
    return manifestPlaceholder(*bundle, name, base, screen);
}

// Bitmap space (pixels / scale, y down) to the upright picture of size w x h (points).
cairo_matrix_t orientationMatrix(UIImageOrientation o, double w, double h) {
    cairo_matrix_t m;
    switch (o) {
    case UIImageOrientationDown:
        cairo_matrix_init(&m, -1, 0, 0, -1, w, h);
        break;
    case UIImageOrientationLeft:
        cairo_matrix_init(&m, 0, -1, 1, 0, 0, h);
        break;
    case UIImageOrientationRight:
        cairo_matrix_init(&m, 0, 1, -1, 0, w, 0);
        break;
    case UIImageOrientationUpMirrored:
        cairo_matrix_init(&m, -1, 0, 0, 1, w, 0);
        break;
    case UIImageOrientationDownMirrored:
        cairo_matrix_init(&m, 1, 0, 0, -1, 0, h);
        break;
    case UIImageOrientationLeftMirrored:
        cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0);
        break;
    case UIImageOrientationRightMirrored:
        cairo_matrix_init(&m, 0, -1, -1, 0, w, h);
        break;
    default:
        cairo_matrix_init_identity(&m);
        break;
    }
    return m;
}

} // namespace

CGFloat UIImage::screenScale() {
    return CGFloat(DeviceProfile::current()->screenScale);
}

UIImageOrientation UIImageOrientationFromExif(int exif) {
    // Indexed directly by the EXIF value, which runs from 1 to 8; entry 0 is a filler. Value 6
    // gives Right and 8 gives Left. Values outside the range are treated as upright.
    static const UIImageOrientation kMap[9] = {UIImageOrientationUp,           UIImageOrientationUp,
                                               UIImageOrientationUpMirrored,   UIImageOrientationDown,
                                               UIImageOrientationDownMirrored, UIImageOrientationLeftMirrored,
                                               UIImageOrientationRight,        UIImageOrientationRightMirrored,
                                               UIImageOrientationLeft};
    return exif >= 1 && exif <= 8 ? kMap[exif] : UIImageOrientationUp;
}

UIImageRef UIImage::imageNamed(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(gNamedMutex);
        auto it = namedCache().find(name);
        if (it != namedCache().end()) {
            return it->second;
        }
    }
    // Two threads may load the same name at once. emplace keeps the first picture stored and
    // returns it to both, so callers share one object. A failed load is not remembered and is
    // tried again on the next call.
    UIImageRef image = loadNamed(name);
    if (!image) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gNamedMutex);
    return namedCache().emplace(name, image).first->second;
}

// Just the cache's references go; pictures that callers still hold stay valid, and the next
// request for a name loads a new object.
void UIImage::clearNamedCache() {
    std::lock_guard<std::mutex> lock(gNamedMutex);
    namedCache().clear();
}

UIImageRef UIImage::imageWithContentsOfFile(const std::string& path) {
    auto bytes = readRegularFile(path);
    if (!bytes) {
        return nullptr;
    }
    return imageWithData(bytes->data(), bytes->size(), hasScale2Suffix(path) ? 2 : 1);
}

UIImageRef UIImage::imageWithData(const std::shared_ptr<const Data>& data, CGFloat scale) {
    return data ? imageWithData(data->bytes(), data->length(), scale) : nullptr;
}

UIImageRef UIImage::imageWithData(const uint8_t* bytes, std::size_t length, CGFloat scale) {
    auto decoded = ImageCodec::decode(bytes, length);
    if (!decoded || !decoded->image) {
        return nullptr;
    }
    return imageWithCGImage(decoded->image, scale, UIImageOrientationFromExif(decoded->exifOrientation));
}

UIImageRef UIImage::imageWithCGImage(const CGImageRef& image, CGFloat scale, UIImageOrientation orientation) {
    if (!image) {
        return nullptr;
    }
    auto out = std::make_shared<UIImage>();
    out->mImage = image;
    // size() divides by the scale, so zero and negative values become 1 here. An orientation
    // outside the enum's range becomes Up.
    out->mScale = scale > 0 ? scale : 1;
    out->mOrientation = orientation >= UIImageOrientationUp && orientation <= UIImageOrientationRightMirrored
                            ? orientation
                            : UIImageOrientationUp;
    return out;
}

UIImageRef UIImage::stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const {
    auto out = std::make_shared<UIImage>();
    out->mImage = mImage;
    out->mScale = mScale;
    out->mOrientation = mOrientation;
    out->mLeftCap = std::max(leftCapWidth, 0);
    out->mTopCap = std::max(topCapHeight, 0);
    CGSize s = size();
    // Exactly one point between the caps is left to stretch: a width of 30 with a left cap of 10
    // gives a right inset of 19. A cap of 0 leaves that axis without insets, so all of it
    // stretches. A cap as wide as the picture or wider gives a right inset of 0.
    CGFloat right = out->mLeftCap > 0 ? std::max<CGFloat>(s.width - out->mLeftCap - 1, 0) : 0;
    CGFloat bottom = out->mTopCap > 0 ? std::max<CGFloat>(s.height - out->mTopCap - 1, 0) : 0;
    out->mCapInsets = {CGFloat(out->mTopCap), CGFloat(out->mLeftCap), bottom, right};
    return out;
}

UIImageRef UIImage::resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode) const {
    auto out = std::make_shared<UIImage>();
    out->mImage = mImage;
    out->mScale = mScale;
    out->mOrientation = mOrientation;
    out->mCapInsets = insets;
    out->mResizingMode = mode;
    // The whole-number caps lose any fraction, so 7.5 becomes 7. Drawing works from mCapInsets,
    // which keeps it.
    out->mLeftCap = int(insets.left);
    out->mTopCap = int(insets.top);
    return out;
}

bool UIImage::isStretchable() const {
    return !(mCapInsets == UIEdgeInsetsZero);
}

CGSize UIImage::size() const {
    if (!mImage) {
        return CGSizeZero;
    }
    CGFloat w = mImage->width() / mScale, h = mImage->height() / mScale;
    // A quarter turn swaps the sides: 40 x 30 pixels at scale 2 turned Right are 15 x 20 points.
    bool sideways = mOrientation == UIImageOrientationLeft || mOrientation == UIImageOrientationRight ||
                    mOrientation == UIImageOrientationLeftMirrored || mOrientation == UIImageOrientationRightMirrored;
    return sideways ? CGSizeMake(h, w) : CGSizeMake(w, h);
}

std::string UIImage::description() const {
    CGSize s = size();
    return stringWithFormat("<UIImage: %p> size {%g, %g} orientation %d scale %g", static_cast<const void*>(this),
                            double(s.width), double(s.height), int(mOrientation), double(mScale));
}

void UIImage::drawAtPoint(CGPoint point) const {
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}

void UIImage::drawInRect(CGRect rect) const {
    drawInContext(UIGraphicsGetCurrentContext(), rect);
}

void UIImage::drawInRect(CGRect rect, CGBlendMode mode, CGFloat alpha) const {
    CGContextRef c = UIGraphicsGetCurrentContext();
    // Blend mode and alpha are set inside a saved state, so they end with this picture and do not
    // affect later drawing.
    CGContextSaveGState(c);
    CGContextSetBlendMode(c, mode);
    CGContextSetAlpha(c, alpha);
    drawInContext(c, rect);
    CGContextRestoreGState(c);
}

void UIImage::drawAsPatternInRect(CGRect rect) const {
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c) {
        return;
    }
    CGContextSaveGState(c);
    // The colour takes a shared pointer, so this object must already be owned by one; the factory
    // methods here create it that way. On a picture with no such owner shared_from_this would
    // throw.
    auto self = std::static_pointer_cast<const UIImage>(shared_from_this());
    CGContextSetFillColorWithColor(c, UIColor::colorWithPatternImage(self));
    CGContextFillRect(c, rect);
    CGContextRestoreGState(c);
}

void UIImage::drawInContext(const CGContextRef& c, CGRect rect) const {
    if (!c || !mImage || CGRectIsEmpty(rect)) {
        return;
    }
    rect = CGRectStandardize(rect);
    CGSize s = size();
    // One piece of the upright picture (source, in points) into a rectangle of the context.
    auto drawPiece = [&](CGRect src, CGRect dst) {
        // An empty source would divide by zero in the scale below, and an empty target would give
        // a matrix that cannot be inverted, which puts the cairo context into an error state. The
        // return comes before the state is saved, so saves and restores stay paired.
        if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width <= 0 || dst.size.height <= 0) {
            return;
        }
        cairo_t* cr = c->cr();
        CGContextSaveGState(c);
        bool whole = src == CGRectMake(0, 0, s.width, s.height);
        // Cutting the bitmap works for upright pictures only, where source points and bitmap
        // pixels share their axes. At scale 2 a source of (10, 0, 1, 20) is the pixel rectangle
        // (20, 0, 2, 40).
        if (!whole && mOrientation == UIImageOrientationUp) {
            // A cap or the stretched middle samples only its own pixels, so no colour bleeds across.
            CGRect pixels = CGRectMake(src.origin.x * mScale, src.origin.y * mScale, src.size.width * mScale,
                                       src.size.height * mScale);
            CGImageRef piece = CGImageCreateWithImageInRect(mImage, pixels);
            // CGContextDrawImage draws with y pointing up. Moving the origin to the target's
            // bottom edge and flipping y makes the piece come out upright, with its top at
            // dst.origin.y.
            cairo_translate(cr, 0, dst.origin.y + dst.size.height);
            cairo_scale(cr, 1, -1);
            CGContextDrawImage(c, CGRectMake(dst.origin.x, 0, dst.size.width, dst.size.height), piece);
            CGContextRestoreGState(c);
            return;
        }
        // From here the entire bitmap is drawn and the clip leaves just this piece visible. The
        // clip must be set before the transforms, while dst is still in the caller's coordinates.
        CGContextClipToRect(c, dst);
        // Cairo applies the latest transform first, so the steps read from the bottom up: flip the
        // bitmap, turn it upright, move the piece's corner to the origin, scale it to the target
        // size and move it into place.
        cairo_translate(cr, dst.origin.x, dst.origin.y);
        cairo_scale(cr, dst.size.width / src.size.width, dst.size.height / src.size.height);
        cairo_translate(cr, -src.origin.x, -src.origin.y);
        cairo_matrix_t o = orientationMatrix(mOrientation, s.width, s.height);
        cairo_transform(cr, &o);
        // These are the bitmap's own sides, not swapped for a quarter turn, since the orientation
        // matrix takes bitmap space as its input.
        double bw = mImage->width() / mScale, bh = mImage->height() / mScale;
        cairo_translate(cr, 0, bh);
        cairo_scale(cr, 1, -1);
        CGContextDrawImage(c, CGRectMake(0, 0, CGFloat(bw), CGFloat(bh)), mImage);
        CGContextRestoreGState(c);
    };
    // At its natural size a picture with caps would not be stretched anywhere, so one piece is
    // enough.
    if (!isStretchable() || (rect.size.width == s.width && rect.size.height == s.height)) {
        drawPiece(CGRectMake(0, 0, s.width, s.height), rect);
        return;
    }
    // Nine pieces: the caps keep their size (shrunk evenly when the rectangle is smaller than both caps), the
    // middle stretches.
    UIEdgeInsets in = mCapInsets;
    // Divides one axis into cap, middle and cap, with src measured in the picture and out in the
    // target. A total of 30 with caps 10 and 19 gives src 10, 1, 19; for a target of 100, out is
    // 10, 71, 19. For a target of 14.5 the factor k is 0.5, so out is 5, 0, 9.5 and the middle
    // vanishes.
    auto split = [](CGFloat total, CGFloat a, CGFloat b, CGFloat target, CGFloat out[3], CGFloat src[3]) {
        src[0] = a;
        src[2] = b;
        src[1] = std::max<CGFloat>(total - a - b, 0);
        if (a == 0 && b == 0) {
            out[0] = out[2] = 0;
            out[1] = target;
            return;
        }
        CGFloat k = a + b > target ? target / (a + b) : 1;
        out[0] = a * k;
        out[2] = b * k;
        out[1] = std::max<CGFloat>(target - out[0] - out[2], 0);
    };
    CGFloat dw[3], sw[3], dh[3], sh[3];
    split(s.width, in.left, in.right, rect.size.width, dw, sw);
    split(s.height, in.top, in.bottom, rect.size.height, dh, sh);
    CGFloat sy = 0, dy = rect.origin.y;
    for (int row = 0; row < 3; ++row) {
        CGFloat sx = 0, dx = rect.origin.x;
        for (int col = 0; col < 3; ++col) {
            // A stretched middle of no width in the picture stretches its edge column.
            CGRect src = CGRectMake(sx, sy, sw[col], sh[row]);
            // With caps of 10 and 10 in a picture 20 wide, sx is 10 at the middle, so the column
            // from 9 to 10 is stretched. The max keeps the sample inside the picture when there is
            // no left cap.
            if (src.size.width <= 0 && dw[col] > 0) {
                src = CGRectMake(std::max<CGFloat>(sx - 1, 0), sy, 1, sh[row]);
            }
            if (src.size.height <= 0 && dh[row] > 0) {
                src.origin.y = std::max<CGFloat>(sy - 1, 0);
                src.size.height = 1;
            }
            // Pieces that are empty in the target are skipped by drawPiece, but the offsets still
            // advance by their sizes.
            drawPiece(src, CGRectMake(dx, dy, dw[col], dh[row]));
            sx += sw[col];
            dx += dw[col];
        }
        sy += sh[row];
        dy += dh[row];
    }
}

namespace {

// The picture's pixels upright (its orientation applied).
CGImageRef uprightPixels(const UIImage& image) {
    if (image.imageOrientation() == UIImageOrientationUp) {
        return image.CGImage();
    }
    CGSize s = image.size();
    // Size in points times scale should be a whole number of pixels again; rounding rather than
    // truncating absorbs the floating-point error of the division in size().
    int w = int(std::lround(s.width * image.scale())), h = int(std::lround(s.height * image.scale()));
    CGContextRef c = makeImageContext(w, h, false, image.scale(), false);
    if (!c) {
        return nullptr;
    }
    // The bitmap is wrapped again without cap insets, so it is drawn in one piece. The result
    // records alpha only if the source bitmap had it, although the context is created the same way
    // for both.
    UIImage::imageWithCGImage(image.CGImage(), image.scale(), image.imageOrientation())
        ->drawInContext(c, CGRectMake(0, 0, s.width, s.height));
    return imageOfContext(*c, image.CGImage()->hasAlpha());
}

} // namespace

// The encoder gets pixels that are already upright, so the orientation is part of the picture
// data. Null comes back for a null picture, for one whose pixels cannot be produced, and when the
// encoder returns no bytes.
std::shared_ptr<Data> UIImagePNGRepresentation(const UIImageRef& image) {
    CGImageRef pixels = image ? uprightPixels(*image) : nullptr;
    if (!pixels) {
        return nullptr;
    }
    std::vector<uint8_t> bytes = ImageCodec::encodePNG(*pixels);
    return bytes.empty() ? nullptr : Data::create(std::move(bytes));
}

std::shared_ptr<Data> UIImageJPEGRepresentation(const UIImageRef& image, CGFloat compressionQuality) {
    CGImageRef pixels = image ? uprightPixels(*image) : nullptr;
    if (!pixels) {
        return nullptr;
    }
    // The quality is handed to the encoder as it came, with no range check here.
    std::vector<uint8_t> bytes = ImageCodec::encodeJPEG(*pixels, compressionQuality);
    return bytes.empty() ? nullptr : Data::create(std::move(bytes));
}

} // namespace pf
