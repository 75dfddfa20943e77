/*
 * Checks how a request answers authentication challenges, across three places they come from and
 * three schemes. The fixture holds a plain server, a TLS server and a proxy; require() sets the
 * challenge on whichever of them asks in a mode, request() builds a request for that mode, and
 * own() fills in its credentials. Session entries, saved credentials and open connections outlive
 * a single request, so the loops clear those that could answer in place of the source under test.
 * The outcome is read from the delegate, the stores and the log of requests the challenging server
 * received.
 */
#include "HTTestSupport.h"

#include "http/HTAuthenticationDialog.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/String.h"
#include "platform/net/CredentialStorage.h"
#include "platform/net/HTTPAuthentication.h"

using pf::FakeHttpServer;

namespace {

// Where the challenge comes from: the server (401), a proxy for a plain request (407), a proxy for CONNECT (407).
enum class Mode { Server, Proxy, Connect };

const char* modeName(Mode m) {
    return m == Mode::Server ? "401" : m == Mode::Proxy ? "407" : "407 on CONNECT";
}

// Answers credential questions by filling in fields, or by giving up.
class AnsweringDelegate : public RecordingDelegate {
public:
    std::string user, password, domain;
    bool giveUp = false;
    bool cancelRequest = false;
    int asked = 0;
    // The size of the matching session store at the moment of each question, which tells whether
    // refused credentials had already been dropped by then.
    std::vector<size_t> storeSizesWhenAsked;
    bool respondsToAuthenticationNeeded() const override { return true; }
    bool respondsToProxyAuthenticationNeeded() const override { return true; }
    void authenticationNeededForRequest(HTRequest& r) override { answer(r, false); }
    void proxyAuthenticationNeededForRequest(HTRequest& r) override { answer(r, true); }
    // Shared by both kinds of question. The two ways of ending come first and return without a
    // retry, and cancelRequest wins if both are set; otherwise the fields are filled in before the
    // retry that uses them.
    void answer(HTRequest& r, bool proxy) {
        note(proxy ? "proxyAuthenticationNeeded" : "authenticationNeeded");
        ++asked;
        storeSizesWhenAsked.push_back(proxy ? HTRequest::sessionProxyCredentialsStore().size()
                                            : HTRequest::sessionCredentialsStore().size());
        if (cancelRequest) {
            // Ends the whole request, which then fails as cancelled; cancelAuthentication below
            // declines the question, and the request fails with an authentication error.
            r.cancel();
            return;
        }
        if (giveUp) {
            r.cancelAuthentication();
            return;
        }
        if (proxy) {
            r.setProxyUsername(user);
            r.setProxyPassword(password);
            r.setProxyDomain(domain);
        } else {
            r.setUsername(user);
            r.setPassword(password);
            r.setDomain(domain);
        }
        r.retryUsingSuppliedCredentials();
    }
};

} // namespace

// The stores belong to HTRequest as a whole and not to a request, so they are emptied on both
// sides of each test.
class HTAuthenticationTest : public HTTestBase {
protected:
    void SetUp() override {
        HTTestBase::SetUp();
        clearStores();
        origin.route("/secret", FakeHttpServer::Response::text(200, "secret"));
        secure = std::make_unique<FakeHttpServer>(FakeHttpServer::selfSignedTLS());
        secure->route("/secret", FakeHttpServer::Response::text(200, "secret"));
        FakeHttpServer::Options p;
        p.proxy = true;
        proxy = std::make_unique<FakeHttpServer>(p);
        // The proxy answers a plain request for this path itself, with the same text as the real
        // servers, so a test expects "secret" in every mode.
        proxy->route("/secret", FakeHttpServer::Response::text(200, "secret"));
    }
    void TearDown() override {
        HTTestBase::TearDown();
        clearStores();
    }
    static void clearStores() {
        HTRequest::clearSession();
        // Proxy credentials sit in a store of their own and are taken out entry by entry.
        for (auto& e : HTRequest::sessionProxyCredentialsStore())
            HTRequest::removeProxyAuthenticationCredentialsFromSessionStore(e->credentials);
    }

