#include "widgets/text/UIRichText.h"

#include <unicode/regex.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>

#include "core/services/ZRCoreServices.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/TextMeasurer.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "widgets/text/NSString+Smiley.h"
#include "widgets/text/RTImageNode.h"
#include "widgets/text/RTLinkNode.h"
#include "widgets/text/ZRFaceTable.h"

namespace {

// Compiled once for the process and never released; each layout matches with matchers of its own.
const icu::RegexPattern* compile(const char* utf8) {
    UParseError where;
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexPattern* pattern = icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(utf8), 0, where, status);
    if (U_FAILURE(status)) {
        delete pattern;
        return nullptr;
    }
    return pattern;
}

// A mention ("@" and what follows up to ":", white space or a pictograph of U+1F300 to U+1F6FF) or a web address.
const icu::RegexPattern* linkPattern() {
    static const icu::RegexPattern* pattern =
        compile("(@[^:\\s\U0001F300-\U0001F6FF]+)|(http(s)?://([A-Z0-9a-z._-]*(/)?)*)");
    return pattern;
}

// The common ideographs U+4E00 to U+9FA5.
const icu::RegexPattern* ideographPattern() {
    static const icu::RegexPattern* pattern = compile("[\u4E00-\u9FA5]");
    return pattern;
}

std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
    if (!pattern) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    return U_SUCCESS(status) ? std::move(matcher) : nullptr;
}

// The picture of a face value (33 to 79): the first 47 faces of the face keyboard.
std::shared_ptr<const pf::UIImage> faceImage(int32_t faceValue) {
    return faceValue >= 33 ? ZRFaceTable::picture(static_cast<std::size_t>(faceValue - 33)) : nullptr;
}

} // namespace

// One run of the layout: the text split into code points, with the byte and UTF-16 offset of each, so that pieces
// are exact substrings cut between code points.
class UIRichText::Layout {
public:
    Layout(UIRichText& owner, std::string_view text) : r(owner), utf8(text) {
        std::size_t pos = 0;
        while (pos < utf8.size()) {
            byteAt.push_back(static_cast<uint32_t>(pos));
            unitAt.push_back(static_cast<uint32_t>(units.length()));
            const char32_t c = pf::decodeUtf8(utf8, pos);
            codePoints.push_back(c);
            units.append(static_cast<UChar32>(c));
        }
        byteAt.push_back(static_cast<uint32_t>(utf8.size()));
        unitAt.push_back(static_cast<uint32_t>(units.length()));
        codePointAtUnit.assign(static_cast<std::size_t>(units.length()) + 1, 0);
        for (std::size_t i = 0; i + 1 < unitAt.size(); ++i)
            for (uint32_t u = unitAt[i]; u < unitAt[i + 1]; ++u)
                codePointAtUnit[u] = static_cast<uint32_t>(i);
        codePointAtUnit.back() = static_cast<uint32_t>(codePoints.size());
        unitView = std::u16string_view(reinterpret_cast<const char16_t*>(units.getBuffer()),
                                       static_cast<std::size_t>(units.length()));
    }

    void run() {
        W = r._size.width;
        U = measure("i");
        r._minCharSize = U;
        if (U.width >= W) return;
        S = measure(" ").width;
        L = U.height + 1;
        x = 0;
        y = 1;
        links = matcherFor(linkPattern(), units);
        ideographs = matcherFor(ideographPattern(), units);
        const auto& newlines = pf::CharacterSet::newlineCharacterSet();
        const std::size_t n = codePoints.size();
        std::size_t start = 0;
        for (;;) {
            std::size_t end = start;
            while (end < n && !newlines.characterIsMember(codePoints[end]))
                ++end;
            paragraph(start, end);
            if (x > 0) newLine();
            if (end >= n) break;
            start = end + 1;
        }
        truncate();
        inReadingOrder();
    }

    pf::CGFloat lastBottom = 0;

private:
    // A run placed on a line (the line's top), with the code points it shows.
    struct Placed {
        RTNode* node;
        std::size_t from, to;
        bool face;
        pf::CGFloat line;
    };

    void place(RTNode* node, std::size_t from, std::size_t to, bool face = false) {
        placed.push_back({node, from, to, face, y});
    }

