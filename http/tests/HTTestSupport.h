/*
 * Gives the HTTP tests a common fixture and a delegate that records what a request reports.
 * SetUp() and TearDown() clear the process-wide connections and cookies, so that one case does not
 * affect the next. A case builds a request with make(), starts it with run(), then reads the
 * delegate's events and flags or the request's error. The delegate's fields have no lock, so they
 * are meant to be filled and read on the main thread.
 */
#pragma once

#include "http/HTRequest.h"
#include "platform/base/OperationQueue.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPCookie.h"
#include "platform/net/URL.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Records what a request reports to its delegate, and on which thread.
class RecordingDelegate : public HTRequestDelegate, public HTProgressDelegate {
public:
    std::vector<std::string> events;
    bool finished = false;
    bool failed = false;
    // Stays true when no call came at all, so it means something only together with an expected
    // event.
    bool allOnMain = true;
    long long bytesSent = 0;
    long long uploadSize = 0;
    bool answerRedirects = false;
    std::vector<std::string> redirectTargets;

    bool done() const { return finished || failed; }
    void note(const std::string& e) {
        events.push_back(e);
        if (!pf::Thread::isMainThread()) allOnMain = false;
    }
    void requestStarted(HTRequest&) override { note("started"); }
    void requestDidReceiveResponseHeaders(HTRequest&, const pf::HTTPHeaders&) override { note("headers"); }
    void requestRedirected(HTRequest&) override { note("redirected"); }
    bool respondsToWillRedirectToURL() const override { return answerRedirects; }
    void requestWillRedirectToURL(HTRequest&, const std::shared_ptr<pf::URL>& url) override {
        note("willRedirect");
        // A null URL is kept as an empty string, so the list stays in step with the "willRedirect"
        // events.
        redirectTargets.push_back(url ? url->absoluteString() : "");
    }
    void requestFinished(HTRequest&) override {
        note("finished");
        // Set after the note, so a wait on done() ends with the event already in the list.
        finished = true;
    }
    void requestFailed(HTRequest&) override {
        note("failed");
        failed = true;
    }
    void requestDidSendBytes(HTRequest&, long long n) override {
        if (!pf::Thread::isMainThread()) allOnMain = false;
        // Summed instead of noted as an event, so the event list does not depend on how the body
        // was split into writes.
        bytesSent += n;
    }
    void requestIncrementUploadSizeBy(HTRequest&, long long n) override { uploadSize += n; }
};

// Virtual time, a home of its own, a loopback server and an empty connection pool and cookie store.
class HTTestBase : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the server goes before the home, and the driver
    // goes last.
    pf::RunLoopDriver driver;
    pf::TempHome home;
    pf::FakeHttpServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

    void SetUp() override {
        // Requests here go straight to the loopback servers, whatever the machine's proxy settings say.
        pf::unsetProxyEnvironment();
        HTRequest::resetPersistentConnectionsForTesting();
        pf::HTTPCookieStorage::shared().removeAllCookies();
        HTRequest::setSessionCookies({});
    }
    void TearDown() override {
        // An operation still running could bring back connections or cookies after they were
        // cleared, so everything settles first.
        HTRequest::sharedQueue()->waitUntilAllOperationsAreFinished();
        driver.waitUntilIdle();
        HTRequest::resetPersistentConnectionsForTesting();
        pf::HTTPCookieStorage::shared().removeAllCookies();
    }

    template <class T = HTRequest> std::shared_ptr<T> make(const std::string& path) {
        auto r = T::requestWithURL(pf::URL::create(server.url(path)));
        r->setDelegate(delegate);
        return r;
    }
    // Starts the request on the shared queue and runs the main thread until it reports its end (virtual time
    // stays still).
    bool run(const std::shared_ptr<HTRequest>& r, const std::shared_ptr<RecordingDelegate>& d = nullptr) {
        // A delegate passed in is only waited for, not attached. The caller must have set it on
        // the request, or the wait watches a recorder that hears nothing.
        auto rec = d ? d : delegate;
        r->startAsynchronous();
        return driver.runMainUntil([&] { return rec->done(); }, 0);
    }
    long errorCode(const std::shared_ptr<HTRequest>& r) {
        auto e = r->error();
        return e ? e->code() : 0;
    }
    static std::string errorText(const std::shared_ptr<HTRequest>& r);
};
