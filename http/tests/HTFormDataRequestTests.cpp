/*
 * Sends form uploads to a fake HTTP server and compares the bytes, headers and events with
 * expected ones. Each test builds a request with form(), fills it with fields or file parts, and
 * in most cases passes it to sendAndGet(), which runs it to its end and returns the last request
 * the server logged. Success or failure is read from the shared delegate, so a loop that sends
 * several requests puts a new delegate in place before it builds the next one.
 */
#include "http/HTFormDataRequest.h"
#include "http/tests/HTTestSupport.h"
#include "platform/foundation/Literals.h"

#include <dirent.h>
#include <fstream>
#include <sys/stat.h>

using pf::FakeHttpServer;

namespace {

// The expected bodies are spelled out with this boundary, so they match only while a request whose
// content does not hold this text uses exactly these characters.
const std::string B = "0xKhTmLbOuNdArY";

class HTFormDataRequestTest : public HTTestBase {
protected:
    // The base set-up has to run first, because the handler is installed on the server afterwards.
    // The same plain answer for every request keeps the tests about what was sent.
    void SetUp() override {
        HTTestBase::SetUp();
        server.setDefaultHandler(
            [](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "ok"); });
    }
    std::shared_ptr<HTFormDataRequest> form() { return make<HTFormDataRequest>("/upload"); }
    // Binary mode keeps NUL bytes and line breaks as given. Opening truncates, so a second call
    // with the same name replaces the content. The stream is a temporary that closes at the end of
    // its statement, so the bytes are written out before the path is returned.
    std::string writeFile(const std::string& name, const std::string& bytes) {
        std::string path = home.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The checks are EXPECTs, so a failed run still goes on to read the log. An empty log then
    // gives a default-made Request, since back() on an empty vector is undefined.
    FakeHttpServer::Request sendAndGet(const std::shared_ptr<HTRequest>& r) {
        EXPECT_TRUE(run(r));
        EXPECT_TRUE(delegate->finished) << errorText(r);
        auto reqs = server.requests();
        return reqs.empty() ? FakeHttpServer::Request{} : reqs.back();
    }
    // Names that start with a dot are left out, which drops the "." and ".." entries of every
    // directory. A directory that cannot be opened counts as 0, like an empty one.
    static int filesIn(const std::string& dir) {
        int n = 0;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                n += e->d_name[0] != '.';
            ::closedir(d);
        }
        return n;
    }
};

TEST_F(HTFormDataRequestTest, FieldAndFileGiveTheExactMultipartBody) {
    // The length is given because of the NUL: 5 + 1 + 4 = 10 bytes. Built from the literal alone,
    // the string would end after "VIDEO".
    std::string video = writeFile("clip.mp4", std::string("VIDEO\0DATA", 10));
    auto r = form();
    r->addRequestHeader("User-Agent", "Uploader");
    r->addPostValue("T0KEN", "token");
    r->addFile(video, "file");
    auto req = sendAndGet(r);
    // The field comes before the file. The line break ahead of each later boundary belongs to the
    // delimiter and not to the content, and the closing boundary has two more dashes. addFile()
    // got only a path and a key, so the file name and the type video/mp4 must have been worked out
    // from the path.
    std::string expected = "--" + B + "\r\n" + "Content-Disposition: form-data; name=\"token\"\r\n\r\n" + "T0KEN" +
                           "\r\n--" + B + "\r\n" +
                           "Content-Disposition: form-data; name=\"file\"; filename=\"clip.mp4\"\r\n" +
                           "Content-Type: video/mp4\r\n\r\n" + std::string("VIDEO\0DATA", 10) + "\r\n--" + B + "--\r\n";
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, expected);
    EXPECT_EQ(req.headers.get("Content-Type"), "multipart/form-data; charset=utf-8; boundary=" + B);
    EXPECT_EQ(req.headers.get("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(req.headers.get("User-Agent"), "Uploader");
    EXPECT_EQ(r->postFormat(), HTFormDataRequest::HTMultipartFormDataPostFormat);
    // The file went out from where it lies: no copy of the body was made.
    EXPECT_FALSE(r->didCreateTemporaryPostDataFile());
    EXPECT_EQ(filesIn(home.tmp()), 0);
}

TEST_F(HTFormDataRequestTest, CompressedMultipartGoesThroughATemporaryFileThatIsRemoved) {
    std::string file = writeFile("c.txt", std::string(50000, 'c'));
    auto r = form();
    r->setShouldCompressRequestBody(true);
    r->addFile(file, "file");
    auto req = sendAndGet(r);
    EXPECT_EQ(req.headers.get("Content-Encoding"), "gzip");
    // The announced length must be that of the gzip data as sent, not that of the 50000-byte file.
    EXPECT_EQ(req.headers.get("Content-Length"), std::to_string(req.bodySize));
    // This stays true after the file is gone: it tells that one was made, not that one still
    // exists.
    EXPECT_TRUE(r->didCreateTemporaryPostDataFile());
    EXPECT_EQ(filesIn(home.tmp()), 0) << "the temporary body files are removed with the request";
}

TEST_F(HTFormDataRequestTest, FileThatShrinksBeforeSendingFailsTheRequest) {
    std::string file = writeFile("shrinks.bin", std::string(100000, 's'));
    auto r = form();
    r->addFile(file, "file");
    // Building the body here, while the file still has 100000 bytes, puts the shrinking between
    // building and sending. The 5 bytes left can no longer fill the body that was prepared.
    r->buildPostBody();
    writeFile("shrinks.bin", "short");
    // run() is true for a failed request too: it tells that the request ended, and the delegate
    // tells how.
    EXPECT_TRUE(run(r));
    EXPECT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(r), HTConnectionFailureErrorType);
}

