/*
 * Gathers form fields and files in two lists, then turns them into a POST body when
 * buildPostBody() runs. Both body builders write through appendPostString(), emitBytes() and
 * emitFile(), which send their output either to the base request's post data or into a list of
 * segments. mBuildingSegments picks the route and is set only while buildPostBody() is at work, so
 * entries and settings must be in place before that call. The multipart builder first searches
 * everything to be sent for its boundary, which means that files are read once before they are
 * sent.
 */
#include "http/HTFormDataRequest.h"

#include "platform/foundation/Number.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Looks for the text in a file, read in 1 MiB pieces; the last bytes of each piece are kept in front of the next
// so that no match is split between two of them.
bool fileContains(const std::string& path, const std::string& needle) {
    // The early return also protects the next step: an empty needle would make size() - 1 wrap
    // round to a huge value.
    if (needle.empty()) return false;
    pf::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    // One byte less than the needle is enough to carry over: for a 15-byte needle 14 bytes are
    // kept, so a match that began in the last piece can be completed while a whole one is never
    // carried.
    const size_t keep = needle.size() - 1;
    std::vector<char> buf(keep + (1u << 20));
    size_t carried = 0;
    bool found = false;
    for (;;) {
        // New bytes land behind the carried ones, and the space asked for shrinks by the same
        // amount, so the read stays inside the buffer. memmem then sees both as one run.
        ssize_t n = ::read(fd.get(), buf.data() + carried, buf.size() - carried);
        // A signal may interrupt the read before any data came; that is retried rather than taken
        // for the end.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size_t have = carried + static_cast<size_t>(n);
        if (::memmem(buf.data(), have, needle.data(), needle.size())) {
            found = true;
            break;
        }
        // A short read can leave fewer bytes than the needle needs, hence the min: with 5 bytes in
        // hand and keep at 14, all 5 are carried and the next read adds to them.
        carried = std::min(keep, have);
        // Source and target can overlap when little was read, which memmove allows and memcpy does
        // not.
        std::memmove(buf.data(), buf.data() + have - carried, carried);
    }
    return found;
}

} // namespace

std::shared_ptr<HTFormDataRequest> HTFormDataRequest::requestWithURL(const std::shared_ptr<pf::URL>& url) {
    auto r = makeRequest<HTFormDataRequest>();
    r->initWithURL(url);
    return r;
}

void HTFormDataRequest::initWithURL(const std::shared_ptr<pf::URL>& url) {
    HTRequest::initWithURL(url);
    mPostFormat = HTURLEncodedPostFormat;
    mStringEncoding = pf::TextEncoding::utf8();
}

// Gives a bare object of this class without running initWithURL(); the member initialisers already
// supply the URL-encoded format and UTF-8.
std::shared_ptr<HTRequest> HTFormDataRequest::makeEmpty() const {
    return makeRequest<HTFormDataRequest>();
}

std::shared_ptr<HTRequest> HTFormDataRequest::copy() const {
    // The cast is unchecked: it relies on the base copy being an HTFormDataRequest, the type
    // makeEmpty() creates. The lists are copied entry by entry, but in-memory file data is shared
    // between both requests, which is harmless to either because the bytes are const.
    auto r = std::static_pointer_cast<HTFormDataRequest>(HTRequest::copy());
    r->mPostData = mPostData;
    r->mFileData = mFileData;
    r->mPostFormat = mPostFormat;
    r->mStringEncoding = mStringEncoding;
    r->setRequestMethod(requestMethod());
    return r;
}

// Keys may repeat; entries are sent in the order they were added. Creating the list matters in
// itself, since buildPostBody() treats a request with neither list as a plain one.
void HTFormDataRequest::addPostValue(const std::string& value, const std::string& key) {
    if (!mPostData) mPostData.emplace();
    mPostData->push_back({key, value});
}

