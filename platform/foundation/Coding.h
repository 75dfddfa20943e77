#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"

namespace pf {

class KeyedEncoder;
class KeyedDecoder;

// An object of the app's own classes that writes itself under keys (KeyedEncoder) and is read back by its class
// (CodingClass) from what it wrote (KeyedDecoder).
class Coding {
public:
    virtual ~Coding() = default;
    // The class chain, the object's own class first ("APIResponse", "NSObject"); the first name is the one the
    // class registers under.
    virtual std::vector<std::string> classChain() const = 0;
    virtual void encodeWithCoder(KeyedEncoder& coder) const = 0;
};

// The class object of a Coding class, registered in the ClassRegistry under the class's name.
class CodingClass : public ClassObject {
public:
    // A new object read from the decoder; nullptr after failing the decoder (KeyedDecoder::failWithError) or when
    // a value it needs is missing or of another kind (the decoder has then recorded the error).
    virtual std::shared_ptr<Coding> initWithCoder(KeyedDecoder& coder) const = 0;
};

// The class object of T, which offers `static std::shared_ptr<T> initWithCoder(KeyedDecoder&)`.
template <class T> class CodingClassOf : public CodingClass {
public:
    std::shared_ptr<Coding> initWithCoder(KeyedDecoder& coder) const override { return T::initWithCoder(coder); }
};

} // namespace pf