TEST_F(HTFormDataRequestTest, MultipartLayouts) {
    // Each case fills a new request and gives the whole body expected for it. In the last case a
    // quote becomes %22, a carriage return %0D and a line feed %0A, because raw ones would end the
    // quoted name or the header line early.
    struct Case {
        const char* name;
        std::function<void(HTFormDataRequest&)> fill;
        std::string body;
    } cases[] = {
        {"two fields",
         [](HTFormDataRequest& r) {
             // Plain fields go out URL-encoded unless told otherwise, as UrlEncodedBodies shows,
             // so multipart has to be asked for here.
             r.setPostFormat(HTFormDataRequest::HTMultipartFormDataPostFormat);
             r.addPostValue("1", "a");
             r.addPostValue("2", "b");
         },
         "--" + B + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--" + B +
             "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2\r\n--" + B + "--\r\n"},
        {"one buffer part, no fields", [](HTFormDataRequest& r) { r.addData("bytes", "blob"); },
         "--" + B + "\r\nContent-Disposition: form-data; name=\"blob\"; filename=\"file\"\r\n" +
             "Content-Type: application/octet-stream\r\n\r\nbytes\r\n--" + B + "--\r\n"},
        {"setData replaces a part of the same key",
         [](HTFormDataRequest& r) {
             // Only "new" may reach the body. The second call also names a file name and a type;
             // the buffer case above leaves both out and gets "file" and application/octet-stream.
             r.addData("old", "k");
             r.setData("new", std::string("n.txt"), std::string("text/plain"), "k");
         },
         "--" + B + "\r\nContent-Disposition: form-data; name=\"k\"; filename=\"n.txt\"\r\n" +
             "Content-Type: text/plain\r\n\r\nnew\r\n--" + B + "--\r\n"},
        {"names with quotes and line breaks are escaped",
         [](HTFormDataRequest& r) { r.addData("x", std::string("a\"b\r\nc.bin"), std::nullopt, "k\"\n"); },
         "--" + B + "\r\nContent-Disposition: form-data; name=\"k%22%0A\"; filename=\"a%22b%0D%0Ac.bin\"\r\n" +
             "Content-Type: application/octet-stream\r\n\r\nx\r\n--" + B + "--\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A finished flag left from the case before would satisfy the check in sendAndGet(), so
        // the new delegate must be there before form() builds the request that reports to it.
        delegate = std::make_shared<RecordingDelegate>();
        auto r = form();
        c.fill(*r);
        EXPECT_EQ(sendAndGet(r).body, c.body);
    }
}

TEST_F(HTFormDataRequestTest, ContentHoldingTheBoundaryGetsAnotherOne) {
    // The file holds a full closing delimiter for the usual boundary. A reader of the body would
    // take it for the end and lose "after".
    std::string file = writeFile("tricky.bin", "before\r\n--" + B + "--\r\nafter");
    auto r = form();
    r->addPostValue("v", "k");
    r->addFile(file, std::nullopt, std::string("application/octet-stream"), "f");
    auto req = sendAndGet(r);
    std::string boundary = r->boundary();
    EXPECT_NE(boundary, B);
    EXPECT_EQ(req.headers.get("Content-Type"), "multipart/form-data; charset=utf-8; boundary=" + boundary);
    // The body splits into exactly its two parts at the new boundary.
    std::string body = req.body;
    size_t parts = 0;
    // Each search starts one byte after the last hit, so no place is counted twice. The closing
    // delimiter matches as well, since its extra dashes follow the boundary.
    for (size_t at = body.find("--" + boundary); at != std::string::npos; at = body.find("--" + boundary, at + 1))
        ++parts;
    EXPECT_EQ(parts, 3u); // opening, separator, closing
    // The clash is settled by changing the boundary; the file's bytes must arrive unchanged.
    EXPECT_NE(body.find("before\r\n--" + B + "--\r\nafter"), std::string::npos);
}

TEST_F(HTFormDataRequestTest, UrlEncodedBodies) {
    // Pairs are joined with "&" in the order of the list. Escaping works on bytes, so the UTF-8
    // character e4 b8 ad becomes %E4%B8%AD. A space becomes %20 and not "+", and "-", "." and "_"
    // stay as they are while "~" becomes %7E.
    struct Case {
        const char* name;
        std::function<void(HTFormDataRequest&)> fill;
        std::string body;
    } cases[] = {
        {"two fields",
         [](HTFormDataRequest& r) {
             r.addPostValue("1", "a");
             r.addPostValue("2", "b");
         },
         "a=1&b=2"},
        {"escaping", [](HTFormDataRequest& r) { r.addPostValue("1/2", "a b"); }, "a%20b=1%2F2"},
        {"always escaped", [](HTFormDataRequest& r) { r.addPostValue("~!*'()&=+$,;:@?#[]<>\"%{}|\\^`", "k-._"); },
         "k-._=%7E%21%2A%27%28%29%26%3D%2B%24%2C%3B%3A%40%3F%23%5B%5D%3C%3E%22%25%7B%7D%7C%5C%5E%60"},
        {"number value", [](HTFormDataRequest& r) { r.addPostValue(pf::num(42), "n"); }, "n=42"},
        {"set replaces and moves to the end",
         [](HTFormDataRequest& r) {
             // setPostValue() leaves no earlier entry for its key: of x=1, y=2, x=3 only y=2
             // stays, and x=4 goes behind it.
             r.addPostValue("1", "x");
             r.addPostValue("2", "y");
             r.addPostValue("3", "x");
             r.setPostValue("4", "x");
         },
         "y=2&x=4"},
        {"utf-8 text", [](HTFormDataRequest& r) { r.addPostValue("\xe4\xb8\xad", "c"); }, "c=%E4%B8%AD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = form();
        c.fill(*r);
        auto req = sendAndGet(r);
        EXPECT_EQ(req.body, c.body);
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.headers.get("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(req.headers.get("Content-Length"), std::to_string(c.body.size()));
    }
}

TEST_F(HTFormDataRequestTest, EmptyFieldListSendsNoBody) {
    auto r = form();
    // Setting a list with nothing in it must not turn the request into a POST, nor give it a
    // Content-Length of zero.
    r->setPostData(std::vector<HTFormDataRequest::FieldEntry>{});
    auto req = sendAndGet(r);
    EXPECT_EQ(req.method, "GET");
    EXPECT_FALSE(req.headers.has("Content-Length"));
    EXPECT_EQ(req.body, "");
}

TEST_F(HTFormDataRequestTest, MissingFileFailsAtOnceAndSendsNothing) {
    // The second path is a directory, which must be refused with the same message as a path where
    // nothing exists.
    for (std::string path : {home.file("missing.mp4"), home.tmp()}) {
        SCOPED_TRACE(path);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = form();
        r->addFile(path, "file");
        // The error is already there when addFile() returns, before the request is started.
        EXPECT_EQ(errorCode(r), HTInternalErrorWhileBuildingRequestType);
        EXPECT_EQ(errorText(r), "No file exists at " + path);
        r->startAsynchronous();
        ASSERT_TRUE(driver.runMainUntil([&] { return r->isFinished(); }, 0));
        // Calls still waiting for the main thread are delivered first, so an extra event would
        // show up in the exact comparison below.
        driver.drainMain();
        EXPECT_EQ(delegate->events, (std::vector<std::string>{"failed"}));
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HTFormDataRequestTest, UploadProgressReachesTheProgressDelegate) {
    std::string big(3 * 1024 * 1024, 'u');
    std::string file = writeFile("big.bin", big);
    auto r = form();
    r->setUploadProgressDelegate(delegate);
    r->addFile(file, "file");
    r->startAsynchronous();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 0));
    ASSERT_TRUE(delegate->finished) << errorText(r);
    // Both sizes cover the whole multipart body, so they are larger than the 3145728 bytes of the
    // file.
    EXPECT_EQ(server.requests()[0].bodySize, r->postLength());
    EXPECT_TRUE(delegate->allOnMain);
    // Whatever was left out as the first send buffer, what was reported adds up to the announced size.
    EXPECT_EQ(delegate->bytesSent, delegate->uploadSize);
    // Without this, the comparison above would also hold as 0 == 0 when no progress was reported.
    EXPECT_GT(delegate->bytesSent, 0);
}

TEST_F(HTFormDataRequestTest, CopiesKeepEntriesFormatAndMethod) {
    auto r = form();
    r->addPostValue("1", "a");
    r->setPostFormat(HTFormDataRequest::HTMultipartFormDataPostFormat);
    r->setRequestMethod("PUT");
    // The cast gives null unless copy() made an object of the derived class, and the ASSERT stops
    // the test before a null pointer is used.
    auto c = std::dynamic_pointer_cast<HTFormDataRequest>(r->copy());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->postData()->size(), 1u);
    EXPECT_EQ(c->postFormat(), HTFormDataRequest::HTMultipartFormDataPostFormat);
    EXPECT_EQ(c->requestMethod(), "PUT");
}

} // namespace