    // The server that challenges in a mode: the origin itself, or the proxy.
    FakeHttpServer& challenger(Mode m) { return m == Mode::Server ? origin : *proxy; }
    // The last two parameters cover a changed password and the NTLM variant that challenges again.
    // Calling it again for the same mode sets the new demand for the same path.
    void require(Mode m, const std::string& scheme, const std::string& password = "secret", bool rechallenge = false) {
        auto c = FakeHttpServer::Challenge::make(scheme, "vault", "ann", password, "CORP", m != Mode::Server);
        c.ntlmRechallenge = rechallenge;
        // A CONNECT names a host and port instead of a path, so "/secret" wouldn't match it and
        // the wildcard is used.
        challenger(m).requireAuthentication(m == Mode::Connect ? "*" : "/secret", c);
    }
    // Without a delegate of its own the request reports to the fixture's. Credentials are held
    // back until a challenge and the proxy dialog is off, so a test that wants either has to
    // switch it on afterwards.
    std::shared_ptr<HTRequest> request(Mode m, std::shared_ptr<RecordingDelegate> d = nullptr,
                                       const std::string& userInfo = "") {
        std::string u = m == Mode::Connect ? secure->url("/secret") : origin.url("/secret");
        if (!userInfo.empty()) u.insert(u.find("//") + 2, userInfo + "@");
        auto r = HTRequest::requestWithURL(pf::URL::create(u));
        r->setDelegate(d ? d : delegate);
        r->setShouldPresentCredentialsBeforeChallenge(false);
        r->setShouldPresentProxyAuthenticationDialog(false);
        r->setValidatesSecureCertificate(false);
        if (m == Mode::Server) return r;
        r->setProxyHost("127.0.0.1");
        r->setProxyPort(proxy->port());
        return r;
    }
    // Sets the credentials a mode asks for on the request's own fields.
    static void own(const std::shared_ptr<HTRequest>& r, Mode m, const std::string& password = "secret") {
        if (m == Mode::Server) {
            r->setUsername("ann");
            r->setPassword(password);
            r->setDomain("CORP");
        } else {
            r->setProxyUsername("ann");
            r->setProxyPassword(password);
            r->setProxyDomain("CORP");
        }
    }
    bool runWith(const std::shared_ptr<HTRequest>& r, const std::shared_ptr<RecordingDelegate>& d) { return run(r, d); }

    FakeHttpServer origin;
    // Held by pointer so that a test can put a fresh proxy in place, as the one about closing
    // connections does for each of its forms.
    std::unique_ptr<FakeHttpServer> secure, proxy;
};

struct Case {
    Mode mode;
    const char* scheme;
};

// Every mode with every scheme, nine in all; the tests that can't use NTLM leave it out in their
// loops.
const Case kCases[] = {{Mode::Server, "Basic"},  {Mode::Server, "Digest"},  {Mode::Server, "NTLM"},
                       {Mode::Proxy, "Basic"},   {Mode::Proxy, "Digest"},   {Mode::Proxy, "NTLM"},
                       {Mode::Connect, "Basic"}, {Mode::Connect, "Digest"}, {Mode::Connect, "NTLM"}};

TEST_F(HTAuthenticationTest, OwnFieldsAnswerTheChallengeAndASecondRequestReusesTheSessionEntry) {
    for (auto& c : kCases) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + " " + c.scheme);
        clearStores();
        HTRequest::resetPersistentConnectionsForTesting();
        require(c.mode, c.scheme);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(c.mode);
        own(r, c.mode);
        ASSERT_TRUE(run(r));
        ASSERT_TRUE(delegate->finished) << errorText(r);
        EXPECT_EQ(r->responseString(), "secret");
        // The request keeps what it learned from a server and from a proxy in separate fields, so
        // the mode decides which to read.
        EXPECT_EQ(c.mode == Mode::Server ? r->authenticationScheme() : r->proxyAuthenticationScheme(), c.scheme);
        EXPECT_EQ(c.mode == Mode::Server ? r->authenticationRealm() : r->proxyAuthenticationRealm(),
                  std::string(c.scheme) == "NTLM" ? "" : "vault");
        EXPECT_EQ(
            (c.mode == Mode::Server ? HTRequest::sessionCredentialsStore() : HTRequest::sessionProxyCredentialsStore())
                .size(),
            1u);

        // A second request with no credentials of its own is answered from the session entry, unasked (on a
        // connection of its own: a tunnel already open asks nothing).
        HTRequest::resetPersistentConnectionsForTesting();
        // The log runs on over the cases that share a challenger, so the count is taken first; the
        // check below then proves that the second request reached it.
        size_t before = challenger(c.mode).requestCount();
        auto second = std::make_shared<AnsweringDelegate>();
        auto r2 = request(c.mode, second);
        // Lets the stored session entry be used from the start; request() had switched that off.
        r2->setShouldPresentCredentialsBeforeChallenge(true);
        ASSERT_TRUE(run(r2, second));
        EXPECT_TRUE(second->finished) << errorText(r2);
        // This delegate has no user or password to give, so the request can't have succeeded
        // through it, and a count of zero shows that it wasn't even asked.
        EXPECT_EQ(second->asked, 0);
        auto log = challenger(c.mode).requests();
        ASSERT_GT(log.size(), before);
        // In tunnel mode the request inside the tunnel goes to the TLS server, so the proxy's last
        // entry is the CONNECT itself.
        EXPECT_EQ(log.back().method, c.mode == Mode::Connect ? "CONNECT" : "GET");
        EXPECT_TRUE(log.back().headers.has(c.mode == Mode::Server ? "Authorization" : "Proxy-Authorization"));
    }
}

