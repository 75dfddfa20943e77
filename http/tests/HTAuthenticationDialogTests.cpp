#include "HTTestSupport.h"

#include "http/HTAuthenticationDialog.h"

using pf::FakeHttpServer;

namespace {

// Stands for the screen: records what is shown and reports each dismissal as finished.
class Screen : public HTAuthenticationDialogPresenter {
public:
    bool portrait = true;
    bool tablet = false;
    // Grows with each presentation and isn't shortened on dismissal, so its size counts the
    // dialogs shown so far, and a dismissed one can still be inspected.
    std::vector<std::shared_ptr<HTAuthenticationDialog>> shown;
    bool isTablet() const override { return tablet; }
    bool isPortrait() const override { return portrait; }
    void presentDialog(const std::shared_ptr<HTAuthenticationDialog>& d) override { shown.push_back(d); }
    // Reports the disappearance from inside the dismissal call, with no animation between, so the
    // pause before the next dialog starts right there.
    void dismissDialog(const std::shared_ptr<HTAuthenticationDialog>& d) override { d->viewDidDisappear(); }
};

} // namespace

class HTAuthenticationDialogTest : public HTTestBase {
protected:
    void SetUp() override {
        HTTestBase::SetUp();
        HTRequest::clearSession();
        HTAuthenticationDialog::setPresenter(screen);
        other.route("/secret", FakeHttpServer::Response::text(200, "other"));
        server.route("/one", FakeHttpServer::Response::text(200, "one"));
        server.route("/two", FakeHttpServer::Response::text(200, "two"));
    }
    void TearDown() override {
        // Lets a pause that is still running end while the presenter is in place; after the next
        // line there is no screen to show a following dialog on.
        driver.advance(1);
        HTAuthenticationDialog::setPresenter(nullptr);
        HTTestBase::TearDown();
        HTRequest::clearSession();
    }
    // Every challenge uses the same realm, user and password, so what sets two challenges apart in
    // these tests is the server, the scheme or the proxy flag.
    void require(FakeHttpServer& s, const std::string& path, const std::string& scheme, bool proxy = false) {
        s.requireAuthentication(path, FakeHttpServer::Challenge::make(scheme, "vault", "ann", "secret", "CORP", proxy));
    }
    std::shared_ptr<HTRequest> start(const std::string& url, std::shared_ptr<RecordingDelegate> d,
                                     FakeHttpServer* viaProxy = nullptr) {
        auto r = HTRequest::requestWithURL(pf::URL::create(url));
        r->setDelegate(d);
        // Switches on the dialog for a server's challenge. The proxy test below gets its dialog
        // without any such call.
        r->setShouldPresentAuthenticationDialog(true);
        r->setValidatesSecureCertificate(false);
        if (viaProxy) {
            r->setProxyHost("127.0.0.1");
            r->setProxyPort(viaProxy->port());
        }
        r->startAsynchronous();
        return r;
    }
    // Counts from the start of the test: dialogs(2) waits for the second dialog ever shown, not
    // for two at once.
    bool dialogs(size_t n) {
        return driver.runMainUntil([&] { return screen->shown.size() >= n; }, 0);
    }
    static void type(const std::shared_ptr<HTAuthenticationDialog>& d, const std::string& password) {
        d->usernameField()->text = "ann";
        d->passwordField()->text = password;
        // The domain field is null unless the form has its second section, which the NTLM case
        // alone has here.
        if (auto domain = d->domainField()) domain->text = "CORP";
    }

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    FakeHttpServer other;
};