// A null value is sent as an empty field instead of being left out.
void HTFormDataRequest::addPostValue(const std::shared_ptr<pf::Object>& value, const std::string& key) {
    std::string text;
    if (auto s = pf::as<pf::String>(value))
        text = s->utf8();
    else if (value)
        text = value->description();
    addPostValue(text, key);
}

// Drops every entry with this key, then appends the new one, so the field moves to the end: a=1,
// b=2, a=3 with a set to 4 becomes b=2, a=4.
void HTFormDataRequest::setPostValue(const std::string& value, const std::string& key) {
    if (mPostData)
        mPostData->erase(
            std::remove_if(mPostData->begin(), mPostData->end(), [&](const FieldEntry& e) { return e.key == key; }),
            mPostData->end());
    addPostValue(value, key);
}

void HTFormDataRequest::setPostValue(const std::shared_ptr<pf::Object>& value, const std::string& key) {
    if (mPostData)
        mPostData->erase(
            std::remove_if(mPostData->begin(), mPostData->end(), [&](const FieldEntry& e) { return e.key == key; }),
            mPostData->end());
    addPostValue(value, key);
}

void HTFormDataRequest::addFile(const std::string& path, const std::string& key) {
    addFile(path, std::nullopt, std::nullopt, key);
}

void HTFormDataRequest::addFile(const std::string& path, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    if (!mFileData) mFileData.emplace();
    struct stat st;
    // The path is checked when it is added, so a missing file or a directory fails the request
    // here and no entry is stored.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        failWithError(makeRequestError(HTInternalErrorWhileBuildingRequestType, "No file exists at " + path));
        return;
    }
    FileEntry e;
    e.isPath = true;
    e.path = path;
    if (fileName) {
        e.fileName = *fileName;
    } else {
        // Without a given name the part after the last slash is used: "/tmp/a.png" is sent as
        // "a.png", and a path with no slash is used whole.
        auto slash = path.rfind('/');
        e.fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    e.contentType = contentType ? *contentType : mimeTypeForFileAtPath(path);
    if (e.contentType.empty()) e.contentType = "application/octet-stream";
    e.key = key;
    mFileData->push_back(std::move(e));
}

void HTFormDataRequest::setFile(const std::string& path, const std::string& key) {
    setFile(path, std::nullopt, std::nullopt, key);
}

// Files and data buffers share one list, so this also replaces data added under the same key. The
// old entries go before the new path is checked; if that check fails, the key is left with no
// entry.
void HTFormDataRequest::setFile(const std::string& path, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    if (mFileData)
        mFileData->erase(
            std::remove_if(mFileData->begin(), mFileData->end(), [&](const FileEntry& e) { return e.key == key; }),
            mFileData->end());
    addFile(path, fileName, contentType, key);
}

void HTFormDataRequest::addData(const std::string& data, const std::string& key) {
    addData(data, std::string("file"), std::nullopt, key);
}

void HTFormDataRequest::addData(const std::string& data, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    if (!mFileData) mFileData.emplace();
    FileEntry e;
    e.isPath = false;
    // The bytes are copied once into a const buffer, so the caller may change or free its string
    // afterwards, and copies of the request can share the buffer.
    e.data = std::make_shared<const std::string>(data);
    e.fileName = fileName ? *fileName : std::string("file");
    e.contentType = contentType ? *contentType : std::string("application/octet-stream");
    e.key = key;
    mFileData->push_back(std::move(e));
}

void HTFormDataRequest::setData(const std::string& data, const std::string& key) {
    setData(data, std::string("file"), std::nullopt, key);
}

// Removes files as well as data held under the key, as both live in the same list.
void HTFormDataRequest::setData(const std::string& data, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType, const std::string& key) {
    if (mFileData)
        mFileData->erase(
            std::remove_if(mFileData->begin(), mFileData->end(), [&](const FileEntry& e) { return e.key == key; }),
            mFileData->end());
    addData(data, fileName, contentType, key);
}

