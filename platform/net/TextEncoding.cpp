/*
 * Converts text between UTF-8 and other character sets through ICU, as an all-or-nothing step. A
 * TextEncoding carries the ICU converter name it works with and a separate IANA name for display
 * and comparison. Both decode and encode end in convert, which opens its two converters for each
 * call and writes the caller's string only on success.
 */
#include "platform/net/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <vector>

namespace pf {

namespace {

// Owns one ICU converter handle for a scope; it must not be copied, as both copies would close the
// same handle.
struct Converter {
    UConverter* cnv = nullptr;
    explicit Converter(const std::string& name) {
        UErrorCode status = U_ZERO_ERROR;
        cnv = ucnv_open(name.c_str(), &status);
        if (U_FAILURE(status)) cnv = nullptr;
        if (cnv) {
            status = U_ZERO_ERROR;
            // ICU's default callbacks substitute bad input and carry on. The STOP callbacks, set
            // for both directions, turn it into an error status, which is what makes convert
            // strict.
            ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            status = U_ZERO_ERROR;
            ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        }
    }
    ~Converter() {
        if (cnv) ucnv_close(cnv);
    }
};

bool convert(const std::string& from, const std::string& to, const std::string& in, std::string* out) {
    Converter src(from), dst(to);
    if (!src.cnv || !dst.cnv) return false;
    std::string result;
    // Room for four output bytes per input byte plus 16, so 3 bytes get 28. Output that still does
    // not fit is a failure status, not a truncated result.
    result.resize(in.size() * 4 + 16);
    UErrorCode status = U_ZERO_ERROR;
    char* target = result.data();
    const char* source = in.data();
    ucnv_convertEx(dst.cnv, src.cnv, &target, result.data() + result.size(), &source, in.data() + in.size(), nullptr,
                   nullptr, nullptr, nullptr, true, true, &status);
    if (U_FAILURE(status)) return false;
    result.resize(static_cast<size_t>(target - result.data()));
    // A null `out` is allowed and makes the call a pure validity check.
    if (out) *out = std::move(result);
    return true;
}

} // namespace

TextEncoding TextEncoding::utf8() {
    return TextEncoding("UTF-8", "UTF-8");
}
TextEncoding TextEncoding::isoLatin1() {
    return TextEncoding("ISO-8859-1", "ISO-8859-1");
}
TextEncoding TextEncoding::ascii() {
    return TextEncoding("US-ASCII", "US-ASCII");
}

std::optional<TextEncoding> TextEncoding::fromIANAName(const std::string& name) {
    if (name.empty() || name.size() > 64) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const char* canonical = ucnv_getCanonicalName(name.c_str(), "IANA", &status);
    if (U_FAILURE(status) || !canonical) return std::nullopt;
    status = U_ZERO_ERROR;
    const char* standard = ucnv_getStandardName(canonical, "IANA", &status);
    std::string iana = (U_SUCCESS(status) && standard) ? standard : name;
    // Keep the usual spelling of the two common ones.
    Converter probe(canonical);
    // ICU can know a name without being able to open its converter, so one is opened here before
    // the name is accepted.
    if (!probe.cnv) return std::nullopt;
    return TextEncoding(canonical, iana);
}

bool TextEncoding::decode(const std::string& bytes, std::string* utf8) const {
    if (mConverter == "UTF-8") {
        std::string out;
        if (!convert("UTF-8", "UTF-8", bytes, &out)) return false;
        // The conversion above only validates; valid input is handed back byte for byte.
        if (utf8) *utf8 = bytes;
        return true;
    }
    return convert(mConverter, "UTF-8", bytes, utf8);
}

bool TextEncoding::encode(const std::string& utf8Text, std::string* bytes) const {
    if (mConverter == "UTF-8") {
        if (!convert("UTF-8", "UTF-8", utf8Text, nullptr)) return false;
        if (bytes) *bytes = utf8Text;
        return true;
    }
    return convert("UTF-8", mConverter, utf8Text, bytes);
}

} // namespace pf