// Tries each source of credentials alone or against a lower one. Where two compete, the lower one
// holds the password "wrong", so success proves that the higher one was used: the URL beats the
// request's own fields, and those beat the keychain.
TEST_F(HTAuthenticationTest, CredentialSourcesInTheirOrder) {
    // Entries are filed under host, port and realm, and for a server under the protocol too, so
    // each of these has to match the challenge for the entry to be found.
    auto saveKeychain = [&](Mode m, const std::string& password) {
        if (m == Mode::Server)
            HTRequest::saveCredentials("ann", password, "127.0.0.1", origin.port(), "http", "vault");
        else
            HTRequest::saveCredentialsForProxy("ann", password, "127.0.0.1", proxy->port(), "vault");
    };
    for (auto& c : kCases) {
        bool ntlm = std::string(c.scheme) == "NTLM";
        for (const char* source : {"url", "main request", "own fields", "keychain", "delegate", "block"}) {
            std::string src = source;
            if (c.mode != Mode::Server && src == "url") continue; // a URL's user is never the proxy's
            if (ntlm && src == "keychain") continue; // NTLM has no realm: the keychain entries here name one
            SCOPED_TRACE(std::string(modeName(c.mode)) + " " + c.scheme + " from " + src);
            clearStores();
            HTRequest::resetPersistentConnectionsForTesting(); // a tunnel already open asks nothing
            // The saved credentials live in a file that clearStores() doesn't touch; an entry left
            // by an earlier pass could otherwise answer this one.
            pf::FileUtil::remove(pf::CredentialStorage::storagePath());
            require(c.mode, c.scheme);
            // It knows the right answer in every pass. A source that fails to supply credentials
            // would therefore still end in success, and the count of questions at the end of the
            // loop is what gives it away.
            auto d = std::make_shared<AnsweringDelegate>();
            d->user = "ann";
            d->password = "secret";
            d->domain = "CORP";
            std::shared_ptr<HTRequest> r = request(c.mode, d, src == "url" ? "ann:secret" : "");
            std::shared_ptr<HTRequest> mainRequest;
            if (src == "url") own(r, c.mode, "wrong"); // the URL comes first
            if (src == "main request") {
                mainRequest = request(c.mode, d);
                own(mainRequest, c.mode);
                // The credentials were set on the main request alone, and the HEAD request made
                // from it has to get by with them. The switch and the delegate are set on the new
                // request itself.
                r = mainRequest->HEADRequest();
                r->setShouldPresentCredentialsBeforeChallenge(false);
                r->setDelegate(d);
            }
            if (src == "own fields") {
                own(r, c.mode);
                r->setUseKeychainPersistence(true);
                saveKeychain(c.mode, "wrong"); // the keychain comes after the request's own fields
            }
            if (src == "keychain") {
                saveKeychain(c.mode, "secret");
                // A proxy's keychain entry is found whatever useKeychainPersistence says; a server's is not.
                r->setUseKeychainPersistence(c.mode == Mode::Server);
            }
            if (src == "block") {
                d = std::make_shared<AnsweringDelegate>();
                // With no delegate, the question can reach nobody but the block.
                r->setDelegate(nullptr);
                // The block is held by the request, so a shared pointer inside it would keep the
                // request alive for good. The plain pointer is valid because r outlives the run.
                auto raw = r.get();
                bool proxied = c.mode != Mode::Server;
                auto answer = [raw, proxied] {
                    if (proxied) {
                        raw->setProxyUsername("ann");
                        raw->setProxyPassword("secret");
                        raw->setProxyDomain("CORP");
                    } else {
                        raw->setUsername("ann");
                        raw->setPassword("secret");
                        raw->setDomain("CORP");
                    }
                    raw->retryUsingSuppliedCredentials();
                };
                if (proxied)
                    r->setProxyAuthenticationNeededBlock(answer);
                else
                    r->setAuthenticationNeededBlock(answer);
                // run() waits on a delegate and there is none here, so the completion and failure
                // blocks report the end through this flag.
                bool done = false;
                r->setCompletionBlock([&] { done = true; });
                r->setFailedBlock([&] { done = true; });
                r->startAsynchronous();
                ASSERT_TRUE(driver.runMainUntil([&] { return done; }, 0));
                EXPECT_FALSE(r->error()) << errorText(r);
                continue;
            }
            if (src == "main request") {
                r->startAsynchronous();
                ASSERT_TRUE(driver.runMainUntil([&] { return r->isFinished(); }, 0));
                EXPECT_FALSE(r->error()) << errorText(r);
                // A HEAD response carries no body to compare, so the status stands for success.
                EXPECT_EQ(r->responseStatusCode(), 200);
                continue;
            }
            ASSERT_TRUE(run(r, d));
            EXPECT_TRUE(d->finished) << errorText(r);
            // One question when the delegate is the source under test, none when another source
            // should have answered before it.
            EXPECT_EQ(d->asked, src == "delegate" ? 1 : 0);
        }
    }
}

