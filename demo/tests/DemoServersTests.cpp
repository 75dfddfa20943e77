// The demo fixture: every host Info key points at it, a foreign host is named, uploads download again and an
// unrouted request is recorded.
#include <gtest/gtest.h>

#include <string>

#include "demo/servers/DemoServers.h"
#include "demo/tests/LoopbackHttp.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/TempHome.h"

namespace {

using demotest::body;
using demotest::exchange;

// Accepted and refused names share the ZR prefix and the letters QQ, so neither can decide whether
// a key is a host key.
TEST(DemoServers, HostKeysAreTheOnesNamingAHostOrAURL) {
    // Besides Host and URL, names with Port, Domain, Endpoint and Portal must count too.
    for (const char* key : {"ZRServerHost", "ZRServerPort", "ZRCloudUploadURL", "NimbraDomain", "KMAppStoreHost",
                            "ZozirovQQMobileEndpoint", "ZozirovQQWebPortal"}) {
        EXPECT_TRUE(demo::DemoServers::isHostKey(key)) << key;
    }
    for (const char* key : {"TelvanAppKey", "ZRQQAppId", "CFBundleName", "ZRWiFiInterfaceName"}) {
        EXPECT_FALSE(demo::DemoServers::isHostKey(key)) << key;
    }
}

TEST(DemoServers, EveryHostKeyPointsAtTheFixtureAndAForeignOneIsNamed) {
    // Declared before both sets of servers, so it is destroyed after them.
    pf::TempHome home;
    const std::string media = home.file("media");
    ASSERT_TRUE(pf::FileUtil::createDirectories(media + "/v"));
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(media + "/v/a.mp4", "movie bytes"));
    const std::string seed = home.file("seed.json");
    // No request here asks for command 1. Of this rule the test checks only that the seed holding
    // it loads without an error.
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(seed, R"({"rules":[{"command":1,"reply":{"url":"${MEDIA}/v/a.mp4"}}]})"));
    {
        demo::DemoServers servers(seed, media);
        EXPECT_EQ(servers.loadError(), "");
        // The check is static and takes no servers: it sees the keys as the constructor above left
        // them, so it has to come after it.
        EXPECT_EQ(demo::DemoServers::foreignHostKeys(), std::vector<std::string>{});
        auto bundle = pf::Bundle::main();
        EXPECT_EQ(bundle->infoString("ZRServerPort"), std::to_string(servers.appServer.port()));
        EXPECT_EQ(bundle->infoString("ZRCloudUploadURL"), servers.mediaURL() + "/");
        EXPECT_EQ(bundle->infoString("ZRPrivateBucketBaseURL"), servers.mediaURL() + "/");
        // This value carries a scheme, while the one for KMAppStoreHost below is a bare host and
        // port. The ports are asked of the servers, not written as fixed numbers.
        EXPECT_EQ(bundle->infoString("NimbraDomain"), "https://127.0.0.1:" + std::to_string(servers.sdkTLSServer.port()));
        EXPECT_EQ(bundle->infoString("KMAppStoreHost"), "127.0.0.1:" + std::to_string(servers.sdkServer.port()));

        // The seed's media, an upload downloading again, and what nothing answers.
        const int port = servers.mediaServer.port();
        EXPECT_EQ(body(exchange(port, "GET /v/a.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), "movie bytes");
        // The reply is not looked at. The next two checks show that the bytes were kept under the
        // request's path, first in memory terms through uploaded(), then over HTTP.
        exchange(port, "PUT /up/b.mp4 HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
        EXPECT_EQ(servers.uploaded("/up/b.mp4"), "abc");
        EXPECT_EQ(body(exchange(port, "GET /up/b.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")), "abc");
        // A form upload to the cloud store is served under its key, its file's bytes alone; a form without a key is
        // kept as it came.
        const std::string form = "--XB\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\nt\r\n"
                                 "--XB\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nk-ZnJhbWU9MA.jpg\r\n"
                                 "--XB\r\nContent-Disposition: form-data; name=\"file\"; filename=\"c.jpg\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\njpeg\r\nbytes\r\n--XB--\r\n";
        const std::string post = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=XB\r\n"
                                 "Content-Length: " + std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form;
        exchange(port, post.c_str());
        // The form was posted to "/", yet its file is found under "/" and the value of its key
        // part. The file's bytes hold a line break of their own, so the part has to end at the
        // break before --XB and not at the first one: 4 + 2 + 5 = 11 bytes come back.
        EXPECT_EQ(body(exchange(port, "GET /k-ZnJhbWU9MA.jpg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")),
                  "jpeg\r\nbytes");
        const std::string keyless = "--XB\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--XB--\r\n";
        const std::string postKeyless = "POST /up HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                                        "boundary=XB\r\nContent-Length: " + std::to_string(keyless.size()) +
                                        "\r\nConnection: close\r\n\r\n" + keyless;
        exchange(port, postKeyless.c_str());
        // With no key to go by, the request's own path names the upload, and the whole body is
        // kept, boundary lines included.
        EXPECT_EQ(servers.uploaded("/up"), keyless);
        exchange(port, "GET /v/../seed.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        exchange(port, "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // The list is compared whole, so it also shows that each upload and download before these
        // two was routed. The first path is recorded as sent, its ".." unresolved.
        EXPECT_EQ(servers.unrouted(), (std::vector<std::string>{"GET /v/../seed.json", "GET /nothing"}));

        // Set only now, since the check at the start of this block expects no foreign key. The
        // report gives the key and its value, joined by " = ".
        pf::InfoKey foreign("VDSocialMapHost", "maps.example.test:80");
        EXPECT_EQ(demo::DemoServers::foreignHostKeys(),
                  std::vector<std::string>{"VDSocialMapHost = maps.example.test:80"});
    }
    // The block has ended, so the first servers and the foreign key's object are gone before these
    // are built. A missing seed does not stop the constructor: loadError() is where a caller
    // learns of it.
    demo::DemoServers broken(home.file("missing.json"), media);
    EXPECT_NE(broken.loadError(), "");
}

} // namespace
