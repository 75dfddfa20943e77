/*
 * Turns UTF-8 text into clusters that must not be split, then arranges them in lines and measures
 * the result. The text is cut into paragraphs at hard breaks, each paragraph into words with their
 * trailing spaces, and the words fill lines greedily up to the wrap width. A line limit is applied
 * after that, and only then do cluster indexes become UTF-16 ranges, widths and baselines. Line
 * ranges are half-open and follow each other without gaps, so trailing spaces and breaks belong to
 * a line even where its width leaves them out.
 */
#include "platform/ui/base/TextLines.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace pf {
namespace {

bool isHardBreak(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

bool isBreakableSpace(char32_t c) {
    // A tab is a control character to Unicode, not a space separator, so the category test below
    // would miss it.
    if (c == ' ' || c == '\t') {
        return true;
    }
    // The three excluded code points are no-break spaces: they share the separator category but
    // must hold their neighbours together.
    return u_charType(UChar32(c)) == U_SPACE_SEPARATOR && c != 0xA0 && c != 0x2007 && c != 0x202F;
}

// Code points that attach to the one before them.
bool joinsPrevious(char32_t c) {
    // The mask turns the category into one bit so that three mark categories are tested at once.
    // The zero width joiner and the emoji modifiers are not marks and need their own tests.
    int32_t mask = U_MASK(u_charType(UChar32(c)));
    return (mask & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_MC_MASK)) != 0 || c == 0x200D ||
           u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_MODIFIER);
}

struct Line {
    std::size_t first = 0; // cluster index
    std::size_t end = 0;   // one past the last cluster, trailing spaces and line break included
    int32_t w = 0;
};

// The word is first to wordEnd and its trailing spaces are wordEnd to end. They are kept apart
// because the spaces take up width only when another word follows on the same line.
struct Segment {
    std::size_t first = 0, wordEnd = 0, end = 0;
};

// Keeps references to the clusters and the request, so both must outlive it.
class LineBreaker {
public:
    LineBreaker(const std::vector<TextCluster>& clusters, const LineLayoutRequest& request)
        : mClusters(clusters), mRequest(request) {}

    int32_t width(std::size_t a, std::size_t b) const {
        int32_t w = 0;
        for (std::size_t i = a; i < b; ++i) {
            w += mClusters[i].advance;
        }
        return w;
    }

    // Width without the trailing white space.
    int32_t visibleWidth(std::size_t a, std::size_t b) const {
        while (b > a && (mClusters[b - 1].space || mClusters[b - 1].hardBreak)) {
            --b;
        }
        return width(a, b);
    }

    // A negative wrap width means no limit and leaves the width as it is.
    int32_t clampToWrap(int32_t w) const { return mRequest.wrapWidth >= 0 ? std::min(w, mRequest.wrapWidth) : w; }

    // Splits a paragraph without hard breaks into pieces that may start a line; each begins where
    // the last ended. The clusters of "ab cd" give 0-2 with spaces to 3, then 3-5. A wide cluster
    // stands alone, and in character mode so does every other cluster that is not a space.
    std::vector<Segment> segments(std::size_t a, std::size_t b, bool byCharacter) const {
        std::vector<Segment> out;
        std::size_t j = a;
        while (j < b) {
            Segment s;
            s.first = j;
            if (mClusters[j].space) {
                // White space opening the paragraph is part of its first line like a word.
                while (j < b && mClusters[j].space) {
                    ++j;
                }
            } else if (byCharacter || mClusters[j].wide) {
                ++j;
            } else {
                while (j < b && !mClusters[j].space && !mClusters[j].wide) {
                    ++j;
                }
            }
            s.wordEnd = j;
            while (j < b && mClusters[j].space) {
                ++j;
            }
            s.end = j;
            out.push_back(s);
        }
        return out;
    }