TEST_F(HTAuthenticationTest, ServerKeychainIsNotConsultedWithoutKeychainPersistence) {
    require(Mode::Server, "Basic");
    HTRequest::saveCredentials("ann", "secret", "127.0.0.1", origin.port(), "http", "vault");
    // The right password is saved, but keychain persistence isn't switched on for this request, so
    // it fails as if nothing were known.
    auto r = request(Mode::Server);
    ASSERT_TRUE(run(r));
    ASSERT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(r), HTAuthenticationErrorType);
    EXPECT_EQ(errorText(r), "Authentication needed");
    // The storage file holds passwords, so it has to be readable and writable by its owner alone.
    EXPECT_EQ(pf::FileUtil::permissions(pf::CredentialStorage::storagePath()), 0600u);
}

TEST_F(HTAuthenticationTest, RejectedCredentialsLeaveTheStoreBeforeTheDelegateIsAsked) {
    for (auto& c : kCases) {
        // NTLM's retry count is never reset in a request's life: after a refusal, its limit ends the request.
        if (std::string(c.scheme) == "NTLM") continue;
        SCOPED_TRACE(std::string(modeName(c.mode)) + " " + c.scheme);
        clearStores();
        HTRequest::resetPersistentConnectionsForTesting();
        require(c.mode, c.scheme);
        delegate = std::make_shared<RecordingDelegate>();
        auto first = request(c.mode);
        own(first, c.mode);
        // Succeeds with "secret" and so leaves the session entry that the second request will try.
        ASSERT_TRUE(run(first));
        ASSERT_TRUE(delegate->finished) << errorText(first);
        // The password changes: the remembered credentials are refused.
        require(c.mode, c.scheme, "changed");
        HTRequest::resetPersistentConnectionsForTesting(); // a tunnel already open asks nothing
        auto d = std::make_shared<AnsweringDelegate>();
        d->user = "ann";
        d->password = "changed";
        d->domain = "CORP";
        auto second = request(c.mode, d);
        // Makes the second request begin with the remembered password. The path is then: "secret"
        // is refused, its entry is removed, the delegate is asked once, and "changed" is accepted.
        second->setShouldPresentCredentialsBeforeChallenge(true);
        ASSERT_TRUE(run(second, d));
        EXPECT_TRUE(d->finished) << errorText(second);
        ASSERT_EQ(d->asked, 1);
        // The store is already empty at the moment of the question, so a refused entry can't be
        // picked up again by the retry.
        EXPECT_EQ(d->storeSizesWhenAsked[0], 0u);
    }
}

