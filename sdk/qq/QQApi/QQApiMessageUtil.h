#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf {
class Array;
} // namespace pf

class QQApiMessage;
class QQApiObject;

// Query items in the order they are written.
using QQQueryItems = std::vector<std::pair<std::string, std::string>>;

// A URL split into scheme, host, path and its raw query entries (the text before the first "=" as key, the rest as
// value; pieces without "=" skipped; later keys replace earlier ones; nothing percent-decoded).
class QQApiURLDecoder {
public:
    static std::shared_ptr<QQApiURLDecoder> decoderWithUrl(const std::string& url);

    const std::string& scheme() const { return mScheme; }
    const std::string& host() const { return mHost; }
    const std::string& path() const { return mPath; }
    const std::map<std::string, std::string>& queryItem() const { return mQueryItem; }
    std::optional<std::string> value(const std::string& key) const;

    // The raw entries of a query text.
    static std::map<std::string, std::string> parseQuery(const std::string& query);

private:
    std::string mScheme;
    std::string mHost;
    std::string mPath;
    std::map<std::string, std::string> mQueryItem;
};

class QQApiURLEncoder {
public:
    // scheme://<host><path>?k=v&k=v without escaping; nothing without a scheme.
    static std::optional<std::string> urlWithScheme(const std::optional<std::string>& scheme,
                                                    const std::optional<std::string>& host,
                                                    const std::optional<std::string>& path,
                                                    const QQQueryItems& queryItem);
};

class QQApiMessageAndUrlConverter {
public:
    static std::shared_ptr<QQApiMessage> messageWithUrl(const std::string& url);
    static std::shared_ptr<QQApiMessage> messageWithUrlNoClipboard(const std::string& url);
    static std::shared_ptr<QQApiMessage> messageWithUrlUsedClipboard(const std::string& url);
    static std::shared_ptr<QQApiMessage> messageWithRequestFromQQ(const QQApiURLDecoder& decoder);
    static std::shared_ptr<QQApiMessage> messageWithResponseFromQQ(const QQApiURLDecoder& decoder);
    static std::shared_ptr<QQApiObject> getObjectByUrl(const QQApiURLDecoder& decoder);

    // Building URLs from messages is the share script's work: every builder answers nothing.
    static std::optional<std::string> urlWithMessage(const std::shared_ptr<QQApiMessage>& message);
    static std::optional<std::string> urlWithObject(const std::shared_ptr<QQApiObject>& object, int type);
    static std::optional<std::string> urlWithQueryItem(const QQQueryItems& queryItem, int type);

    static void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& description,
                         const std::optional<std::string>& appName, QQQueryItems& queryItem);
    static void setTitle(const std::optional<std::string>& title, const std::optional<std::string>& description,
                         QQQueryItems& queryItem);
    static void setPreviewImageData(const std::optional<std::string>& data, QQQueryItems& queryItem);
    static void setString(const std::optional<std::string>& text, const std::optional<std::string>& key,
                          QQQueryItems& queryItem);
    static void setURL(const std::optional<std::string>& url, const std::optional<std::string>& key,
                       QQQueryItems& queryItem);
    // The large-data dictionary of the present values, handed to the datastore.
    static void setPasteBoardPrevImageData(const std::optional<std::string>& previewImageData,
                                           const std::optional<std::string>& fileData,
                                           const std::shared_ptr<pf::Array>& imageDataArray);
    static std::optional<std::string> smartURLString(const std::optional<std::string>& url);
};

class QQApiMessageUtil {
public:
    static std::shared_ptr<QQApiMessage> messageWithURL(const std::string& url);
    static std::optional<std::string> URLWithMessage(const std::shared_ptr<QQApiMessage>& message);
};
