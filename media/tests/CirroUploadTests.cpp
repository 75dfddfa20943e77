/*
 * Checks an uploader that signs a policy, posts a file as a multipart form and reports progress
 * and one outcome to a delegate. Most tests set the fake storage server's reply, start an upload,
 * run the main loop until the recorder is done and then compare the recorded events or the stored
 * requests. The token and the form bodies are checked by Python's standard library, so the
 * expected values do not come from the code under test. Deadlines are exact because the clock is
 * fake and starts at a known second.
 */
#include "http/HTFormDataRequest.h"
#include "media/tests/TransferTestKit.h"
#include "media/transfer/CirroAuthPolicy.h"
#include "media/transfer/CirroPutExtra.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "media/transfer/CirroUploadDelegate.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"

using namespace transfertest;
using pf::FakeHttpServer;

namespace {

// Unix time of the fake clock's start (2014-01-01 00:00:00 GMT).
constexpr long long kUnixStart = 1388534400;

// Everything an uploader tells its delegate, in order.
struct RecordingUpload : CirroUploadDelegate {
    // All kinds of event share one list, so a test can check their order, such as the final
    // progress right before the success. The numbers are also kept apart for range checks.
    std::vector<std::string> events;
    std::vector<float> progress;
    std::shared_ptr<pf::Error> error;
    // Set by either outcome and never cleared here. Before a second upload a test must clear it or
    // use a new recorder, or its wait ends at once.
    bool done = false;

    void uploadSucceededHash(const std::string& key, const std::string& hash) override {
        events.push_back("success " + key + " " + hash);
        done = true;
    }
    // A missing error or text is written as a dash, so a failure without user info reads like
    // "failure k CirroErrorDomain 403 -".
    void uploadFailedError(const std::string& key, const std::shared_ptr<pf::Error>& e) override {
        error = e;
        auto text = e ? pf::as<pf::String>(e->userInfo()->objectForKey("error")) : nullptr;
        events.push_back("failure " + key + " " + (e ? e->domain() + " " + std::to_string(e->code()) : "-") + " " +
                         (text ? text->utf8() : "-"));
        done = true;
    }
    void uploadProgressUpdatedPercent(const std::string&, float percent) override {
        progress.push_back(percent);
        // The conversion writes six decimals, so a full upload is recorded as "progress 1.000000".
        events.push_back("progress " + std::to_string(percent));
    }
};

class CirroTest : public TransferTest {
protected:
    std::shared_ptr<RecordingUpload> recorder = std::make_shared<RecordingUpload>();

    // Hands over the recorder held at this moment, so a test that replaces the recorder must do so
    // before calling this.
    std::shared_ptr<CirroSimpleUploader> uploader() {
        auto u = CirroSimpleUploader::initForPublic();
        u->setDelegate(recorder);
        return u;
    }
    // The parts of each request's body as python3's email package reads them: name, file name, the content type
    // of a file part, and the text. One array per request.
    pf::Id partsOfRequests() {
        // Rebuilds each stored request as a mail message in a file of its own, request0.eml,
        // request1.eml and so on. The files are passed in the order of the requests, and the
        // result keeps that order.
        std::vector<std::string> files;
        for (const auto& request : storage.requests()) {
            const std::string raw = home.tmp() + "/request" + std::to_string(files.size()) + ".eml";
            // The multipart boundary is named only in the Content-Type header, so that header and
            // a blank line go before the body. Without them the parser could not split the parts.
            EXPECT_TRUE(pf::FileUtil::writeFileAtomically(raw, "Content-Type: " + request.headers.get("Content-Type") +
                                                                   "\r\n\r\n" + request.body));
            files.push_back(raw);
        }
        // Latin-1 maps each byte to one character, so no file content can make the decoding fail.
        // The type is reported only for parts with a file name, because the package would
        // otherwise give a plain field its default type.
        const std::string out = python3(home.tmp(), R"(import sys, json, email, email.policy
requests = []
for path in sys.argv[1:]:
    message = email.message_from_bytes(open(path, "rb").read(), policy=email.policy.HTTP)
    parts = []
    for part in message.iter_parts():
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        kind = part.get_content_type() if filename is not None else None
        parts.append([name, filename, kind, part.get_payload(decode=True).decode("latin-1")])
    requests.append(parts)
print(json.dumps(requests))
)",
                                        files);
        auto parsed = pf::PlatformJson::JSONObjectWithData(out);
        EXPECT_TRUE(parsed) << out;
        return parsed;
    }
};