TEST_F(HTAuthenticationTest, WrongPasswordWithoutAHandlerFailsWithCode3) {
    for (auto& c : kCases) {
        SCOPED_TRACE(std::string(modeName(c.mode)) + " " + c.scheme);
        clearStores();
        require(c.mode, c.scheme);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(c.mode);
        own(r, c.mode, "wrong");
        ASSERT_TRUE(run(r));
        ASSERT_TRUE(delegate->failed);
        EXPECT_EQ(errorCode(r), HTAuthenticationErrorType);
        EXPECT_EQ(errorText(r), "Authentication needed");
        // A password that was refused mustn't stay behind, or later requests in the session would
        // send it again.
        EXPECT_TRUE(
            (c.mode == Mode::Server ? HTRequest::sessionCredentialsStore() : HTRequest::sessionProxyCredentialsStore())
                .empty());
    }
}

TEST_F(HTAuthenticationTest, NtlmAnswersTwoChallengesOnOneConnectionAndFailsTheThird) {
    for (Mode m : {Mode::Server, Mode::Proxy, Mode::Connect}) {
        SCOPED_TRACE(modeName(m));
        clearStores();
        HTRequest::resetPersistentConnectionsForTesting(); // a tunnel already open asks nothing
        require(m, "NTLM", "secret", true);
        delegate = std::make_shared<RecordingDelegate>();
        auto good = request(m);
        own(good, m);
        ASSERT_TRUE(run(good));
        ASSERT_TRUE(delegate->finished) << errorText(good);
        EXPECT_EQ(good->responseString(), "secret");
        auto log = challenger(m).requests();
        // The last three entries are examined from the end, because the log also holds what came
        // before them.
        ASSERT_GE(log.size(), 3u);
        // The unanswered request, negotiate and authenticate (with, through a proxy's tunnel, its CONNECT) all
        // travel on the connection the handshake began on.
        EXPECT_EQ(log[log.size() - 1].connection, log[log.size() - 2].connection);
        EXPECT_EQ(log[log.size() - 2].connection, log[log.size() - 3].connection);
        if (m == Mode::Connect) {
            for (size_t i = log.size() - 3; i < log.size(); ++i)
                EXPECT_EQ(log[i].method, "CONNECT");
        }

        // The good run left an entry with the right password and an authenticated connection;
        // either could carry the request with the wrong one through.
        clearStores();
        HTRequest::resetPersistentConnectionsForTesting();
        delegate = std::make_shared<RecordingDelegate>();
        auto bad = request(m);
        own(bad, m, "wrong");
        ASSERT_TRUE(run(bad));
        ASSERT_TRUE(delegate->failed);
        EXPECT_EQ(errorText(bad), "Authentication needed");
        // Negotiate and authenticate each count as one answer, so a refusal arrives with the count
        // at 2 and ends the request there, without another attempt.
        EXPECT_EQ(m == Mode::Server ? bad->authenticationRetryCount() : bad->proxyAuthenticationRetryCount(), 2);
        // The refused handshake, too, stayed on one connection.
        log = challenger(m).requests();
        EXPECT_EQ(log[log.size() - 1].connection, log[log.size() - 3].connection);
    }
}

TEST_F(HTAuthenticationTest, AChallengeToConnectThatEndsItsConnectionIsAnsweredOnANewOne) {
    struct Form {
        const char* name;
        const char* scheme;
        // Three ways for the 407 itself to end: with its connection closed, with a chunked body,
        // or with a body whose end is marked by the end of the connection. The first and third
        // cost the client its connection.
        bool closes, chunked, untilClose;
        // Basic needs two CONNECTs, the unanswered one and the answered one, so a closing proxy
        // sees 2 connections. NTLM sends three, so it sees 3, and the handshake can't succeed
        // across them.
        int connections; // the proxy's connections for the whole exchange
        bool succeeds;
    } forms[] = {
        {"kept", "Basic", false, false, false, 1, true},
        {"kept", "NTLM", false, false, false, 1, true},
        {"Connection: close", "Basic", true, false, false, 2, true},
        {"chunked body", "Digest", false, true, false, 1, true},
        {"chunked body", "NTLM", false, true, false, 1, true},
        {"body until the connection ends", "Basic", false, false, true, 2, true},
        // NTLM's answer is bound to the connection that carried the challenge: on a new one it is refused.
        {"Connection: close", "NTLM", true, false, false, 3, false},
    };
    for (auto& f : forms) {
        SCOPED_TRACE(std::string(f.name) + " " + f.scheme);
        clearStores();
        HTRequest::resetPersistentConnectionsForTesting();
        FakeHttpServer::Options o;
        o.proxy = true;
        // A new proxy for each form starts its connection count and its log from nothing, so the
        // exact numbers can be compared.
        proxy = std::make_unique<FakeHttpServer>(o);
        auto c = FakeHttpServer::Challenge::make(f.scheme, "vault", "ann", "secret", "CORP", true);
        c.answerCloses = f.closes;
        c.answerChunked = f.chunked;
        c.answerUntilClose = f.untilClose;
        proxy->requireAuthentication("*", c);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(Mode::Connect);
        own(r, Mode::Connect);
        ASSERT_TRUE(run(r));
        EXPECT_EQ(delegate->finished, f.succeeds) << errorText(r);
        if (!f.succeeds) {
            EXPECT_EQ(errorText(r), "Authentication needed");
        }
        EXPECT_EQ(proxy->connectionCount(), f.connections);
        auto log = proxy->requests();
        // Every CONNECT of a connection that ended went on a connection of its own.
        if (f.connections > 1) {
            // One CONNECT for each connection, in order and numbered from 1: with two connections,
            // entry 0 is on connection 1 and entry 1 on connection 2.
            ASSERT_EQ(log.size(), static_cast<size_t>(f.connections));
            for (size_t i = 0; i < log.size(); ++i)
                EXPECT_EQ(log[i].connection, static_cast<int>(i) + 1);
        }
    }
}

