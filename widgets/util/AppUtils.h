#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/base/CGGeometry.h"
#include "platform/ui/base/UIColor.h"
#include "platform/ui/base/UIFont.h"

namespace pf {
class Date;
}

// The app's helper functions that need no view. Texts come from the main string table; dates are read and written
// in the device's time zone and locale.
namespace AppUtils {

// The size of a toast text: the widest of its newline-separated pieces measured wrapped within the maximum size,
// and as many line heights (the height of the text on one line) as the pieces take, at most the maximum height.
// An empty piece takes one line; a piece that wraps takes its height in lines rounded up from 0.01 above a whole
// number. A null text gives the zero size.
pf::CGSize caculateStringSize(const std::optional<std::string>& text, const pf::UIFont& font, pf::CGSize maxSize);

// The navigation bar's opaque colour (255, 98, 154).
pf::UIColor navationBarBackColor();

// The date of a "yyyy-MM-dd HH:mm:ss" text; null when the text does not parse.
std::shared_ptr<pf::Date> dateFromString(std::string_view text);
// The date as "yyyy-MM-dd"; empty for a null date.
std::string stringFromDate(const std::shared_ptr<pf::Date>& date);
// The relative time from the date of a "yyyy-MM-dd HH:mm:ss" text to now (the rule of
// relativeTimeStringFromTm); a text that does not parse comes back unchanged.
std::string dateToString(const std::string& text);
// Whole seconds since 1970 as decimal text.
std::string curDateStr();

// Half the weight of the text, rounded up: a UTF-16 unit below 128 weighs 1, any other 2.
unsigned unicodeLengthOfString(std::string_view text);

// The localized name of the date's star sign (month and day in the device's calendar); empty for a null date.
std::string getConstellationByDate(const std::shared_ptr<pf::Date>& date);

// The localized message of the server statuses 22003 and 22006; absent for any other text.
std::optional<std::string> messageWithStatus(std::string_view status);

// Whole-text matches of an e-mail address and of a password of 1 to 10 letters and digits.
bool validateEmail(std::string_view text);
bool validatePassWd(std::string_view text);

// Whether the device's machine name contains "iPhone5".
bool isIphone5();

// The path of a file in the user's Documents directory; absent when there is no such directory.
std::optional<std::string> FullPathDataFile(const std::string& name);
// Removes that file, whatever the outcome; true when the Documents directory exists.
bool DelDataFile(const std::string& name);

} // namespace AppUtils
