/*
 * Holds the text measurer that the whole process shares and provides a simple one that needs no
 * font data. Font metrics in points are read through the shared measurer, while the fixed measurer
 * derives its advances from the point size and leaves line breaking to the cluster layout. One
 * mutex guards the shared slot for both reading and replacing.
 */
#include "platform/ui/base/TextMeasurer.h"

#include <mutex>

#include "platform/ui/base/TextLines.h"

namespace pf {
namespace {

std::mutex gSharedMutex;

// Built on first use, so it does not depend on the order of static initialization. Callers must
// hold gSharedMutex while they use the reference.
std::shared_ptr<TextMeasurer>& sharedSlot() {
    static std::shared_ptr<TextMeasurer> slot = std::make_shared<FixedAdvanceMeasurer>();
    return slot;
}

} // namespace

// Copies the pointer under the lock, so the caller shares ownership and its measurer outlasts a
// later replacement.
std::shared_ptr<TextMeasurer> TextMeasurer::sharedPointer() {
    std::lock_guard<std::mutex> lock(gSharedMutex);
    return sharedSlot();
}

TextMeasurer& TextMeasurer::shared() {
    // The installed measurers live until the process ends (setShared keeps the replaced ones), so the reference
    // stays valid while another thread swaps the measurer.
    return *sharedPointer();
}

void TextMeasurer::setShared(std::shared_ptr<TextMeasurer> measurer) {
    static std::vector<std::shared_ptr<TextMeasurer>> retired;
    std::lock_guard<std::mutex> lock(gSharedMutex);
    retired.push_back(sharedSlot());
    // A null argument installs a new fixed measurer, so the slot is never empty and shared() can
    // dereference it.
    sharedSlot() = measurer ? std::move(measurer) : std::make_shared<FixedAdvanceMeasurer>();
    // Keep the list short: a measurer retired long ago is no longer in anyone's hands.
    if (retired.size() > 64) {
        retired.erase(retired.begin(), retired.begin() + 32);
    }
}

// Asks the shared measurer on every call, so the value can change when another one is installed.
CGFloat UIFont::ascender() const {
    return CGFloat(pointsFromTextUnits(TextMeasurer::shared().metrics(*this).ascent));
}
CGFloat UIFont::descender() const {
    // Metrics store the descent as a positive distance; the font reports it as negative, below the
    // baseline.
    return CGFloat(-pointsFromTextUnits(TextMeasurer::shared().metrics(*this).descent));
}
CGFloat UIFont::lineHeight() const {
    return CGFloat(pointsFromTextUnits(TextMeasurer::shared().metrics(*this).lineHeight));
}

// At size 12 the ascent is 12288 units, the descent 4096 and the line height 16384.
FontMetrics FixedAdvanceMeasurer::metrics(const UIFont& font) {
    FontMetrics m;
    m.ascent = textUnitsFromPoints(font.pointSize);
    m.descent = 4 * kTextUnitsPerPoint;
    m.lineHeight = m.ascent + m.descent;
    return m;
}

// At size 12 a narrow code point advances 6144 units and a wide one 12288. Combining marks get no
// special case and add their own advance.
int32_t FixedAdvanceMeasurer::advance(char32_t codePoint, const UIFont& font) {
    double size = font.pointSize;
    return textUnitsFromPoints(isWideCodePoint(codePoint) ? size : size / 2);
}

TextBox FixedAdvanceMeasurer::layout(std::string_view utf8, const UIFont& font, int32_t wrapWidth, UILineBreakMode mode,
                                     int maxLines) {
    std::vector<TextCluster> clusters = textClusters(utf8, [&](char32_t c) { return advance(c, font); });
    FontMetrics m = metrics(font);
    // The ellipsis is measured in the same font, so a truncated line can reserve its width.
    LineLayoutRequest request{wrapWidth, mode, maxLines, m.ascent, m.lineHeight, advance(U'\u2026', font)};
    return layoutClusters(clusters, utf16Length(utf8), request);
}

} // namespace pf