TEST_F(HTAuthenticationTest, UnreadableChallengesFailWithCode7) {
    // Some of these are broken text, others are readable but can't be answered, such as a Digest
    // offer without a nonce. All have to end in the same error instead of a guess at what was
    // meant.
    const char* offers[] = {" ",
                            "%%% garbage",
                            "Digest realm=\"unterminated",
                            "Negotiate",
                            "Digest realm=x",
                            "NTLM !!!notbase64",
                            "Basic realm=\"a\" nonsense=",
                            ",,,"};
    for (const char* o : offers) {
        SCOPED_TRACE(o);
        FakeHttpServer::Challenge c;
        // Sent as it stands in place of an offer built from a scheme and realm.
        c.rawOffer = o;
        origin.requireAuthentication("/secret", c);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(Mode::Server);
        // Valid credentials are supplied, so the failure can't come from having none to send; its
        // code also differs from the one for refused credentials.
        own(r, Mode::Server);
        ASSERT_TRUE(run(r));
        ASSERT_TRUE(delegate->failed);
        EXPECT_EQ(errorCode(r), HTInternalErrorWhileApplyingCredentialsType);
        EXPECT_EQ(errorText(r), "Failed to get authentication object from response headers");
    }
}

TEST_F(HTAuthenticationTest, GivingUpAndCancellingWhileAsked) {
    for (Mode m : {Mode::Server, Mode::Proxy, Mode::Connect}) {
        SCOPED_TRACE(modeName(m));
        require(m, "Digest");
        auto d = std::make_shared<AnsweringDelegate>();
        d->giveUp = true;
        // The request has no credentials of its own, so the question goes to the delegate, whose
        // answer is what this test varies.
        auto r = request(m, d);
        ASSERT_TRUE(run(r, d));
        ASSERT_TRUE(d->failed);
        EXPECT_EQ(errorCode(r), HTAuthenticationErrorType);

        d = std::make_shared<AnsweringDelegate>();
        d->cancelRequest = true;
        r = request(m, d);
        ASSERT_TRUE(run(r, d));
        ASSERT_TRUE(d->failed);
        // Cancelling the request from inside the question has to keep its own error code and not
        // be reported as failed authentication.
        EXPECT_EQ(errorCode(r), HTRequestCancelledErrorType);
        EXPECT_EQ(errorText(r), "The request was cancelled");
    }
}