// The two nulls match the missing file name and type that the Python script reports for a plain
// field.
pf::Id field(const std::string& name, const std::string& value) {
    return pf::arr({pf::str(name), pf::null(), pf::null(), pf::str(value)});
}
pf::Id filePart(const std::string& fileName, const std::string& type, const std::string& body) {
    return pf::arr({pf::str("file"), pf::str(fileName), pf::str(type), pf::str(body)});
}

TEST_F(CirroTest, PolicyTextsAtAFixedTime) {
    struct Case {
        const char* name;
        std::function<void(CirroAuthPolicy&)> set;
        std::string expected;
    };
    const std::string d = std::to_string(kUnixStart);
    // The texts are compared whole, so the order of members, the escaped slashes and the absence
    // of unset members all count. With the clock at 1388534400, the default lifetime of 3600 gives
    // the deadline 1388538000, and an expiry of 60 gives 1388534460.
    const Case cases[] = {
        {"scope and the default lifetime", [](CirroAuthPolicy& p) { p.setScope("zirranpublic"); },
         R"({"scope":"zirranpublic","deadline":)" + std::to_string(kUnixStart + 3600) + "}"},
        {"an expiry below 0 is the default",
         [](CirroAuthPolicy& p) {
             p.setScope("zirranprivate");
             p.setExpires(-5);
         },
         R"({"scope":"zirranprivate","deadline":)" + std::to_string(kUnixStart + 3600) + "}"},
        {"an expiry of 60", [](CirroAuthPolicy& p) { p.setExpires(60); },
         R"({"deadline":)" + std::to_string(kUnixStart + 60) + "}"},
        {"every member, scope first and escape last",
         [](CirroAuthPolicy& p) {
             // Set in the reverse of the expected order, which shows that the order in the text
             // does not follow the calls.
             p.setEscape(1);
             p.setCustomer("c1");
             p.setCallbackBodyType("application/json");
             p.setCallbackUrl("http://cb.example/done");
             p.setScope("zirranpublic");
         },
         R"({"scope":"zirranpublic","callbackUrl":"http:\/\/cb.example\/done","callbackBodyType":)"
         R"("application\/json","customer":"c1","deadline":)" +
             std::to_string(kUnixStart + 3600) + R"(,"escape":1})"},
    };
    for (const auto& c : cases) {
        // A new policy for each case, so no member set by one case shows up in the next.
        CirroAuthPolicy policy;
        c.set(policy);
        EXPECT_EQ(policy.marshal().value_or("absent"), c.expected) << c.name;
    }
    // Whole seconds: a fraction of a second later still gives the same deadline.
    driver.clock().advance(0.75);
    CirroAuthPolicy policy;
    policy.setExpires(60);
    EXPECT_EQ(policy.marshal(), R"({"deadline":)" + std::to_string(kUnixStart + 60) + "}");
}