    // Needs a non-empty range and a wrap width of zero or more. Each piece goes on the current
    // line if it fits there together with the spaces before it.
    void wrapParagraph(std::size_t a, std::size_t b, std::vector<Line>& lines) const {
        const int32_t limit = mRequest.wrapWidth;
        std::size_t lineFirst = a;
        int32_t lineW = 0, pendingSpace = 0;
        bool hasContent = false;
        for (const Segment& s : segments(a, b, mRequest.mode == UILineBreakModeCharacterWrap)) {
            int32_t ww = width(s.first, s.wordEnd);
            int32_t sw = width(s.wordEnd, s.end);
            // With a limit of 10, a word of 4, spaces of 2 and a word of 5 need 11, so the line
            // closes with width 4. Its range still runs to the start of the next word and so takes
            // in the spaces.
            if (hasContent && lineW + pendingSpace + ww > limit) {
                lines.push_back({lineFirst, s.first, lineW});
                lineFirst = s.first;
                lineW = pendingSpace = 0;
                hasContent = false;
            }
            if (!hasContent && ww > limit) {
                // A word longer than a line breaks between its characters; every line takes at least one.
                int32_t cur = 0;
                for (std::size_t k = s.first; k < s.wordEnd; ++k) {
                    // Testing cur keeps an empty line from being closed before it has taken any
                    // width. With a limit of 10 and clusters of 4, the break comes before the
                    // third, at width 8.
                    if (cur > 0 && cur + mClusters[k].advance > limit) {
                        lines.push_back({lineFirst, k, cur});
                        lineFirst = k;
                        cur = 0;
                    }
                    cur += mClusters[k].advance;
                }
                // The rest of the long word stays open as the current line, so the next word can
                // still join it.
                lineW = cur;
            } else {
                lineW += pendingSpace + ww;
            }
            // Held back until the next word is placed, so spaces at the end of a line never add to
            // its width.
            pendingSpace = sw;
            hasContent = true;
        }
        lines.push_back({lineFirst, b, lineW});
    }

    // Handles one paragraph per turn. An empty paragraph still gives a line of zero width, so
    // blank lines keep their height.
    std::vector<Line> lines(bool wrap) const {
        std::vector<Line> out;
        const std::size_t n = mClusters.size();
        std::size_t i = 0;
        while (i < n) {
            std::size_t pEnd = i;
            while (pEnd < n && !mClusters[pEnd].hardBreak) {
                ++pEnd;
            }
            if (wrap && pEnd > i) {
                wrapParagraph(i, pEnd, out);
            } else {
                // An unwrapped line keeps its trailing white space, as Pango measures it.
                out.push_back({i, pEnd, clampToWrap(width(i, pEnd))});
            }
            std::size_t next = pEnd < n ? pEnd + 1 : n;
            // Both branches have added a line, so back() is valid. Moving its end past the hard
            // break gives the break's units to the line it closes.
            out.back().end = next;
            if (pEnd < n && next == n) {
                out.push_back({n, n, 0}); // the empty line after a final line break
            }
            i = next;
        }
        return out;
    }

    // Must run before the lines become boxes. Modes that do not truncate just lose the extra
    // lines; the last kept line stays as it was.
    void cut(std::vector<Line>& lines) const {
        if (mRequest.maxLines <= 0 || lines.size() <= std::size_t(mRequest.maxLines)) {
            return;
        }
        lines.resize(std::size_t(mRequest.maxLines));
        if (!isTruncatingLineBreakMode(mRequest.mode)) {
            return;
        }
        // The last line takes the rest of its paragraph, cut to the wrap width behind an ellipsis.
        Line& last = lines.back();
        std::size_t pEnd = last.first;
        while (pEnd < mClusters.size() && !mClusters[pEnd].hardBreak) {
            ++pEnd;
        }
        int32_t rest = visibleWidth(last.first, pEnd);
        // More visible width than the line has means its paragraph goes on. With a wrap width of
        // 100, a rest of 130 and an ellipsis of 10, the line becomes 100 wide.
        if (rest > last.w) {
            last.w = clampToWrap(rest + mRequest.ellipsis);
        }
        last.end = pEnd < mClusters.size() ? pEnd + 1 : pEnd;
    }

private:
    const std::vector<TextCluster>& mClusters;
    const LineLayoutRequest& mRequest;
};

} // namespace

