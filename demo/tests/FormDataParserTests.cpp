// The media server's form reader takes a part's field name from the name parameter of its Content-Disposition
// header alone, as that header is written (parameters after ';', a token or a quoted string with its escapes, names in
// any case), and flags a key past its bound rather than cutting it.
#include <gtest/gtest.h>

#include <string>

#include "demo/uploads/FormDataParser.h"

namespace {

struct Read {
    std::string key;
    std::string file;
    bool whole = false;
    bool keyTooLong = false;
};

Read readForm(const std::string& body) {
    demo::FormDataParser parser("XB");
    Read read;
    parser.take(body, [&](std::string_view bytes) { read.file.append(bytes); });
    read.key = parser.key();
    read.whole = parser.isWholeForm();
    read.keyTooLong = parser.keyTooLong();
    return read;
}

std::string part(const std::string& headers, const std::string& content) {
    return "--XB\r\n" + headers + "\r\n\r\n" + content + "\r\n";
}

const std::string kFilePart = part("Content-Disposition: form-data; name=\"file\"; filename=\"f\"", "bytes");

TEST(FormDataParser, APartsNameIsTheNameParameterOfItsContentDisposition) {
    const struct {
        const char* what;
        std::string headers; // of a part holding "up/a.mp4", before the file part
        std::string key;     // the key read ("" when the part is no key)
    } cases[] = {
        {"quoted", "Content-Disposition: form-data; name=\"key\"", "up/a.mp4"},
        {"a token", "Content-Disposition: form-data; name=key", "up/a.mp4"},
        {"names in any case", "content-DISPOSITION: Form-Data; NAME=\"key\"", "up/a.mp4"},
        {"space around the separators", "Content-Disposition:form-data ;name = \"key\" ; filename=\"a\" ", "up/a.mp4"},
        {"an escape in the quoted name", "Content-Disposition: form-data; name=\"k\\ey\"", "up/a.mp4"},
        {"beside other headers", "Content-Type: text/plain\r\nContent-Disposition: form-data; name=\"key\"",
         "up/a.mp4"},
        {"a filename is no name", "Content-Disposition: form-data; name=\"token\"; filename=\"key\"", ""},
        {"a parameter ending in name", "Content-Disposition: form-data; filename=key; name=token", ""},
        {"the words inside another value", "Content-Disposition: form-data; name=\"x; name=key\"", ""},
        {"in another header", "Content-Type: text/plain; name=\"key\"\r\nContent-Disposition: form-data", ""},
        {"no form-data", "Content-Disposition: attachment; name=\"key\"", ""},
        {"named twice", "Content-Disposition: form-data; name=\"key\"; name=\"token\"", ""},
        {"two dispositions", "Content-Disposition: form-data; name=\"key\"\r\nContent-Disposition: form-data", ""},
        {"a quoted name not closed", "Content-Disposition: form-data; name=\"key", ""},
        {"an empty value", "Content-Disposition: form-data; name=", ""},
        {"no separator", "Content-Disposition: form-data name=\"key\"", ""},
        {"a name in no parameter", "Content-Disposition: form-data; \"key\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readForm(part(c.headers, "up/a.mp4") + kFilePart + "--XB--\r\n");
        EXPECT_EQ(read.key, c.key);
        EXPECT_EQ(read.file, "bytes");
        EXPECT_EQ(read.whole, !c.key.empty());
    }
}

// A file part whose filename is "key" is the file, never the key.
TEST(FormDataParser, AFilePartNamedKeyByItsFilenameStaysTheFile) {
    const Read read =
        readForm(part("Content-Disposition: form-data; name=\"key\"", "up/a.mp4") +
                 part("Content-Disposition: form-data; name=\"file\"; filename=\"key\"", "bytes") + "--XB--\r\n");
    EXPECT_EQ(read.key, "up/a.mp4");
    EXPECT_EQ(read.file, "bytes");
    EXPECT_TRUE(read.whole);
}

TEST(FormDataParser, AKeyPastItsBoundIsFlaggedNotCut) {
    const std::size_t most = demo::FormDataParser::kMaxKeyBytes;
    for (const std::size_t size : {most, most + 1, 4 * most}) {
        SCOPED_TRACE(size);
        const std::string key = "up/" + std::string(size - 3, 'k');
        const Read read =
            readForm(part("Content-Disposition: form-data; name=\"key\"", key) + kFilePart + "--XB--\r\n");
        EXPECT_EQ(read.keyTooLong, size > most);
        EXPECT_EQ(read.key, key.substr(0, most));
        EXPECT_EQ(read.file, "bytes");
    }
}

} // namespace
