/*
 * Measures toast text, converts dates to and from text, checks typed strings and locates files in
 * the Documents directory, as free functions that share no changing state. The date functions
 * build a formatter for each call, and dateToString passes the result of dateFromString to the
 * shared relative-time rule. Both validators go through one anchored regex helper. DelDataFile
 * resolves its path through FullPathDataFile first, so a missing directory stops it before
 * anything is removed.
 */
#include "widgets/util/AppUtils.h"

#include "platform/base/Clock.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/String.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/Utf16.h"
#include "platform/ui/base/UIStringDrawing.h"
#include "widgets/util/UtilFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace AppUtils {

namespace {

// Whole-text match, as a predicate's MATCHES: the pattern must cover the text from its first to its last unit.
bool matchesWholeText(std::string_view text, const std::string& pattern) {
    // The group keeps an alternation in the pattern inside both anchors, and \z, unlike \Z,
    // refuses a trailing newline. The anchors also make the engine backtrack until the whole text
    // is covered.
    const auto subject = pf::String::create(std::string(text));
    return subject->rangeOfString("\\A(?:" + pattern + ")\\z", pf::kRegularExpressionSearch).location != pf::kNotFound;
}

} // namespace

pf::CGSize caculateStringSize(const std::optional<std::string>& text, const pf::UIFont& font, pf::CGSize maxSize) {
    if (!text) return {0, 0};
    const pf::CGFloat h = pf::UIStringDrawing::sizeWithFont(*text, font).height;
    int n = 0;
    pf::CGFloat w = 0;
    std::string_view rest = *text;
    while (true) {
        // On the last piece find gives npos and substr takes the rest. A text that ends in a
        // newline thus has a final empty piece: "a\n" counts 2 lines.
        const std::size_t at = rest.find('\n');
        const std::string_view piece = rest.substr(0, at);
        if (piece.empty()) {
            n += 1;
        } else {
            const pf::CGSize size = pf::UIStringDrawing::sizeWithFont(piece, font, maxSize);
            // Adding 0.99 before truncation absorbs rounding noise: with h 20, a height of 40
            // gives 2.99 and so 2 lines, while 41 gives 3.04 and so 3.
            n += size.height > h ? static_cast<int>(size.height / h + 0.99f) : 1;
            w = std::max(w, size.width);
        }
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 1);
    }
    return {w, std::min(maxSize.height, h * static_cast<pf::CGFloat>(n))};
}

pf::UIColor navationBarBackColor() {
    return pf::UIColor::colorWithRed(255 / 255.0f, 98 / 255.0f, 154 / 255.0f, 1);
}

std::shared_ptr<pf::Date> dateFromString(std::string_view text) {
    pf::DateFormatter formatter("yyyy-MM-dd HH:mm:ss");
    return formatter.dateFromString(text);
}

std::string stringFromDate(const std::shared_ptr<pf::Date>& date) {
    pf::DateFormatter formatter("yyyy-MM-dd");
    return formatter.stringFromDate(date);
}

std::string dateToString(const std::string& text) {
    const auto date = dateFromString(text);
    if (!date) return text;
    // Both operands count seconds from the reference date, so no epoch shift is needed. The cast
    // drops the fraction, and a future date can give a negative interval.
    const double x = pf::Clock::currentTime() - date->timeIntervalSinceReferenceDate();
    return relativeTimeStringFromInterval(static_cast<std::int32_t>(x));
}

std::string curDateStr() {
    // The clock counts from the reference date, hence the added offset. A time before 1970 becomes
    // 0, since a negative double has no defined conversion to unsigned.
    const double since1970 = pf::Clock::currentTime() + pf::kTimeIntervalBetween1970AndReferenceDate;
    return std::to_string(static_cast<unsigned long long>(std::floor(since1970 > 0 ? since1970 : 0)));
}

unsigned unicodeLengthOfString(std::string_view text) {
    unsigned t = 0;
    for (char16_t unit : pf::utf8ToUtf16(text))
        t += unit < 128 ? 1 : 2;
    // The odd bit rounds the half up: one ASCII letter and one Chinese character weigh 1 + 2 = 3
    // and give 1 + 1 = 2.
    return (t & 1) + t / 2;
}

std::string getConstellationByDate(const std::shared_ptr<pf::Date>& date) {
    if (!date) return {};
    struct Sign {
        int fromMonth, fromDay, toMonth, toDay;
        const char* key;
    };
    // The ranges cover the year without gap or overlap, so row order does not matter; a changed
    // boundary must move in both neighbouring rows.
    static const Sign kSigns[] = {
        {1, 20, 2, 18, "SHUIPINGZUO"},  {2, 19, 3, 20, "SHUANGYUZUO"}, {3, 21, 4, 19, "BAIYANGZUO"},
        {4, 20, 5, 20, "JINNIUZUO"},    {5, 21, 6, 21, "SHUANGZIZUO"}, {6, 22, 7, 22, "JUXIEZUO"},
        {7, 23, 8, 22, "SHIZIZUO"},     {8, 23, 9, 22, "CHUNVZUO"},    {9, 23, 10, 22, "TIANPINGZUO"},
        {10, 23, 11, 21, "TIANXIEZUO"}, {11, 22, 12, 21, "RENMAZUO"},  {12, 22, 1, 19, "MOXIEZUO"},
    };
    const auto c = pf::Calendar::components(date->timeIntervalSinceReferenceDate(), *pf::TimeZone::defaultTimeZone());
    const int at = c.month * 100 + c.day;
    for (const auto& s : kSigns) {
        const int from = s.fromMonth * 100 + s.fromDay;
        const int to = s.toMonth * 100 + s.toDay;
        // Only the row from 1222 to 119 runs over New Year, where either side suffices: January 5
        // is 105, at or below 119.
        const bool inside = from <= to ? (at >= from && at <= to) : (at >= from || at <= to);
        if (inside) return pf::Bundle::main()->localizedString(s.key);
    }
    return {};
}

std::optional<std::string> messageWithStatus(std::string_view status) {
    if (status == "22003") return pf::Bundle::main()->localizedString("ERROR_MSG_22003");
    if (status == "22006") return pf::Bundle::main()->localizedString("ERROR_MSG_22006");
    return std::nullopt;
}

bool validateEmail(std::string_view text) {
    return matchesWholeText(text, "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
}

bool validatePassWd(std::string_view text) {
    return matchesWholeText(text, "[A-Z0-9a-z]{1,10}");
}

bool isIphone5() {
    return pf::DeviceProfile::current()->machine.find("iPhone5") != std::string::npos;
}

std::optional<std::string> FullPathDataFile(const std::string& name) {
    const std::string documents = pf::Paths::documentsDirectory();
    // Only the directory is checked; the file itself need not exist.
    if (documents.empty() || !pf::FileUtil::isDirectory(documents)) return std::nullopt;
    return pf::FileUtil::join(documents, name);
}

bool DelDataFile(const std::string& name) {
    const auto path = FullPathDataFile(name);
    if (!path) return false;
    // An empty name would name the Documents directory itself, which stays.
    if (!name.empty()) pf::FileUtil::remove(*path);
    return true;
}

} // namespace AppUtils