TEST_F(HTAuthenticationDialogTest, OneDialogAnswersEveryRequestThatNeedsTheSameCredentials) {
    require(server, "/one", "Basic");
    require(server, "/two", "Basic");
    auto d1 = std::make_shared<RecordingDelegate>(), d2 = std::make_shared<RecordingDelegate>();
    auto r1 = start(server.url("/one"), d1);
    // The first dialog has to be up before the second request starts; that fixes which request
    // owns the dialog and which one waits.
    ASSERT_TRUE(dialogs(1));
    auto r2 = start(server.url("/two"), d2);
    ASSERT_TRUE(driver.runMainUntil([] { return HTAuthenticationDialog::waitingRequests().size() == 1; }, 0));
    auto dialog = screen->shown[0];
    EXPECT_EQ(dialog->request(), r1);
    auto matching = dialog->requestsRequiringTheseCredentials();
    ASSERT_EQ(matching.size(), 2u);
    EXPECT_EQ(matching[0], r2); // the waiting one first, the dialog's own request last
    EXPECT_EQ(matching[1], r1);
    type(dialog, "secret");
    dialog->loginWithCredentialsFromDialog();
    ASSERT_TRUE(driver.runMainUntil([&] { return d1->done() && d2->done(); }, 0));
    EXPECT_TRUE(d1->finished);
    EXPECT_TRUE(d2->finished);
    // Twice the 50 ms pause between dialogs, so a second dialog, had one been due, would have
    // appeared by now.
    driver.advance(0.1);
    EXPECT_EQ(screen->shown.size(), 1u);
    EXPECT_FALSE(HTAuthenticationDialog::currentDialog());
}

TEST_F(HTAuthenticationDialogTest, TheNextDialogFollows50MillisecondsAfterTheFirstHasGone) {
    require(server, "/one", "Basic");
    require(other, "/secret", "Basic");
    auto d1 = std::make_shared<RecordingDelegate>(), d2 = std::make_shared<RecordingDelegate>();
    start(server.url("/one"), d1);
    ASSERT_TRUE(dialogs(1));
    // Same host, realm and password as the first, but another port, so the first login doesn't
    // answer it and it needs a dialog of its own.
    start(other.url("/secret"), d2);
    ASSERT_TRUE(driver.runMainUntil([] { return HTAuthenticationDialog::waitingRequests().size() == 1; }, 0));
    type(screen->shown[0], "secret");
    screen->shown[0]->loginWithCredentialsFromDialog();
    // Runs what is already queued without moving the clock, which shows that the next dialog isn't
    // presented straight from the dismissal.
    driver.drainMain();
    EXPECT_EQ(screen->shown.size(), 1u);
    // Brackets the pause: at 49 ms there is still one dialog, and at 49 + 2 = 51 ms the second has
    // come.
    driver.advance(0.049);
    EXPECT_EQ(screen->shown.size(), 1u);
    driver.advance(0.002);
    ASSERT_EQ(screen->shown.size(), 2u);
    EXPECT_EQ(screen->shown[1]->title(), "127.0.0.1");
    type(screen->shown[1], "secret");
    screen->shown[1]->loginWithCredentialsFromDialog();
    ASSERT_TRUE(driver.runMainUntil([&] { return d1->done() && d2->done(); }, 0));
    EXPECT_TRUE(d2->finished);
}

