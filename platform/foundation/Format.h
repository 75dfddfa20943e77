#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pf {

class Object;

// One argument of stringWithFormat(): integers, floating point, texts, objects (for %@) and pointers.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Double, Text, Object, Pointer };

    FormatArg(bool v) : mKind(Kind::Signed), mSigned(v ? 1 : 0) {}
    FormatArg(char v) : mKind(Kind::Signed), mSigned(v) {}
    FormatArg(signed char v) : mKind(Kind::Signed), mSigned(v) {}
    FormatArg(short v) : mKind(Kind::Signed), mSigned(v) {}
    FormatArg(int v) : mKind(Kind::Signed), mSigned(v) {}
    FormatArg(long v) : mKind(Kind::Signed), mSigned(v) {}
    FormatArg(long long v) : mKind(Kind::Signed), mSigned(v) {}
    FormatArg(unsigned char v) : mKind(Kind::Unsigned), mUnsigned(v) {}
    FormatArg(unsigned short v) : mKind(Kind::Unsigned), mUnsigned(v) {}
    FormatArg(unsigned v) : mKind(Kind::Unsigned), mUnsigned(v) {}
    FormatArg(unsigned long v) : mKind(Kind::Unsigned), mUnsigned(v) {}
    FormatArg(unsigned long long v) : mKind(Kind::Unsigned), mUnsigned(v) {}
    FormatArg(float v) : mKind(Kind::Double), mDouble(v) {}
    FormatArg(double v) : mKind(Kind::Double), mDouble(v) {}
    FormatArg(const char* v) : mKind(Kind::Text), mText(v ? std::string_view(v) : std::string_view("(null)")) {}
    FormatArg(const std::string& v) : mKind(Kind::Text), mText(v) {}
    FormatArg(std::string_view v) : mKind(Kind::Text), mText(v) {}
    FormatArg(const Object* v) : mKind(Kind::Object), mObject(v) {}
    template <class T> FormatArg(const std::shared_ptr<T>& v) : mKind(Kind::Object), mObject(v.get()) {}
    FormatArg(const void* v) : mKind(Kind::Pointer), mPointer(v) {}
    FormatArg(std::nullptr_t) : mKind(Kind::Object), mObject(nullptr) {}

    Kind kind() const { return mKind; }
    long long asSigned() const;
    unsigned long long asUnsigned() const;
    double asDouble() const;
    // Text of a text argument, or the description of an object ("(null)" for none).
    std::string asText() const;
    const void* asPointer() const { return mPointer; }
    const Object* asObject() const { return mObject; }

private:
    Kind mKind;
    long long mSigned = 0;
    unsigned long long mUnsigned = 0;
    double mDouble = 0;
    std::string_view mText;
    const Object* mObject = nullptr;
    const void* mPointer = nullptr;
};

// printf-style formatting: the C conversions (d i u x X o c s f e g p %, with flags, width, precision, '*'
// and the length modifiers hh h l ll q z t j) plus %@, which prints an object's description or a text.
// Arguments are type-checked at run time: a missing argument prints nothing and %s accepts objects.
std::string stringWithFormatArgs(const char* format, const FormatArg* args, std::size_t count);

template <class... A> std::string stringWithFormat(const char* format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return stringWithFormatArgs(format, nullptr, 0);
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return stringWithFormatArgs(format, list, sizeof...(A));
    }
}

} // namespace pf
