/*
 * Builds a response head from its parsed parts, rebuilding the status line from the numbers and
 * keeping the headers both line by line and merged by name.
 */
#include "platform/net/HTTPResponse.h"

namespace pf {

std::shared_ptr<HTTPResponse> HTTPResponse::create(int status, const std::string& reason, int major, int minor,
                                                   const HTTPHeaders& lines) {
    auto r = std::make_shared<HTTPResponse>();
    r->mStatusCode = status;
    r->mMajor = major;
    r->mMinor = minor;
    r->mVersion = "HTTP/" + std::to_string(major) + "." + std::to_string(minor);
    r->mStatusLine = r->mVersion + " " + std::to_string(status);
    if (!reason.empty()) r->mStatusLine += " " + reason;
    r->mLines = lines;
    for (auto& f : lines) {
        // Two lines of one name with values "a" and "b" become "a, b", in arrival order.
        if (auto existing = r->mFields.find(f.first)) {
            r->mFields.set(f.first, *existing + ", " + f.second);
        } else {
            r->mFields.set(f.first, f.second);
        }
    }
    return r;
}

} // namespace pf
