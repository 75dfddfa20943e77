/*
 * Holds the data of an exchange with QQ: two base classes carry the kind number and, for
 * responses, the result texts, and the subclasses add a class name and, in some, a content object.
 * Objects normally come from the static factories, which fill in the fields; the setters can
 * change them later without any check. Content is held by shared pointer, so the holder and its
 * creator see the same object, and a change made through one is visible to the other.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

// A forward declaration is enough because the classes only hold shared pointers to it. Code that
// calls members of the content object has to include QQApiObject.h itself.
class QQApiObject;

// Requests and responses that pair a QQ content object with a kind.
class QQBaseReq {
public:
    // Virtual so that deleting through a base pointer also runs the subclass destructor, which
    // releases its content object.
    virtual ~QQBaseReq() = default;
    virtual const char* className() const { return "QQBaseReq"; }
    int type() const { return mType; }
    void setType(int value) { mType = value; }

private:
    // Starts at 0, which is also the number GetMessageFromQQReq::req() sets, so 0 does not show
    // whether a kind was ever chosen.
    int mType = 0;
};

class QQBaseResp {
public:
    virtual ~QQBaseResp() = default;
    virtual const char* className() const { return "QQBaseResp"; }
    int type() const { return mType; }
    void setType(int value) { mType = value; }
    const std::optional<std::string>& result() const { return mResult; }
    void setResult(std::optional<std::string> value) { mResult = std::move(value); }
    const std::optional<std::string>& errorDescription() const { return mErrorDescription; }
    void setErrorDescription(std::optional<std::string> value) { mErrorDescription = std::move(value); }
    const std::optional<std::string>& extendInfo() const { return mExtendInfo; }
    void setExtendInfo(std::optional<std::string> value) { mExtendInfo = std::move(value); }

private:
    // The texts are optional: nullopt means none was given, which differs from an empty text.
    std::optional<std::string> mResult;
    std::optional<std::string> mErrorDescription;
    int mType = 0;
    std::optional<std::string> mExtendInfo;
};

class GetMessageFromQQReq : public QQBaseReq {
public:
    const char* className() const override { return "GetMessageFromQQReq"; }
    static std::shared_ptr<GetMessageFromQQReq> req();
};

class GetMessageFromQQResp : public QQBaseResp {
public:
    const char* className() const override { return "GetMessageFromQQResp"; }
    static std::shared_ptr<GetMessageFromQQResp> respWithContent(std::shared_ptr<QQApiObject> message);
    const std::shared_ptr<QQApiObject>& message() const { return mMessage; }
    void setMessage(std::shared_ptr<QQApiObject> value) { mMessage = std::move(value); }

private:
    // May be null; the factory and the setter both accept a null pointer, so test it before use.
    std::shared_ptr<QQApiObject> mMessage;
};

class SendMessageToQQReq : public QQBaseReq {
public:
    const char* className() const override { return "SendMessageToQQReq"; }
    static std::shared_ptr<SendMessageToQQReq> reqWithContent(std::shared_ptr<QQApiObject> message);
    const std::shared_ptr<QQApiObject>& message() const { return mMessage; }
    void setMessage(std::shared_ptr<QQApiObject> value) { mMessage = std::move(value); }

private:
    std::shared_ptr<QQApiObject> mMessage;
};

class SendMessageToQQResp : public QQBaseResp {
public:
    const char* className() const override { return "SendMessageToQQResp"; }
    static std::shared_ptr<SendMessageToQQResp> respWithResult(std::optional<std::string> result,
                                                               std::optional<std::string> errorDescription,
                                                               std::optional<std::string> extendInfo);
};

class ShowMessageFromQQReq : public QQBaseReq {
public:
    const char* className() const override { return "ShowMessageFromQQReq"; }
    static std::shared_ptr<ShowMessageFromQQReq> reqWithContent(std::shared_ptr<QQApiObject> message);
    const std::shared_ptr<QQApiObject>& message() const { return mMessage; }
    void setMessage(std::shared_ptr<QQApiObject> value) { mMessage = std::move(value); }

private:
    std::shared_ptr<QQApiObject> mMessage;
};

class ShowMessageFromQQResp : public QQBaseResp {
public:
    const char* className() const override { return "ShowMessageFromQQResp"; }
    static std::shared_ptr<ShowMessageFromQQResp> respWithResult(std::optional<std::string> result,
                                                                 std::optional<std::string> errorDescription);
};
