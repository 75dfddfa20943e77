#include "widgets/text/TLTweetLabel.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cmath>

#include "app/globals/ZRGlobals.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "platform/ui/graphics/CGContext.h"
#include "platform/ui/graphics/TextDrawing.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/kit/UITouch.h"

namespace {

// Mentions and hashtags ("@" or "#" and what follows up to ":" or white space) and web links, any case. Compiled
// once for the process and never released.
const icu::RegexPattern* tagPattern() {
    static const icu::RegexPattern* pattern = [] {
        UParseError where;
        UErrorCode status = U_ZERO_ERROR;
        icu::RegexPattern* compiled = icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("((@|#)([^:\\s]+))|(http(s)?://([A-Z0-9a-z._-]*(/)?)*)"),
            UREGEX_CASE_INSENSITIVE, where, status);
        if (U_FAILURE(status)) {
            delete compiled;
            return static_cast<icu::RegexPattern*>(nullptr);
        }
        return compiled;
    }();
    return pattern;
}

struct Match {
    std::size_t start = 0, end = 0; // bytes of the UTF-8 text
};

// The first match in the text, if any.
std::optional<Match> firstMatch(const std::string& text) {
    const icu::RegexPattern* pattern = tagPattern();
    if (!pattern || text.empty()) return std::nullopt;
    const std::u16string units = pf::utf8ToUtf16(text);
    const icu::UnicodeString subject(false, reinterpret_cast<const UChar*>(units.data()), int32_t(units.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher->find()) return std::nullopt;
    const int32_t s = matcher->start(status), e = matcher->end(status);
    if (U_FAILURE(status) || e <= s) return std::nullopt;
    return Match{pf::utf8OffsetOfUtf16Index(text, std::size_t(s)), pf::utf8OffsetOfUtf16Index(text, std::size_t(e))};
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out.append(with);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

struct TLTweetLabel::Pen {
    pf::CGFloat x = 0;   // from the line's start
    pf::CGFloat y = 0;   // from the first line's top
    pf::CGFloat top = 0; // drawing: where the first line's top is
    std::size_t line = 0;
    std::vector<pf::CGFloat> lineWidths;
    // A mention or hashtag cut at its piece's end: the rest of it, its colour and its touch word.
    std::size_t continuedBytes = 0;
    pf::UIColor continuedColor;
    std::string continuedWord;
};

bool TLTweetLabel::initWithFrame(pf::CGRect frame) {
    if (!pf::UILabel::initWithFrame(frame)) return false;
    setUpLabel();
    return true;
}

void TLTweetLabel::awakeFromNib() {
    setUpLabel();
}

void TLTweetLabel::setUpLabel() {
    setBackgroundColor(gColorClear);
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
    setNumberOfLines(0);
    setLineBreakMode(pf::UILineBreakModeWordWrap);
    _wordSpace = 0;
    _lineSpace = 0;
    _verticalAlignment = 1;
    _horizontalAlignment = 0;
    _colorHashtag = pf::UIColor::colorWithWhite(0.667f, 1);
    _colorLink = pf::UIColor::colorWithRed(129 / 255.0f, 171 / 255.0f, 193 / 255.0f, 1);
    _touchLocations.clear();
    _touchWords.clear();
    _sizeLines.clear();
}

std::string TLTweetLabel::htmlToText(const std::string& text) {
    std::string out = text;
    replaceAll(out, "&amp;", "&");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&#039;", "'");
    replaceAll(out, "<3", "\u2665");
    replaceAll(out, "\r\n", " \n ");
    replaceAll(out, "\n", " \n ");
    replaceAll(out, "\\n", " \n ");
    return out;
}

namespace {

// The longest prefix of whole code points that fits within the room when drawn from x: its length in bytes (0 when
// not even one code point fits). Prefix widths grow with their length: the search doubles the prefix until it no
// longer fits, then halves the step, decoding only as far as it measures, so a long text costs a few measures of
// pieces about a line long.
std::size_t fittingPrefix(std::string_view text, const pf::UIFont& font, pf::CGFloat x, pf::CGFloat room) {
    std::vector<std::size_t> ends; // the byte offset behind each code point decoded so far
    std::size_t decoded = 0;
    auto decodeTo = [&](std::size_t count) {
        while (ends.size() < count && decoded < text.size()) {
            pf::decodeUtf8(text, decoded);
            ends.push_back(decoded);
        }
    };
    auto fits = [&](std::size_t count) {
        return x + pf::UIStringDrawing::sizeWithFont(text.substr(0, ends[count - 1]), font).width <= room;
    };
    decodeTo(1);
    if (ends.empty() || !fits(1)) return 0;
    std::size_t good = 1, bad = 0;
    while (bad == 0) {
        decodeTo(good * 2);
        const std::size_t next = std::min(good * 2, ends.size());
        if (next == good) return ends[good - 1]; // the whole text fits
        if (fits(next)) {
            good = next;
        } else {
            bad = next;
        }
    }
    while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        if (fits(mid)) {
            good = mid;
        } else {
            bad = mid;
        }
    }
    return ends[good - 1];
}

// The bytes cutTheString() keeps: 0 for a text shorter than two UTF-16 units, else the fitting prefix and one code
// point at the least.
std::size_t cutLength(std::string_view text, const pf::UIFont& font, pf::CGFloat x, pf::CGFloat room) {
    std::size_t first = 0;
    if (text.empty() || (pf::decodeUtf8(text, first) <= 0xFFFF && first == text.size())) return 0;
    const std::size_t bytes = fittingPrefix(text, font, x, room);
    return bytes > 0 ? bytes : first;
}

} // namespace

std::optional<std::string> TLTweetLabel::cutTheString(const std::string& text, pf::CGFloat x) const {
    const std::size_t bytes = cutLength(text, font(), x, frame().size.width);
    if (bytes == 0) return std::nullopt;
    return text.substr(0, bytes);
}

void TLTweetLabel::drawRect(pf::CGRect rect) {
    if (text().empty() || !firstMatch(text())) {
        pf::UILabel::drawRect(rect);
        return;
    }
    drawTextInRect(bounds());
}

void TLTweetLabel::drawTextInRect(pf::CGRect rect) {
    if (text().empty()) return;
    if (!firstMatch(text())) {
        pf::UILabel::drawTextInRect(rect);
        return;
    }
    _touchLocations.clear();
    _touchWords.clear();
    if (!_fontHashtag) _fontHashtag = font();
    if (!_fontLink) _fontLink = font();
    // Words split at spaces and tabs; line breaks stay words of their own; a final empty word is dropped.
    std::vector<std::string> words;
    {
        const std::string plain = htmlToText(text());
        std::string word;
        for (char c : plain) {
            if (c == ' ' || c == '\t') {
                words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
    }
    const pf::CGSize space = pf::UIStringDrawing::sizeWithFont(" ", font());
    // First pass: the line starts and the height up to the last line's top; second pass: drawing.
    Pen measured;
    layWords(measured, words, rect, false);
    measured.lineWidths.push_back(measured.x);
    _sizeLines.clear();
    for (pf::CGFloat width : measured.lineWidths) {
        pf::CGFloat start = 0;
        if (_horizontalAlignment == 1) start = (rect.size.width - width) * 0.5f;
        if (_horizontalAlignment == 2) start = rect.size.width - width + space.width;
        _sizeLines.push_back(start);
    }
    const pf::CGFloat height = measured.y;
    Pen pen;
    if (_verticalAlignment == 1) pen.top = (rect.size.height - height - space.height) * 0.5f;
    if (_verticalAlignment == 2) pen.top = rect.size.height - height - space.height;
    layWords(pen, words, rect, true);
}

void TLTweetLabel::newLine(Pen& pen, pf::CGFloat height) const {
    pen.lineWidths.push_back(pen.x);
    pen.x = 0;
    pen.y += height + _lineSpace;
    ++pen.line;
}

void TLTweetLabel::layWords(Pen& pen, const std::vector<std::string>& words, pf::CGRect rect, bool drawing) {
    const pf::CGSize space = pf::UIStringDrawing::sizeWithFont(" ", font());
    for (const std::string& word : words) {
        pen.continuedBytes = 0;
        const std::size_t newline = word.find('\n');
        if (newline != std::string::npos) {
            // The text before the line break, then a new line; what follows it starts that line.
            const std::string before = word.substr(0, newline);
            pf::CGFloat lineHeight = space.height;
            if (!before.empty()) {
                layWordText(pen, before, rect, drawing);
                lineHeight = pf::UIStringDrawing::sizeWithFont(before, font()).height;
            }
            newLine(pen, lineHeight);
            const std::string after = word.substr(newline + 1);
            if (!after.empty()) {
                std::vector<std::string> rest{after};
                layWords(pen, rest, rect, drawing);
            }
            continue;
        }
        layWordText(pen, word, rect, drawing);
        pen.x += space.width + _wordSpace;
    }
}

void TLTweetLabel::layWordText(Pen& pen, const std::string& word, pf::CGRect rect, bool drawing) {
    std::size_t at = 0;
    // A word wider than the whole rectangle goes in pieces, each cut to the rest of its line.
    while (at < word.size()) {
        const std::string_view rest = std::string_view(word).substr(at);
        if (fittingPrefix(rest, font(), 0, rect.size.width) == rest.size()) break;
        const std::size_t cut = cutLength(rest, font(), pen.x, frame().size.width);
        const std::size_t length = cut > 0 ? cut : rest.size();
        const std::string piece(rest.substr(0, length));
        at += length;
        layPiece(pen, piece, std::string_view(word).substr(at), rect, drawing);
    }
    if (at < word.size()) layPiece(pen, word.substr(at), std::string_view(), rect, drawing);
}

void TLTweetLabel::layPiece(Pen& pen, const std::string& piece, std::string_view wordRest, pf::CGRect rect,
                            bool drawing) {
    const pf::CGSize size = pf::UIStringDrawing::sizeWithFont(piece, font());
    if (pen.x > 0 && pen.x + size.width > rect.size.width) newLine(pen, size.height);
    std::string_view left = piece;
    // The rest of a mention or hashtag cut at the end of the piece before.
    if (pen.continuedBytes > 0) {
        const std::size_t n = std::min(pen.continuedBytes, left.size());
        pen.continuedBytes -= n;
        drawPart(pen, std::string(left.substr(0, n)), pen.continuedColor, pen.continuedWord, rect, drawing);
        left.remove_prefix(n);
    }
    const std::string remaining(left);
    const auto match = firstMatch(remaining);
    if (!match) {
        if (!remaining.empty()) drawPart(pen, remaining, textColor(), std::nullopt, rect, drawing);
        return;
    }
    const std::string matched = remaining.substr(match->start, match->end - match->start);
    const bool isLink = matched[0] != '@' && matched[0] != '#';
    const pf::UIColor color = isLink ? _colorLink : _colorHashtag;
    std::string touchWord = matched;
    if (!isLink && match->end == remaining.size() && !wordRest.empty()) {
        // The mention goes on in the next piece of the word, up to a colon.
        const std::size_t colon = wordRest.find(':');
        const std::size_t more = colon == std::string::npos ? wordRest.size() : colon;
        touchWord += std::string(wordRest.substr(0, more));
        pen.continuedBytes = more;
        pen.continuedColor = color;
        pen.continuedWord = touchWord;
    }
    if (match->start > 0) drawPart(pen, remaining.substr(0, match->start), textColor(), std::nullopt, rect, drawing);
    drawPart(pen, matched, color, touchWord, rect, drawing);
    if (match->end < remaining.size())
        drawPart(pen, remaining.substr(match->end), textColor(), std::nullopt, rect, drawing);
}

void TLTweetLabel::drawPart(Pen& pen, const std::string& part, const pf::UIColor& color,
                            const std::optional<std::string>& touchWord, pf::CGRect rect, bool drawing) {
    const pf::CGSize size = pf::UIStringDrawing::sizeWithFont(part, font());
    if (drawing) {
        const pf::CGFloat lineStart = pen.line < _sizeLines.size() ? _sizeLines[pen.line] : 0;
        const pf::CGPoint at = pf::CGPointMake(rect.origin.x + lineStart + pen.x, rect.origin.y + pen.top + pen.y);
        if (auto context = pf::UIGraphicsGetCurrentContext()) {
            if (shadowColor()) {
                pf::CGContextSetFillColorWithColor(context, *shadowColor());
                pf::UIStringDrawing::drawAtPoint(
                    part, pf::CGPointMake(at.x + shadowOffset().width, at.y + shadowOffset().height), font());
            }
            pf::CGContextSetFillColorWithColor(context, color);
            pf::UIStringDrawing::drawAtPoint(part, at, font());
        }
        if (touchWord) {
            const pf::CGRect drawn = pf::CGRectMake(at.x, at.y, size.width, size.height);
            _touchLocations.push_back(pf::CGRectIsEmpty(drawn) ? drawn : pf::CGRectInset(drawn, -16, -8));
            _touchWords.push_back(*touchWord);
        }
    }
    pen.x += size.width + _wordSpace;
}

void TLTweetLabel::touchesBegan(pf::UITouch& touch, pf::UIEvent* event) {
    pf::UILabel::touchesBegan(touch, event);
    _touchBeganPoint = touch.locationInView(this);
}

void TLTweetLabel::touchesEnded(pf::UITouch& touch, pf::UIEvent* event) {
    const pf::CGPoint point = touch.locationInView(this);
    if (std::fabs(point.x - _touchBeganPoint.x) > 10 || std::fabs(point.y - _touchBeganPoint.y) > 10) {
        pf::UILabel::touchesCancelled(touch, event);
        return;
    }
    for (std::size_t i = 0; i < _touchLocations.size() && i < _touchWords.size(); ++i) {
        if (!pf::CGRectContainsPoint(_touchLocations[i], point)) continue;
        // Copies: the calls below may redraw the label.
        const std::string word = _touchWords[i];
        auto delegate = _delegate.lock();
        int kind = -1;
        if (startsWith(word, "@")) {
            if (delegate) delegate->twitterAccountClicked(word);
            kind = KindMention;
        } else if (startsWith(word, "#")) {
            if (delegate) delegate->twitterHashtagClicked(word);
            kind = KindHashtag;
        } else if (startsWith(word, "http")) {
            if (delegate) delegate->websiteClicked(word);
            kind = KindLink;
        }
        if (kind >= 0 && _callbackBlock) {
            const Callback block = _callbackBlock;
            block(kind, word);
        }
        pf::UILabel::touchesCancelled(touch, event);
        return;
    }
    pf::UILabel::touchesEnded(touch, event);
}