    // Runs are placed left to right in the order of the text; where the text holds right-to-left writing (Hebrew,
    // Arabic), each line's runs are put in the order they are read (the words of a right-to-left stretch from the
    // right), in the same stretch of the line and with the same gaps. Each run's own characters are set by the text
    // drawing in their direction.
    void inReadingOrder() {
        // Right-to-left writing and its marks all lie at U+0590 and above.
        if (placed.size() < 2 ||
            std::none_of(codePoints.begin(), codePoints.end(), [](char32_t c) { return c >= 0x590; }))
            return;
        // A face is a picture: its code counts as a neutral sign, as an emoji does, and not as the letters and
        // digits it is written with.
        std::u16string text(unitView);
        for (const Placed& p : placed)
            if (p.face) std::fill(text.begin() + unitAt[p.from], text.begin() + unitAt[p.to], u'\uFFFC');
        UErrorCode status = U_ZERO_ERROR;
        UBiDi* bidi = ubidi_openSized(units.length(), 0, &status);
        if (U_SUCCESS(status)) ubidi_setPara(bidi, text.data(), units.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
        if (U_SUCCESS(status) && ubidi_getDirection(bidi) != UBIDI_LTR) {
            std::size_t first = 0;
            for (std::size_t i = 1; i <= placed.size(); ++i) {
                if (i == placed.size() || placed[i].line != placed[first].line) {
                    reorderLine(bidi, first, i);
                    first = i;
                }
            }
        }
        ubidi_close(bidi);
    }

    void reorderLine(UBiDi* bidi, std::size_t first, std::size_t end) {
        const std::size_t count = end - first;
        if (count < 2) return;
        // A run's level is the highest of its characters' (a word and the comma after it read as one).
        std::vector<UBiDiLevel> levels(count, 0);
        for (std::size_t i = 0; i < count; ++i)
            for (uint32_t u = unitAt[placed[first + i].from]; u < unitAt[placed[first + i].to]; ++u)
                levels[i] = std::max(levels[i], ubidi_getLevelAt(bidi, static_cast<int32_t>(u)));
        std::vector<int32_t> visual(count);
        ubidi_reorderVisual(levels.data(), static_cast<int32_t>(count), visual.data());
        std::vector<pf::CGFloat> gapAfter(count, 0);
        for (std::size_t i = 0; i + 1 < count; ++i) {
            const pf::CGRect a = placed[first + i].node->frame(), b = placed[first + i + 1].node->frame();
            gapAfter[i] = b.origin.x - (a.origin.x + a.size.width);
        }
        pf::CGFloat pen = placed[first].node->frame().origin.x;
        for (std::size_t j = 0; j < count; ++j) {
            RTNode* node = placed[first + static_cast<std::size_t>(visual[j])].node;
            pf::CGRect frame = node->frame();
            frame.origin.x = pen;
            node->setFrame(frame);
            pen += frame.size.width;
            // Between two runs read one after the other, the gap the text had between them; between the ends of two
            // stretches, the gap where the text turns from one to the other.
            if (j + 1 < count) pen += gapAfter[static_cast<std::size_t>(std::min(visual[j], visual[j + 1]))];
        }
    }

    void newLine() {
        x = 0;
        y += L;
    }

    // Past the maximum number of lines: the runs below the last line leave, and the last line makes room for "…"
    // at its end (runs in text order, so that line's runs are the last ones placed).
    void truncate() {
        if (r._maximumLines <= 0) return;
        const pf::CGFloat lastLine = 1 + pf::CGFloat(r._maximumLines - 1) * L;
        auto below =
            std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.line > lastLine + L / 2; });
        if (below == placed.end()) return;
        for (auto it = below; it != placed.end(); ++it)
            drop(it->node);
        placed.erase(below, placed.end());
        const std::string ellipsis = "\u2026";
        const pf::CGFloat E = measure(ellipsis).width;
        while (!placed.empty() && placed.back().line == lastLine) {
            Placed& p = placed.back();
            const pf::CGRect f = p.node->frame();
            if (f.origin.x + f.size.width + E <= W) break;
            // The longest prefix of the run that leaves room for the ellipsis.
            std::size_t fits = 0;
            pf::CGSize fitSize{};
            if (!p.face) {
                std::size_t over = p.to - p.from;
                while (over - fits > 1) {
                    const std::size_t mid = fits + (over - fits) / 2;
                    const pf::CGSize sz = measure(piece(p.from, p.from + mid));
                    if (f.origin.x + sz.width + E > W) {
                        over = mid;
                    } else {
                        fits = mid;
                        fitSize = sz;
                    }
                }
            }
            if (fits == 0) {
                drop(p.node);
                placed.pop_back();
                continue;
            }
            p.to = p.from + fits;
            p.node->setToken(std::string(piece(p.from, p.to)));
            p.node->setFrame(pf::CGRectMake(f.origin.x, f.origin.y, fitSize.width, f.size.height));
            break;
        }
        const bool onLast = !placed.empty() && placed.back().line == lastLine;
        const pf::CGFloat at = onLast ? pf::CGRectGetMaxX(placed.back().node->frame()) : 0;
        const std::size_t end = placed.empty() ? 0 : placed.back().to;
        r._textNodes.push_back(
            std::make_shared<RTTextNode>(pf::CGRectMake(at, lastLine, E, U.height), ellipsis, r._font));
        placed.push_back({r._textNodes.back().get(), end, end, false, lastLine});
        lastBottom = lastLine + U.height;
        for (const Placed& p : placed)
            lastBottom = std::max(lastBottom, pf::CGRectGetMaxY(p.node->frame()));
    }

    // A run leaves the text.
    void drop(RTNode* node) {
        std::erase_if(r._textNodes, [&](const auto& n) { return n.get() == node; });
        std::erase_if(r._linkNodes, [&](const auto& n) { return n.get() == node; });
        std::erase_if(r._imageNodes, [&](const auto& n) { return n.get() == node; });
    }

    pf::CGSize measure(std::string_view s) const {
        return pf::UIStringDrawing::sizeWithFont(s, r._font, pf::CGSizeMake(FLT_MAX, FLT_MAX), pf::UILineBreakModeClip);
    }
    std::string_view piece(std::size_t from, std::size_t to) const {
        return utf8.substr(byteAt[from], byteAt[to] - byteAt[from]);
    }
    std::size_t unitsBetween(std::size_t from, std::size_t to) const { return unitAt[to] - unitAt[from]; }

    void paragraph(std::size_t start, std::size_t end) {
        const auto& spaces = pf::CharacterSet::whitespaceCharacterSet();
        std::size_t wordStart = start;
        while (wordStart < end) {
            std::size_t wordEnd = wordStart;
            while (wordEnd < end && !spaces.characterIsMember(codePoints[wordEnd]))
                ++wordEnd;
            std::size_t next = wordEnd;
            while (next < end && spaces.characterIsMember(codePoints[next]))
                ++next;
            word(wordStart, wordEnd);
            x += pf::CGFloat(next - wordEnd) * S;
            if (x >= W) newLine();
            wordStart = next;
        }
    }

    bool holdsIdeograph(std::size_t from, std::size_t to) {
        if (!ideographs || from == to) return false;
        UErrorCode status = U_ZERO_ERROR;
        ideographs->region(unitAt[from], unitAt[to], status);
        return U_SUCCESS(status) && ideographs->find();
    }

    void word(std::size_t from, std::size_t to) {
        if (x > 0 && !holdsIdeograph(from, to) && x + measure(piece(from, to)).width > W) newLine();
        std::size_t t = from;
        while (t < to) {
            if (t == 0 && r._linkPrefix) {
                token(t, to, std::string(piece(t, to)));
                t = to;
                continue;
            }
            std::size_t matchStart = to, matchEnd = to;
            if (links) {
                UErrorCode status = U_ZERO_ERROR;
                links->region(unitAt[t], unitAt[to], status);
                if (U_SUCCESS(status) && links->find()) {
                    const int32_t s16 = links->start(status);
                    const int32_t e16 = links->end(status);
                    if (U_SUCCESS(status) && e16 > s16) {
                        matchStart = codePointAtUnit[static_cast<std::size_t>(s16)];
                        matchEnd = codePointAtUnit[static_cast<std::size_t>(e16)];
                    }
                }
            }
            if (matchStart >= matchEnd) {
                token(t, to, std::nullopt);
                break;
            }
            if (matchStart > t) token(t, matchStart, std::nullopt);
            token(matchStart, matchEnd, std::string(piece(matchStart, matchEnd)));
            t = matchEnd;
        }
    }

    // A token cut at its face codes; the pieces before a code are plain text, the rest keeps the token's kind.
    void token(std::size_t from, std::size_t to, const std::optional<std::string>& link) {
        std::size_t s = from;
        while (s < to) {
            int32_t faceValue = -1;
            pf::Range search{unitAt[s], unitsBetween(s, to)};
            const pf::Range code = NSString_Smiley::scanFirstFaceValue(unitView, &faceValue, &search);
            // A code that runs past the token (its middle or its "]" lies in the next token or word) is text.
            if (code.location == pf::kNotFound || code.end() > unitAt[to]) break;
            const std::size_t codeStart = codePointAtUnit[code.location];
            const std::size_t codeEnd = codePointAtUnit[code.end()];
            if (codeStart > s) text(s, codeStart, std::nullopt);
            face(codeStart, codeEnd, faceValue);
            s = codeEnd;
        }
        if (s < to) text(s, to, link);
    }

    void face(std::size_t from, std::size_t to, int32_t faceValue) {
        if (x + U.height > W) newLine();
        const float product = 1.2f * U.height;
        const pf::CGFloat width = std::floor(product + 0.5f);
        const pf::CGRect frame = pf::CGRectMake(x, y, width, U.height);
        r._imageNodes.push_back(
            std::make_shared<RTImageNode>(frame, std::string(piece(from, to)), faceImage(faceValue)));
        place(r._imageNodes.back().get(), from, to, true);
        lastBottom = y + U.height;
        x += width;
    }

    // How far a run is raised so that it stands on the line's baseline. Each run is drawn from the top of its own
    // box, whose baseline lies as deep as the ascent of its faces: for Latin, Chinese and emoji that is where the
    // line has always had them, but the faces of some scripts (Arabic, Myanmar, Tamil) reach much higher, and a
    // word in one would sink below its neighbours. Such a run (taller than any of those faces sets a line) is
    // raised to the deepest of their baselines.
    pf::CGFloat raise(std::size_t from, std::size_t to, pf::CGSize m) {
        if (m.height <= U.height) return 0;
        if (!firstFaces) {
            firstFaces = FirstFaces{0, 0};
            for (const char* sample : {"i", "\u4E2D", "\U0001F600"}) {
                const pf::TextBox box =
                    pf::TextMeasurer::shared().layout(sample, r._font, -1, pf::UILineBreakModeClip, 1);
                if (box.lines.empty()) continue;
                firstFaces->height =
                    std::max(firstFaces->height, pf::CGFloat(pf::wholePointsFromTextUnits(box.height)));
                firstFaces->baseline = std::max(firstFaces->baseline, box.lines[0].baseline);
            }
        }
        if (m.height <= firstFaces->height) return 0;
        const pf::TextBox box =
            pf::TextMeasurer::shared().layout(piece(from, to), r._font, -1, pf::UILineBreakModeClip, 1);
        if (box.lines.empty() || box.lines[0].baseline <= firstFaces->baseline) return 0;
        return pf::CGFloat(pf::pointsFromTextUnits(box.lines[0].baseline - firstFaces->baseline));
    }

    // Whole points left on the line.
    long pointsLeft() const {
        const double left = std::trunc(double(W) - double(x));
        return left > 0 ? static_cast<long>(std::min(left, 1e9)) : 0;
    }

    // The most code points from s, at most `units` UTF-16 units (a pair that would be split counts whole), not past e.
    std::size_t codePointsFor(std::size_t s, std::size_t e, std::size_t units) const {
        std::size_t k = 0;
        while (s + k < e && unitsBetween(s, s + k) < units)
            ++k;
        return k;
    }

    void text(std::size_t s, std::size_t e, const std::optional<std::string>& link) {
        while (s < e) {
            // A face wider than the line leaves the pen past its end; no run starts there, not even one of no width
            // (a zero-point font measures every piece as nothing).
            if (x > W) {
                newLine();
                continue;
            }
            const long A = pointsLeft();
            std::size_t units = unitsBetween(s, e);
            if (U.width > 0) units = std::min<std::size_t>(units, static_cast<std::size_t>(double(A) / U.width));
            std::size_t k = codePointsFor(s, e, units);
            pf::CGSize m{};
            if (k > 0) {
                m = measure(piece(s, s + k));
                if (m.width > A) {
                    // The longest shorter prefix that fits, by halving: prefix widths grow with their length.
                    std::size_t fits = 0, over = k;
                    pf::CGSize fitSize{};
                    while (over - fits > 1) {
                        const std::size_t mid = fits + (over - fits) / 2;
                        const pf::CGSize sz = measure(piece(s, s + mid));
                        if (sz.width > A) {
                            over = mid;
                        } else {
                            fits = mid;
                            fitSize = sz;
                        }
                    }
                    k = fits;
                    m = fitSize;
                }
            }
            if (k == 0) {
                if (x > 0) {
                    newLine();
                    continue;
                }
                // Not even one code point fits an empty line: it stands alone there, clipped when drawn.
                k = 1;
                m = measure(piece(s, s + 1));
            }
            const pf::CGFloat raised = raise(s, s + k, m);
            const pf::CGRect frame = pf::CGRectMake(x, y - raised, m.width, m.height);
            if (link) {
                r._linkNodes.push_back(
                    std::make_shared<RTLinkNode>(frame, std::string(piece(s, s + k)), r._font, *link));
                place(r._linkNodes.back().get(), s, s + k);
            } else {
                r._textNodes.push_back(std::make_shared<RTTextNode>(frame, std::string(piece(s, s + k)), r._font));
                place(r._textNodes.back().get(), s, s + k);
            }
            // A run lower than the unit (a character drawn from a fallback font) still ends at its line's bottom.
            lastBottom = y + std::max(m.height - raised, U.height);
            s += k;
            x += m.width;
            if (x + U.width > W) newLine();
        }
    }

    UIRichText& r;
    std::string_view utf8;
    std::vector<char32_t> codePoints;
    std::vector<uint32_t> byteAt;
    std::vector<uint32_t> unitAt;
    std::vector<uint32_t> codePointAtUnit;
    icu::UnicodeString units;
    std::u16string_view unitView;
    std::unique_ptr<icu::RegexMatcher> links;
    std::unique_ptr<icu::RegexMatcher> ideographs;
    std::vector<Placed> placed;
    // The tallest line and the deepest baseline of the faces of Latin, Chinese and emoji, found when first needed.
    struct FirstFaces {
        pf::CGFloat height;
        int32_t baseline;
    };
    std::optional<FirstFaces> firstFaces;
    pf::CGFloat W = 0, S = 0, L = 0, x = 0, y = 0;
    pf::CGSize U;
};