TEST_F(HTAuthenticationDialogTest, TheFormFollowsTheSchemeTheURLAndTheDevice) {
    FakeHttpServer secure(FakeHttpServer::selfSignedTLS());
    secure.route("/s", FakeHttpServer::Response::text(200, "s"));
    require(server, "/one", "Basic");
    require(server, "/two", "Digest");
    require(other, "/secret", "NTLM");
    require(secure, "/s", "Basic");
    struct C {
        std::string url;
        // Two for NTLM, whose domain field has a section of its own; one for the other schemes.
        int sections;
        // Depends on scheme and URL together: Basic over plain http is the one combination here
        // sent in the clear, while the same scheme over TLS counts as secure.
        const char* footer;
    } cases[] = {{server.url("/one"), 1, "Password will be sent in the clear."},
                 {server.url("/two"), 1, "Password will be sent securely."},
                 {other.url("/secret"), 2, "Password will be sent securely."},
                 {secure.url("/s"), 1, "Password will be sent securely."}};
    size_t n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        HTRequest::clearSession(); // what one case obtained would answer the next unasked
        auto d = std::make_shared<RecordingDelegate>();
        start(c.url, d);
        // The list of shown dialogs keeps growing over the cases, so the expected count rises with
        // each one.
        ASSERT_TRUE(dialogs(++n));
        auto dialog = screen->shown.back();
        EXPECT_EQ(dialog->type(), HTAuthenticationDialog::ServerCredentials);
        EXPECT_EQ(dialog->numberOfSections(), c.sections);
        EXPECT_EQ(dialog->numberOfRowsInSection(0), 2);
        // The footer belongs to the last section: index 0 for a one-section form, index 1 for
        // NTLM.
        EXPECT_EQ(dialog->titleForFooterInSection(c.sections - 1), c.footer);
        EXPECT_EQ(dialog->heightForFooterInSection(c.sections - 1), 30);
        // NTLM challenges name no realm, so their header stays empty.
        EXPECT_EQ(dialog->titleForHeaderInSection(0), c.sections == 2 ? "" : "vault");
        EXPECT_EQ(dialog->heightForHeaderInSection(0), 30);
        EXPECT_EQ(dialog->usernameField()->placeholder, "User");
        EXPECT_TRUE(dialog->usernameField()->firstResponder);
        EXPECT_EQ(dialog->passwordField()->placeholder, "Password");
        EXPECT_TRUE(dialog->passwordField()->secureTextEntry);
        EXPECT_EQ(dialog->domainField() != nullptr, c.sections == 2);
        EXPECT_EQ(dialog->prompt(), "Login to this secure server.");
        // Changes the device under a dialog already shown: prompt and header height are worked out
        // on each call, going from the text to an empty prompt and from 30 to 54.
        screen->portrait = false;
        screen->tablet = true;
        EXPECT_EQ(dialog->prompt(), "");
        EXPECT_EQ(dialog->heightForHeaderInSection(0), 54);
        screen->portrait = true;
        screen->tablet = false;
        type(dialog, "secret");
        dialog->loginWithCredentialsFromDialog();
        ASSERT_TRUE(driver.runMainUntil([&] { return d->done(); }, 0));
        EXPECT_TRUE(d->finished) << errorText(dialog->request());
        EXPECT_EQ(dialog->request()->domain(), c.sections == 2 ? "CORP" : "");
        // Gets past the pause after this dialog, so that the next case doesn't start inside it.
        driver.advance(0.1);
    }
}

TEST_F(HTAuthenticationDialogTest, CancelOnAProxyDialogFailsTheMatchingRequestsAndShowsTheNext) {
    FakeHttpServer::Options po;
    po.proxy = true;
    FakeHttpServer proxy(po);
    proxy.route("/one", FakeHttpServer::Response::text(200, "one"));
    proxy.route("/two", FakeHttpServer::Response::text(200, "two"));
    // The proxy challenges whatever path passes through it, so both requests sent by way of it
    // need the same credentials.
    require(proxy, "*", "Basic", true);
    require(other, "/secret", "Basic");
    auto d1 = std::make_shared<RecordingDelegate>(), d2 = std::make_shared<RecordingDelegate>(),
         d3 = std::make_shared<RecordingDelegate>();
    auto r1 = start(server.url("/one"), d1, &proxy);
    ASSERT_TRUE(dialogs(1));
    auto r2 = start(server.url("/two"), d2, &proxy);
    auto r3 = start(other.url("/secret"), d3);
    // Both wait, but for different reasons to be answered: r2 needs what the open proxy dialog
    // asks for, r3 the credentials of another server.
    ASSERT_TRUE(driver.runMainUntil([] { return HTAuthenticationDialog::waitingRequests().size() == 2; }, 0));
    auto dialog = screen->shown[0];
    EXPECT_EQ(dialog->type(), HTAuthenticationDialog::ProxyCredentials);
    EXPECT_EQ(dialog->title(), "127.0.0.1");
    EXPECT_EQ(dialog->prompt(), "Login to this secure proxy server.");
    // One cancel ends the dialog's own request and the waiting one that matches it. The request
    // for the other server isn't touched and gets the next dialog after the pause.
    dialog->cancelAuthenticationFromDialog();
    ASSERT_TRUE(driver.runMainUntil([&] { return d1->done() && d2->done(); }, 0));
    EXPECT_EQ(errorCode(r1), HTAuthenticationErrorType);
    EXPECT_EQ(errorCode(r2), HTAuthenticationErrorType);
    driver.advance(0.06);
    ASSERT_EQ(screen->shown.size(), 2u);
    EXPECT_EQ(screen->shown[1]->request(), r3);
    screen->shown[1]->cancelAuthenticationFromDialog();
    ASSERT_TRUE(driver.runMainUntil([&] { return d3->done(); }, 0));
    EXPECT_EQ(errorText(r3), "Authentication needed");
}