TEST_F(CirroTest, TheTokenIsWhatPythonSignsFromThePolicyAndTheKeys) {
    // This is the policy that initForPublic signs: the public scope and the default lifetime. The
    // text matches only while the fake clock still stands at its start, because the deadline is
    // part of what is signed.
    const std::string policy = R"({"scope":"zirranpublic","deadline":)" + std::to_string(kUnixStart + 3600) + "}";
    // The signature covers the encoded policy, not the raw JSON, and the token joins access key,
    // signature and encoded policy with colons. A SHA-1 digest has 20 bytes, which base64 writes
    // as 28 characters including one padding sign.
    const std::string expected = python3(home.tmp(), R"(import sys, hmac, hashlib, base64
access, secret, policy = sys.argv[1], sys.argv[2], sys.argv[3]
encoded = base64.urlsafe_b64encode(policy.encode("utf-8"))
digest = hmac.new(secret.encode("utf-8"), encoded, hashlib.sha1).digest()
print(access + ":" + base64.urlsafe_b64encode(digest).decode() + ":" + encoded.decode())
)",
                                         {CirroSimpleUploader::kAccessKey, CirroSimpleUploader::kSecretKey, policy});
    EXPECT_EQ(CirroSimpleUploader::initForPublic()->token(), expected);
    // The same token built by hand from a policy, so both ways of making it are held to Python's
    // result.
    CirroAuthPolicy p;
    p.setScope("zirranpublic");
    EXPECT_EQ(p.makeToken(CirroSimpleUploader::kAccessKey, CirroSimpleUploader::kSecretKey), expected);
    // The signature part is 28 characters with its padding.
    EXPECT_EQ(expected.find(':', 41) - 41, 28u);
}

TEST_F(CirroTest, FormsAsPythonsEmailPackageReadsThem) {
    // The reply is the same for all cases because only the requests matter here. They pile up in
    // the storage server and are parsed once at the end, so the cases must each send exactly one.
    storage.setDefaultHandler([](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "{}"); });
    const std::string movie = writeFile("movie.mp4", "MOVIE-BYTES");
    const std::string snap = writeFile("snap.jpg", "JPEG-BYTES");
    const std::string token = CirroSimpleUploader::initForPublic()->token();
    auto withExtras = [](std::uint32_t check, std::uint32_t crc, std::optional<std::string> mime,
                         std::shared_ptr<pf::Dictionary> params) {
        auto extra = std::make_shared<CirroPutExtra>();
        extra->setCheckCrc(check);
        extra->setCrc32(crc);
        extra->setMimeType(std::move(mime));
        extra->setParams(std::move(params));
        return extra;
    };
    struct Case {
        const char* name;
        std::string path;
        std::string key;
        std::shared_ptr<CirroPutExtra> extra;
        pf::Id expected;
    };
    // Without a given type, the file part carries the last path component and a type that fits the
    // extension. With one, it carries the whole path and that type. A key of "?" drops the key
    // field, while an empty key is still sent. The checksum 0x80000000 must read 2147483648;
    // treated as signed it would be negative.
    const Case cases[] = {
        {"no extras: token, key and the file", movie, "Kq7.mp4", nullptr,
         pf::arr({field("token", token), field("key", "Kq7.mp4"), filePart("movie.mp4", "video/mp4", "MOVIE-BYTES")})},
        {"the key ? is left out", snap, "?", nullptr,
         pf::arr({field("token", token), filePart("snap.jpg", "image/jpeg", "JPEG-BYTES")})},
        {"the empty key is sent", snap, "", nullptr,
         pf::arr({field("token", token), field("key", ""), filePart("snap.jpg", "image/jpeg", "JPEG-BYTES")})},
        {"crc32 from 2^31 unsigned, params in order, the type and the whole path", movie, "k2",
         withExtras(1, 0x80000000u, "application/x-clip",
                    pf::dict({{"x:user", pf::str("7")}, {"x:size", pf::num(12)}})),
         pf::arr({field("token", token), field("key", "k2"), field("crc32", "2147483648"), field("x:user", "7"),
                  field("x:size", "12"), filePart(movie, "application/x-clip", "MOVIE-BYTES")})},
        {"the largest crc", movie, "k3", withExtras(1, 0xFFFFFFFFu, std::nullopt, nullptr),
         pf::arr({field("token", token), field("key", "k3"), field("crc32", "4294967295"),
                  filePart("movie.mp4", "video/mp4", "MOVIE-BYTES")})},
        {"crc32 only when checkCrc is 1", movie, "k4", withExtras(2, 99, std::nullopt, pf::dict({})),
         pf::arr({field("token", token), field("key", "k4"), filePart("movie.mp4", "video/mp4", "MOVIE-BYTES")})},
    };
    for (const auto& c : cases) {
        // The recorder is shared by all cases. With the flag left from the case before, the wait
        // below would end before this request was sent.
        recorder->done = false;
        auto u = uploader();
        u->uploadFile(c.path, c.key, c.extra);
        ASSERT_TRUE(runUntil([&] { return recorder->done; })) << c.name;
        EXPECT_EQ(storage.requests().back().headers.get("User-Agent"), "cirro-ios-sdk") << c.name;
        EXPECT_EQ(storage.requests().back().method, "POST") << c.name;
    }
    auto requests = pf::as<pf::Array>(partsOfRequests());
    ASSERT_TRUE(requests);
    // Guards the pairing below, where request i is compared with case i.
    ASSERT_EQ(requests->count(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto parts = requests->objectAtIndex(i);
        EXPECT_TRUE(pf::isEqual(parts, cases[i].expected)) << cases[i].name << ": " << parts->description();
    }
}

