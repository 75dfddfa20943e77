// Pages come from any server the app opens. Their markup and style sheets, however broken, deep or large, must be
// laid out and drawn within the web view's limits without a crash.
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/web/WebDocument.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool measurer = [] {
        if (auto pango = pf::PangoTextMeasurer::create()) pf::TextMeasurer::setShared(pango);
        return true;
    }();
    (void)measurer;
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The markup, then (after a 0x01 byte) the style sheet every linked or imported sheet is answered with.
    const std::size_t split = input.find('\x01');
    const std::string markup = input.substr(0, split);
    const std::string sheet = split == std::string::npos ? std::string() : input.substr(split + 1);
    pf::WebDocument document(
        [&](const std::string& url, pf::WebDocument::Completion done) {
            if (url.find(".css") != std::string::npos) {
                done(sheet);
            } else {
                done(markup.substr(0, 64)); // an "image" that is not one
            }
        },
        nullptr);
    document.setPage("<link rel=stylesheet href=a.css><style>" + sheet + "</style>" + markup, "http://127.0.0.1/p");
    for (pf::CGFloat width : {320.0f, 97.0f}) {
        pf::CGSize page = document.layout(width, 480);
        if (document.needsLayout()) page = document.layout(width, 480);
        pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, 200), true, 1);
        document.draw(pf::UIGraphicsGetCurrentContext(), pf::CGRectMake(0, page.height / 2, width, 200));
        pf::UIGraphicsEndImageContext();
        (void)document.linkAt(pf::CGPointMake(20, 20));
        (void)document.anchorTop("a");
    }
    return 0;
}