// Characters whose East Asian width is ambiguous count as narrow.
bool isWideCodePoint(char32_t c) {
    int32_t width = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH;
}

// Walks the text once, counting UTF-16 units alongside the bytes. The first code point of a
// cluster decides whether it is a space, wide or a break; those that join it only add length and
// advance.
std::vector<TextCluster> textClusters(std::string_view utf8, const std::function<int32_t(char32_t)>& advance) {
    std::vector<TextCluster> out;
    std::size_t pos = 0;
    uint32_t pos16 = 0;
    char32_t previous = 0;
    while (pos < utf8.size()) {
        char32_t c = decodeUtf8(utf8, pos);
        // Code points above U+FFFF take a surrogate pair in UTF-16.
        uint32_t units = c > 0xFFFF ? 2 : 1;
        // Only a line feed directly after a carriage return merges, so CR LF LF gives two breaks,
        // not one or three.
        bool crlf = c == '\n' && previous == '\r' && !out.empty() && out.back().hardBreak;
        // A mark at the start of the text or after a hard break has nothing to join and opens its
        // own cluster. Whatever follows a zero width joiner joins too, except a hard break, which
        // the branch below rules out.
        bool joins = !out.empty() && !out.back().hardBreak && (joinsPrevious(c) || previous == 0x200D);
        if (crlf) {
            out.back().len16 += units;
        } else if (joins && !isHardBreak(c)) {
            out.back().len16 += units;
            out.back().advance += advance(c);
        } else {
            TextCluster cluster;
            cluster.start16 = pos16;
            cluster.len16 = units;
            cluster.hardBreak = isHardBreak(c);
            cluster.space = !cluster.hardBreak && isBreakableSpace(c);
            cluster.wide = isWideCodePoint(c);
            // A hard break has no width, and the callback is not asked about it.
            cluster.advance = cluster.hardBreak ? 0 : advance(c);
            out.push_back(cluster);
        }
        pos16 += units;
        previous = c;
    }
    return out;
}

// The clusters must cover the whole text and length16 must be its total in UTF-16 units, since it
// closes the last line. Empty text gives a box without lines or height.
TextBox layoutClusters(const std::vector<TextCluster>& clusters, std::size_t length16,
                       const LineLayoutRequest& request) {
    TextBox box;
    if (clusters.empty()) {
        return box;
    }
    LineBreaker breaker(clusters, request);
    // Clipping and truncating modes wrap only when more than one line is allowed; without a width
    // limit nothing wraps.
    bool wrap = request.wrapWidth >= 0 && (isWrappingLineBreakMode(request.mode) || request.maxLines > 1);
    std::vector<Line> lines = breaker.lines(wrap);
    breaker.cut(lines);
    int32_t y = 0;
    for (const Line& line : lines) {
        LineBox lb;
        // The empty line after a final break starts past the last cluster, so its position is the
        // end of the text.
        lb.start16 = line.first < clusters.size() ? clusters[line.first].start16 : uint32_t(length16);
        uint32_t end16 = line.end < clusters.size() ? clusters[line.end].start16 : uint32_t(length16);
        lb.len16 = end16 - lb.start16;
        lb.w = line.w;
        lb.h = request.lineHeight;
        // Taken before y moves on: with ascent 12 and line height 16 the baselines are 12 and 28,
        // and two lines are 32 high.
        lb.baseline = y + request.ascent;
        y += request.lineHeight;
        box.width = std::max(box.width, lb.w);
        box.lines.push_back(lb);
    }
    box.height = y;
    return box;
}

} // namespace pf