TEST_F(CirroTest, OutcomesOfAnUpload) {
    struct Case {
        const char* name;
        FakeHttpServer::Response response;
        std::string contents;
        std::string outcome; // the last event
        bool finalProgress;  // a success: 1.0 right before it
    };
    // The WWW-Authenticate header is what makes the client treat the 401 as a challenge and report
    // its own error, code 3, instead of a plain failed status.
    auto challenge = [](const std::string& body) {
        FakeHttpServer::Response r = FakeHttpServer::Response::text(401, body);
        r.headers.set("WWW-Authenticate", "Basic realm=\"bucket\"");
        return r;
    };
    const std::string big(20000, 'v');
    const Case cases[] = {
        {"200 with JSON", FakeHttpServer::Response::text(200, R"({"hash":"Fq1"})"), big, R"(success k {"hash":"Fq1"})",
         true},
        {"200 with an empty body is a success too", FakeHttpServer::Response::text(200, ""), big, "success k ", true},
        {"a zero-length file", FakeHttpServer::Response::text(200, "ok"), "", "success k ok", true},
        {"500 with an error text", FakeHttpServer::Response::text(500, R"({"error":"bad token"})"), big,
         "failure k CirroErrorDomain 500 bad token", false},
        {"403 that is not JSON", FakeHttpServer::Response::text(403, "<html>no</html>"), big,
         "failure k CirroErrorDomain 403 -", false},
        {"a challenge the client cannot answer: its authentication error (the client drops the body)",
         challenge(R"({"error":"token gone"})"), big, "failure k CirroErrorDomain 3 Authentication needed", false},
    };
    for (const auto& c : cases) {
        storage.setDefaultHandler([r = c.response](const FakeHttpServer::Request&) { return r; });
        // Replaced before the uploader is made, so each case sees only its own events.
        recorder = std::make_shared<RecordingUpload>();
        auto u = uploader();
        u->uploadFile(writeFile("f.bin", c.contents), "k", nullptr);
        ASSERT_TRUE(runUntil([&] { return recorder->done; })) << c.name;
        // Gives late callbacks time to arrive. One that came after the outcome would become the
        // last event and fail the comparison below.
        settle();
        ASSERT_FALSE(recorder->events.empty());
        EXPECT_EQ(recorder->events.back(), c.outcome) << c.name;
        // The size is tested first because subtracting 2 from a size of 1 would wrap around. Only
        // a success promises this final 1.0; a failure may have sent its whole body too, so
        // nothing is asserted for it.
        const bool sawFinal = recorder->events.size() >= 2 &&
                              recorder->events[recorder->events.size() - 2] == "progress " + std::to_string(1.0f);
        if (c.finalProgress) {
            EXPECT_TRUE(sawFinal) << c.name;
        }
        for (float p : recorder->progress)
            EXPECT_TRUE(p >= 0 && p <= 1.0f) << c.name << ": " << p;
        // An empty file has no size to take a share of, so the only progress is a single 1.0.
        if (c.contents.empty()) {
            EXPECT_EQ(recorder->progress, std::vector<float>{1.0f}) << c.name;
        }
    }
}

