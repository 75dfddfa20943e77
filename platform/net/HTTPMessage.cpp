/*
 * Builds the text that goes out ahead of a request's body. createRequest refuses a URL without a
 * scheme or host, so serializedHead can use mURL without checking it.
 */
#include "platform/net/HTTPMessage.h"

#include "platform/net/URL.h"

#include <cctype>

namespace pf {

std::shared_ptr<HTTPMessage> HTTPMessage::createRequest(const std::string& method, const std::shared_ptr<URL>& url,
                                                        const std::string& version) {
    if (method.empty() || !url || !url->hasHost() || url->host().empty() || url->scheme().empty()) return nullptr;
    // Rejects control bytes, space, DEL and anything above 0x7e, so the method stays one word of
    // the request line.
    for (unsigned char c : method) {
        if (c <= 0x20 || c >= 0x7f) return nullptr;
    }
    std::shared_ptr<HTTPMessage> m(new HTTPMessage());
    m->mMethod = method;
    m->mURL = url;
    m->mVersion = version.empty() ? kHTTPVersion1_1 : version;
    return m;
}

namespace {
// Header names and values never carry line breaks onto the wire: a CR or LF would start a new header.
std::string clean(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    }
    return out;
}
} // namespace

std::string HTTPMessage::serializedHead(bool absoluteForm) const {
    std::string head;
    head.reserve(256);
    head += mMethod;
    head += ' ';
    if (absoluteForm) {
        std::string u = mURL->absoluteString();
        // A fragment is not sent: a URL ending in "/a?b#c" goes out ending in "/a?b".
        auto hash = u.find('#');
        if (hash != std::string::npos) u.erase(hash);
        head += u;
    } else {
        head += mURL->requestTarget();
    }
    head += ' ';
    head += mVersion;
    head += "\r\n";
    // A Host field set by the caller wins and is written in its own place among the fields;
    // otherwise one made from the URL comes first.
    if (!mHeaders.has("Host")) {
        head += "Host: ";
        head += mURL->hostHeaderValue();
        head += "\r\n";
    }
    for (auto& f : mHeaders) {
        head += clean(f.first);
        head += ": ";
        head += clean(f.second);
        head += "\r\n";
    }
    head += "\r\n";
    return head;
}

} // namespace pf