void HTFormDataRequest::buildPostBody() {
    // A body is built once; later calls return here, so entries added after the first build do not
    // reach it.
    if (haveBuiltPostBody()) return;
    if (!mPostData && !mFileData) {
        HTRequest::buildPostBody();
        return;
    }
    // Files are sent from where they lie, between the parts' texts, rather than copied into a body file first;
    // a body that is to be compressed is gathered in a temporary file.
    bool files = mFileData && !mFileData->empty();
    // For one field and two files the segments come out as text, file, text, file, text.
    // Compression needs the body in one place, so it takes the other route, as does a form without
    // files.
    mBuildingSegments = files && !shouldCompressRequestBody();
    if (files && !mBuildingSegments) setShouldStreamPostDataFromDisk(true);
    mSegments.clear();
    mPendingBytes.clear();
    if (mPostFormat == HTURLEncodedPostFormat)
        buildURLEncodedPostBody();
    else
        buildMultipartFormDataPostBody();
    if (mBuildingSegments) {
        // Text after the last file, at least the closing boundary, is still pending here because
        // emitFile() only flushes what comes before a file.
        if (!mPendingBytes.empty()) {
            pf::SegmentedInputStream::Segment seg;
            // The length must be taken before the next line moves the string away.
            seg.length = mPendingBytes.size();
            seg.bytes = std::make_shared<const std::string>(std::move(mPendingBytes));
            mSegments.push_back(std::move(seg));
        }
        mBuildingSegments = false;
        mPendingBytes.clear();
        setPostBodySegments(std::move(mSegments));
        mSegments.clear();
    }
    // emitFile() or an earlier addFile() may have failed the request; the base class's build step
    // is then skipped.
    if (error()) return;
    HTRequest::buildPostBody();
}