// The failure rule on its own, also where the HTTP client never gets there (it drops a partial body when the
// transport fails): the service's "error" text wins over a transport error, which wins over nothing.
TEST_F(CirroTest, TheFailureErrorPrefersTheServicesTextThenTheTransport) {
    // Stands in for what the HTTP client reports, so the rule can be tested without a connection.
    auto transport = pf::Error::createWithDescription("HTRequestErrorDomain", 1, "A connection failure occurred");
    struct Case {
        int status;
        std::optional<std::string> text;
        std::shared_ptr<pf::Error> transport;
        long code;
        const char* error; // nullptr: no user info
    };
    // The winner also decides the code. A service text keeps the HTTP status, so 500 stays 500
    // even with a transport error present. When the transport wins, its own code 1 replaces the
    // 500. With neither, the status is kept and the user info is empty. A body that is not JSON,
    // or is a JSON array, counts as having no text, while a numeric "error" is used as the text
    // 404.
    const Case cases[] = {
        {500, R"({"error":"bad token"})", nullptr, 500, "bad token"},
        {500, R"({"error":"bad token"})", transport, 500, "bad token"},
        {500, R"({"other":1})", transport, 1, "A connection failure occurred"},
        {0, std::nullopt, transport, 1, "A connection failure occurred"},
        {404, "not json", nullptr, 404, nullptr},
        {0, std::nullopt, nullptr, 0, nullptr},
        {502, "[1,2]", nullptr, 502, nullptr},
        {500, R"({"error":404})", nullptr, 500, "404"},
    };
    for (const auto& c : cases) {
        auto e = CirroSimpleUploader::failureError(c.status, c.text, c.transport);
        EXPECT_EQ(e->domain(), "CirroErrorDomain");
        EXPECT_EQ(e->code(), c.code) << c.status;
        auto text = e->userInfo()->objectForKey("error");
        if (c.error) {
            // Compared by description because the service's value may be a number and not a
            // string.
            EXPECT_EQ(text ? text->description() : "-", c.error) << c.status;
        } else {
            EXPECT_EQ(e->userInfo()->count(), 0u) << c.status;
        }
    }
}

TEST_F(CirroTest, ProgressOfASmallFileStopsAtOne) {
    // The form fields alone are several times the file: the raw share would pass 1.
    storage.setDefaultHandler([](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "{}"); });
    auto u = uploader();
    u->uploadFile(writeFile("tiny.txt", "0123456789"), "k", nullptr);
    ASSERT_TRUE(runUntil([&] { return recorder->done; }));
    ASSERT_FALSE(recorder->progress.empty());
    // Exactly 1: the progress reaches the end but is held there.
    EXPECT_EQ(*std::max_element(recorder->progress.begin(), recorder->progress.end()), 1.0f);
    // More than 100 bytes went out for a file of 10, so the unlimited share would have passed 10.
    // This shows that the limit was really put to work.
    EXPECT_GT(u->request()->totalBytesSent(), 10u * 10);
}

