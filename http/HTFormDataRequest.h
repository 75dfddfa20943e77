#pragma once

#include "http/HTRequest.h"

#include <optional>
#include <string>
#include <vector>

// A request whose POST body is an HTML form: named text fields and named files or byte buffers, sent either
// URL-encoded or as multipart/form-data. Files are streamed from disk through a temporary body file.
class HTFormDataRequest : public HTRequest {
public:
    enum PostFormat : int {
        HTMultipartFormDataPostFormat = 0,
        HTURLEncodedPostFormat = 1,
    };

    struct FieldEntry {
        std::string key;
        std::string value;
    };
    struct FileEntry {
        bool isPath = true;
        std::string path;                        // when isPath
        std::shared_ptr<const std::string> data; // otherwise
        std::string contentType;
        std::string fileName;
        std::string key;
    };

    static constexpr const char* kDefaultBoundary = "0xKhTmLbOuNdArY";

    static std::shared_ptr<HTFormDataRequest> requestWithURL(const std::shared_ptr<pf::URL>& url);

    void addPostValue(const std::string& value, const std::string& key);
    // A string stays itself, a number becomes its decimal text, any other object its description.
    void addPostValue(const std::shared_ptr<pf::Object>& value, const std::string& key);
    void setPostValue(const std::string& value, const std::string& key);
    void setPostValue(const std::shared_ptr<pf::Object>& value, const std::string& key);

    void addFile(const std::string& path, const std::string& key);
    void addFile(const std::string& path, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void setFile(const std::string& path, const std::string& key);
    void setFile(const std::string& path, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void addData(const std::string& data, const std::string& key);
    void addData(const std::string& data, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void setData(const std::string& data, const std::string& key);
    void setData(const std::string& data, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);

    void buildPostBody() override;
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();
    void appendPostString(const std::string& text);
    std::string encodeURL(const std::string& text) const;

    std::shared_ptr<HTRequest> copy() const override;

    const std::optional<std::vector<FieldEntry>>& postData() const { return mPostData; }
    void setPostData(const std::optional<std::vector<FieldEntry>>& d) { mPostData = d; }
    const std::optional<std::vector<FileEntry>>& fileData() const { return mFileData; }
    void setFileData(const std::optional<std::vector<FileEntry>>& d) { mFileData = d; }
    int postFormat() const { return mPostFormat; }
    void setPostFormat(int f) { mPostFormat = f; }
    pf::TextEncoding stringEncoding() const { return mStringEncoding; }
    void setStringEncoding(pf::TextEncoding e) { mStringEncoding = e; }
    // The boundary of the multipart body built last (the default unless the content holds it).
    const std::string& boundary() const { return mBoundary; }

protected:
    HTFormDataRequest() = default;
    void initWithURL(const std::shared_ptr<pf::URL>& url) override;
    std::shared_ptr<HTRequest> makeEmpty() const override;

private:
    friend class HTRequest;
    bool contentContains(const std::string& text) const;
    void emitFile(const std::string& path);
    void emitBytes(const std::string& bytes);
    std::string charsetName() const;

    std::optional<std::vector<FieldEntry>> mPostData;
    std::optional<std::vector<FileEntry>> mFileData;
    int mPostFormat = HTURLEncodedPostFormat;
    pf::TextEncoding mStringEncoding = pf::TextEncoding::utf8();
    std::string mBoundary = kDefaultBoundary;
    // While building a body of pieces: the pieces so far and the text not yet made a piece.
    bool mBuildingSegments = false;
    std::vector<pf::SegmentedInputStream::Segment> mSegments;
    std::string mPendingBytes;
};