std::shared_ptr<UIRichText> UIRichText::initWithText(std::shared_ptr<const pf::String> text) {
    return std::make_shared<UIRichText>(std::move(text));
}

std::shared_ptr<UIRichText> UIRichText::initWithText(const std::string& text) {
    return initWithText(pf::String::create(text));
}

UIRichText::UIRichText(std::shared_ptr<const pf::String> text)
    : _text(std::move(text)), _font(ZRCoreServices::systemFont14()) {}

UIRichText::~UIRichText() = default;

const std::string& UIRichText::utf8Text() const {
    static const std::string none;
    return _text ? _text->utf8() : none;
}

void UIRichText::setContrainedWidth(float width) {
    auto whole = [](float w) { return std::isfinite(w) && std::fabs(w) < 2e9f ? static_cast<long>(w) : 0L; };
    if (whole(width) == whole(_size.width)) return;
    _size.width = width;
    _needsLayout = true;
}

void UIRichText::setMaximumLines(int lines) {
    lines = std::max(lines, 0);
    if (lines == _maximumLines) return;
    _maximumLines = lines;
    _needsLayout = true;
}

void UIRichText::setFont(const pf::UIFont& font) {
    if (font == _font) return;
    _font = font;
    _needsLayout = true;
}

void UIRichText::layoutIfNeeded() {
    if (!_needsLayout) return;
    layoutFrames();
    _needsLayout = false;
}