TEST_F(CirroTest, AResetMidBodyReportsTheTransportError) {
    storage.setDefaultHandler([](const FakeHttpServer::Request&) {
        FakeHttpServer::Response r;
        r.action = FakeHttpServer::Action::RawThenReset;
        // The status line and headers are complete and promise 500 bytes, but only the 7 of
        // "partial" follow. The upload must fail although the client has already seen a 200.
        r.raw = "HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\npartial";
        return r;
    });
    auto u = uploader();
    u->uploadFile(writeFile("f.bin", "data"), "k", nullptr);
    ASSERT_TRUE(runUntil([&] { return recorder->done; }));
    auto transport = u->request()->error();
    ASSERT_TRUE(transport);
    ASSERT_TRUE(recorder->error);
    // The transport error is rewrapped: the domain becomes the uploader's own, while the code and
    // the description are carried over.
    EXPECT_EQ(recorder->error->domain(), "CirroErrorDomain");
    EXPECT_EQ(recorder->error->code(), HTConnectionFailureErrorType);
    EXPECT_EQ(pf::as<pf::String>(recorder->error->userInfo()->objectForKey("error"))->utf8(),
              transport->localizedDescription());
}

TEST_F(CirroTest, AMissingFileFailsInsideTheCallWithoutARequest) {
    auto u = uploader();
    u->uploadFile(home.tmp() + "/gone.mp4", "k", nullptr);
    // No loop has run since the call, so the delegate must have been told from inside it. A caller
    // has to be ready for the failure before uploadFile returns.
    ASSERT_TRUE(recorder->done) << "told before the call returns";
    ASSERT_TRUE(recorder->error);
    // Unlike the server and transport failures, the file error is passed on in its own domain, not
    // as a CirroErrorDomain error.
    EXPECT_EQ(recorder->error->domain(), pf::kCocoaErrorDomain);
    EXPECT_EQ(recorder->error->code(), 260);
    EXPECT_EQ(recorder->events, std::vector<std::string>{"failure k NSCocoaErrorDomain 260 -"});
    EXPECT_FALSE(u->request());
    // A request started late would show up only after some time, so the count is read after
    // settling.
    settle();
    EXPECT_EQ(storage.requestCount(), 0u);
}

TEST_F(CirroTest, CancelAndANewUploadSilenceTheOldOne) {
    // Atomic because the server runs its handler away from the test's thread.
    std::atomic<int> seen{0};
    storage.setDefaultHandler([&seen](const FakeHttpServer::Request&) {
        // The first request of each round hangs; the next is answered.
        FakeHttpServer::Response r = FakeHttpServer::Response::text(200, "second");
        // Counts 0 and 2 hang, which are the uploads "old" and "cancelled"; count 1 answers "new".
        if (seen++ % 2 == 0) r.action = FakeHttpServer::Action::Stall;
        return r;
    });
    const std::string file = writeFile("f.bin", std::string(5000, 'x'));

    auto u = uploader();
    u->uploadFile(file, "old", nullptr);
    // The first request must have reached the server before the second upload starts. Otherwise
    // the hanging reply could go to the wrong one.
    ASSERT_TRUE(runUntil([&] { return storage.requestCount() == 1; }));
    // Starting again on the same uploader drops the upload in progress without any outcome for it.
    u->uploadFile(file, "new", nullptr);
    ASSERT_TRUE(runUntil([&] { return recorder->done; }));
    settle();
    for (const auto& e : recorder->events)
        EXPECT_EQ(e.find("old"), std::string::npos) << e;
    EXPECT_EQ(recorder->events.back(), "success new second");

    recorder->events.clear();
    u->uploadFile(file, "cancelled", nullptr);
    // Waits on the server's count and not on the recorder, whose flag is still set from the second
    // upload.
    ASSERT_TRUE(runUntil([&] { return storage.requestCount() == 3; }));
    u->cancel();
    EXPECT_FALSE(u->request());
    settle();
    // A cancel reports neither success nor failure, so a caller waiting for an outcome gets none.
    for (const auto& e : recorder->events)
        EXPECT_EQ(e.rfind("progress", 0), 0u) << "only progress before the cancel: " << e;
    u->cancel(); // nothing to cancel: nothing happens
}

} // namespace