std::string HTFormDataRequest::charsetName() const {
    std::string name = mStringEncoding.ianaName();
    for (auto& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void HTFormDataRequest::buildURLEncodedPostBody() {
    if (mFileData && !mFileData->empty()) {
        // URL encoding has no place for file contents, so any file switches the request to
        // multipart. The change is stored, and postFormat() reports it from then on.
        mPostFormat = HTMultipartFormDataPostFormat;
        buildMultipartFormDataPostBody();
        return;
    }
    addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=" + charsetName());
    if (!mPostData) return;
    size_t n = mPostData->size();
    for (size_t i = 0; i < n; ++i) {
        const auto& e = (*mPostData)[i];
        // The ampersand follows each pair but the last, so two fields give "a=1&b=2". Keys and
        // values are escaped separately, which leaves "=" and "&" free to act as separators.
        appendPostString(encodeURL(e.key) + "=" + encodeURL(e.value) + (i + 1 < n ? "&" : ""));
    }
}

// Covers names, values, content types and the file bytes themselves, since the boundary in any of
// them could be read as the end of a part. The cheap string checks come before a file is opened.
bool HTFormDataRequest::contentContains(const std::string& text) const {
    if (mPostData) {
        for (auto& e : *mPostData) {
            if (e.key.find(text) != std::string::npos || e.value.find(text) != std::string::npos) return true;
        }
    }
    if (mFileData) {
        for (auto& e : *mFileData) {
            if (e.key.find(text) != std::string::npos || e.fileName.find(text) != std::string::npos ||
                e.contentType.find(text) != std::string::npos)
                return true;
            if (e.isPath ? fileContains(e.path, text) : e.data->find(text) != std::string::npos) return true;
        }
    }
    return false;
}

void HTFormDataRequest::buildMultipartFormDataPostBody() {
    // The fixed boundary serves unless the content holds it; then a longer one is chosen until none is found.
    mBoundary = kDefaultBoundary;
    // Each round starts again from the default text plus a fresh random suffix, so the boundary
    // does not grow with repeated tries. It must be settled before the header and separator below,
    // which both embed it.
    while (contentContains(mBoundary))
        mBoundary = std::string(kDefaultBoundary) + "-" + pf::Uuid::randomString();
    addRequestHeader("Content-Type", "multipart/form-data; charset=" + charsetName() + "; boundary=" + mBoundary);
    appendPostString("--" + mBoundary + "\r\n");
    const std::string separator = "\r\n--" + mBoundary + "\r\n";
    bool noFiles = !mFileData || mFileData->empty();
    if (mPostData) {
        for (size_t i = 0; i < mPostData->size(); ++i) {
            const auto& e = (*mPostData)[i];
            appendPostString("Content-Disposition: form-data; name=\"" + pf::escapeQuotedPartName(e.key) +
                             "\"\r\n\r\n");
            appendPostString(e.value);
            // A separator is written only when another part follows. With two fields and one file,
            // both fields are followed by one and the file by none, because the closing boundary
            // comes next.
            if (i + 1 < mPostData->size() || !noFiles) appendPostString(separator);
        }
    }
    if (mFileData) {
        for (size_t i = 0; i < mFileData->size(); ++i) {
            const auto& e = (*mFileData)[i];
            appendPostString("Content-Disposition: form-data; name=\"" + pf::escapeQuotedPartName(e.key) +
                             "\"; filename=\"" + pf::escapeQuotedPartName(e.fileName) + "\"\r\n");
            // The empty line ends the part's headers; whatever follows it up to the next boundary
            // is content.
            appendPostString("Content-Type: " + e.contentType + "\r\n\r\n");
            if (e.isPath)
                emitFile(e.path);
            else
                emitBytes(*e.data);
            if (i + 1 < mFileData->size()) appendPostString(separator);
        }
    }
    // The two dashes after the boundary mark the end of the whole body, not the start of another
    // part.
    appendPostString("\r\n--" + mBoundary + "--\r\n");
}

// Converts text to the request's encoding before it is stored. File contents and data buffers
// bypass this and go through unchanged.
void HTFormDataRequest::appendPostString(const std::string& text) {
    std::string bytes;
    if (mStringEncoding.encode(text, &bytes)) emitBytes(bytes);
}

void HTFormDataRequest::emitBytes(const std::string& bytes) {
    if (mBuildingSegments)
        mPendingBytes += bytes;
    else
        appendPostData(bytes);
}

void HTFormDataRequest::emitFile(const std::string& path) {
    if (!mBuildingSegments) {
        appendPostDataFromFile(path);
        return;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        failWithError(makeRequestError(
            HTFileManagementError, "Failed to get attributes for file at path '" + path + "'", pf::posixError(errno)));
        return;
    }
    // Pending text belongs before this file, so it must become a segment first or the parts would
    // be sent out of order.
    if (!mPendingBytes.empty()) {
        pf::SegmentedInputStream::Segment text;
        text.length = mPendingBytes.size();
        text.bytes = std::make_shared<const std::string>(std::move(mPendingBytes));
        mSegments.push_back(std::move(text));
        // A moved-from string has no guaranteed content, so it is cleared before new text is
        // appended.
        mPendingBytes.clear();
    }
    pf::SegmentedInputStream::Segment file;
    file.path = path;
    // The size is recorded now, while the contents are read from the path later; the file should
    // therefore keep its size until the request has been sent.
    file.length = static_cast<uint64_t>(st.st_size);
    mSegments.push_back(std::move(file));
}

// Encoding comes first and escaping works on the resulting bytes, so the same letter differs by
// encoding: "é" becomes %C3%A9 in UTF-8 but %E9 in Latin-1.
std::string HTFormDataRequest::encodeURL(const std::string& text) const {
    std::string bytes;
    if (!mStringEncoding.encode(text, &bytes)) return {};
    // Only letters, digits and "-._" stay: the tilde is escaped too.
    return pf::percentEscape(bytes, std::string(pf::kPercentEscapeReservedCharacters) + "~");
}