void UIRichText::layoutFrames() {
    _textNodes.clear();
    _linkNodes.clear();
    _imageNodes.clear();
    _linkFrames.clear();
    _linksCount = 0;
    _size.height = 0;
    const std::string& text = utf8Text();
    if (text.empty()) return;
    Layout layout(*this, text);
    layout.run();
    _size.height = layout.lastBottom;
    _linksCount = static_cast<int>(_linkNodes.size());
    _linkFrames.reserve(_linkNodes.size());
    for (const auto& node : _linkNodes)
        _linkFrames.push_back(node->frame());
}

void UIRichText::drawWithTextColor(const pf::UIColor& textColor, const pf::UIColor& tagColor, pf::CGPoint offset,
                                   pf::CGRect rect) const {
    auto context = pf::UIGraphicsGetCurrentContext();
    if (!context) return;
    pf::CGContextSetFillColorWithColor(context, textColor);
    for (const auto& node : _textNodes)
        node->drawWithOffset(offset, rect);
    pf::CGContextSetFillColorWithColor(context, tagColor);
    for (const auto& node : _linkNodes)
        node->drawWithOffset(offset, rect);
    for (const auto& node : _imageNodes)
        node->drawWithOffset(offset, rect);
}

std::optional<std::string> UIRichText::linkAtPoint(pf::CGPoint point) const {
    // The platform's containment (left and top edges inside, right and bottom outside), written out: a hit test runs
    // on every tap and this loop is its whole cost.
    for (int d = 0; d <= 5; ++d) {
        const pf::CGFloat across = pf::CGFloat(d), down = pf::CGFloat(2 * d);
        for (std::size_t i = 0; i < _linkFrames.size(); ++i) {
            const pf::CGRect& f = _linkFrames[i];
            if (point.x >= f.origin.x - across && point.x < f.origin.x + f.size.width + across &&
                point.y >= f.origin.y - down && point.y < f.origin.y + f.size.height + down)
                return _linkNodes[i]->link();
        }
    }
    return std::nullopt;
}

void registerRichTextLayout() {
    ZRCoreServices::setRichTextFactory([](const std::string& text) { return UIRichText::initWithText(text); });
}