TEST_F(HTAuthenticationTest, PreemptiveBasicAndItsSessionEntry) {
    origin.route("/open", FakeHttpServer::Response::text(200, "open"));
    // Built directly and not through request(), which would switch off sending credentials before
    // a challenge.
    auto r = HTRequest::requestWithURL(pf::URL::create(origin.url("/open")));
    r->setDelegate(delegate);
    r->setUsername("ann");
    r->setPassword("secret");
    ASSERT_TRUE(run(r));
    EXPECT_EQ(origin.requests().back().headers.get("Authorization"), "Basic " + pf::base64Encode("ann:secret"));
    auto store = HTRequest::sessionCredentialsStore();
    ASSERT_EQ(store.size(), 1u);
    // No challenge was received, so there is no parsed authentication to keep; the entry records
    // just the scheme that was used.
    EXPECT_FALSE(store[0]->authentication);
    EXPECT_EQ(store[0]->authenticationScheme, "Basic");

    // A later request to the URL sends the header at once.
    delegate = std::make_shared<RecordingDelegate>();
    // Has no user or password of its own, so the header it sends can come only from the session
    // entry.
    auto again = HTRequest::requestWithURL(pf::URL::create(origin.url("/open")));
    again->setDelegate(delegate);
    ASSERT_TRUE(run(again));
    EXPECT_EQ(origin.requests().back().headers.get("Authorization"), "Basic " + pf::base64Encode("ann:secret"));

    // With a domain, the request's own fields are not sent before a challenge.
    HTRequest::clearSession();
    delegate = std::make_shared<RecordingDelegate>();
    // The session was cleared just before, because the earlier entry would have supplied a header
    // whatever the domain says.
    auto withDomain = HTRequest::requestWithURL(pf::URL::create(origin.url("/open")));
    withDomain->setDelegate(delegate);
    withDomain->setUsername("ann");
    withDomain->setPassword("secret");
    withDomain->setDomain("CORP");
    ASSERT_TRUE(run(withDomain));
    EXPECT_FALSE(origin.requests().back().headers.has("Authorization"));
}

TEST_F(HTAuthenticationTest, DigestCountsNonceUsesAndAStaleNonceIsNoRejection) {
    FakeHttpServer::Challenge c;
    c.schemes = {"Basic", "Digest"}; // the stronger one is chosen
    c.realm = "vault";
    c.user = "ann";
    c.password = "secret";
    // The server accepts a nonce twice and then calls it stale. Four requests are therefore enough
    // to force at least one renewal, and each of them still has to succeed.
    c.digestNonceUses = 2;
    origin.requireAuthentication("/secret", c);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        delegate = std::make_shared<RecordingDelegate>();
        auto r = request(Mode::Server);
        // Lets later requests reuse the nonce from the session entry, without which the use count
        // wouldn't rise above 1.
        r->setShouldPresentCredentialsBeforeChallenge(true);
        own(r, Mode::Server); // with a domain: the own fields are not sent as Basic before the challenge
        ASSERT_TRUE(run(r));
        EXPECT_TRUE(delegate->finished) << errorText(r);
    }
    std::vector<std::string> counts;
    for (auto& q : origin.requests()) {
        // An answer has the same shape as a challenge, a scheme followed by name=value pairs, so
        // the challenge parser reads it. Requests without the header are passed over.
        auto parsed = pf::parseHTTPChallenges({q.headers.get("Authorization")});
        if (!parsed.empty() && parsed[0].scheme == "Digest") counts.push_back(parsed[0].params["nc"]);
    }
    // One nonce serves two requests, counted 1 and 2; the stale answer brings a new nonce, counted from 1 again.
    ASSERT_GE(counts.size(), 4u);
    // The nc value is eight hex digits, and the server compares it with its own count, so a
    // repeated or skipped number would be refused.
    EXPECT_EQ(counts[0], "00000001");
    EXPECT_EQ(counts[1], "00000002");
}

TEST_F(HTAuthenticationTest, AProxyChallengeShowsTheProxyDialogByDefault) {
    require(Mode::Proxy, "Basic");
    auto r = request(Mode::Proxy);
    // Undoes what request() switched off, so that the challenge is put to the user.
    r->setShouldPresentProxyAuthenticationDialog(true);
    r->startAsynchronous();
    // This fixture sets no presenter, so the dialog is fetched from the dialog class itself once
    // it has become the current one.
    ASSERT_TRUE(driver.runMainUntil([] { return HTAuthenticationDialog::currentDialog() != nullptr; }, 0));
    auto dialog = HTAuthenticationDialog::currentDialog();
    EXPECT_EQ(dialog->type(), HTAuthenticationDialog::ProxyCredentials);
    dialog->usernameField()->text = "ann";
    dialog->passwordField()->text = "secret";
    dialog->loginWithCredentialsFromDialog();
    ASSERT_TRUE(driver.runMainUntil([&] { return delegate->done(); }, 0));
    EXPECT_TRUE(delegate->finished) << errorText(r);
    // Lets the pause after the dialog run out inside this test, so that its timer doesn't reach
    // into the next one.
    driver.advance(0.1);
}
