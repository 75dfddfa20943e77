/*
 * Runs the script package updater against a loopback HTTP server, from the version check through
 * download, verification and the folder swap to the values kept in user defaults. A test publishes
 * a package with serve, announces it with offer and calls update, which asks the check address and
 * then fetches what the reply names. The stored version goes out again with the next check, so
 * steps within a test depend on the earlier ones. Timer tests move a virtual clock, while the
 * concurrency tests run updates on a serial queue against the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/JsUpdateManager.h"
#include "sdk/qq/JsUpdateTimer.h"
#include "sdk/qq/JsUpdateVersionController.h"
#include "sdk/qq/JsUpdateVersionInfo.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZWArchive.h"
#include "sdk/qq/tests/QQScriptFixture.h"

namespace {

using pf::FakeHttpServer;

// The store the manager itself uses, so tests can read its results here and also preset its
// inputs.
std::shared_ptr<pf::UserDefaults> defaults() {
    return pf::UserDefaults::standard();
}

// Turns a missing entry into "none", which keeps a removed version distinct from any stored
// number.
std::string storedVersion() {
    auto text = defaults()->stringForKey(kJsUpdateLatestVersionKey);
    return text ? text->utf8() : "none";
}

// An update service on loopback: the check answers `reply`; packages are served under /pkg/.
class QQPackageUpdateTest : public QQScriptFixture {
public:
    // Declared before the manager, so the fixture lets go of its manager before the server is
    // destroyed.
    FakeHttpServer server;
    std::shared_ptr<JsUpdateManager> manager;
    std::string reply = "{\"type\":2}";
    // Guards reply, which the server's handler reads while the test thread or an update queue
    // changes it.
    std::mutex mutex;

    void SetUp() override {
        QQScriptFixture::SetUp();
        // The port is known once the server member exists, so the host is set here and not in a
        // constant.
        setUpdateHost("127.0.0.1:" + std::to_string(server.port()));
        server.route("GET", "/pub/check_bizup", [this](const FakeHttpServer::Request&) {
            std::lock_guard lock(mutex);
            return FakeHttpServer::Response::text(200, reply);
        });
        // Ships version 1 with a frequency of 30. Tests that need it installed call
        // loadBundleJsZip themselves.
        shipBundle(versionScripts("v1"), ZOSDKPackageBuilder::configText(1, 30));
        manager = JsUpdateManager::create();
    }
    // The space before the JSON and the newline after it are deliberate input: an update that uses
    // this reply also shows that surrounding whitespace is tolerated.
    void offer(const std::string& path, int version) {
        std::lock_guard lock(mutex);
        reply = " {\"type\":1,\"url\":\"" + server.url(path) + "\",\"version\":" + std::to_string(version) + "}\n";
    }
    // Reads the archive once, at this call, so later changes to the file do not affect what is
    // served.
    void serve(const std::string& path, const std::string& zip) {
        server.route(path, FakeHttpServer::Response::text(200, read(zip)));
    }
    std::string installedInit() { return read(manager->jsFinalFolderPath() + "/init.js"); }
    // Filters by path, because package downloads reach the same server. The target is returned
    // since it includes the query, which the path leaves out.
    std::vector<std::string> checks() {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) {
            if (r.path == "/pub/check_bizup") out.push_back(r.target);
        }
        return out;
    }
};

TEST_F(QQPackageUpdateTest, CheckQueryAndOffers) {
    // Nothing is installed or stored yet, and the check still sends hver=1 as its default.
    EXPECT_FALSE(manager->checkUpdate("107"));
    EXPECT_EQ(checks(), std::vector<std::string>{"/pub/check_bizup?uin=0&qver=2.2&pf=2&hver=1&biz=107"});
    ASSERT_TRUE(manager->loadBundleJsZip());
    manager->checkUpdate("107");
    EXPECT_EQ(checks().back(), "/pub/check_bizup?uin=0&qver=2.2&pf=2&hver=1&biz=107"); // the shipped version is 1
    // The stored text goes into hver as it stands, and biz follows the argument of the call.
    defaults()->setString("12", kJsUpdateLatestVersionKey);
    manager->checkUpdate("9");
    EXPECT_EQ(checks().back(), "/pub/check_bizup?uin=0&qver=2.2&pf=2&hver=12&biz=9");

    // An offer needs a numeric type equal to 1 and a url: 1.0 passes, the string "1" does not. A
    // fractional version is cut, so 2.5 becomes "2". Replies that are not a JSON object count as
    // no offer.
    struct Case {
        std::string reply;
        bool offered;
        std::string version;
    } cases[] = {
        {"{\"type\":1,\"url\":\"http://127.0.0.1/p.zip\",\"version\":3}", true, "3"},
        {"\n  {\"type\":1.0,\"url\":\"http://127.0.0.1/p.zip\",\"version\":2.5}\r\n", true, "2"},
        {"{\"type\":2,\"url\":\"http://127.0.0.1/p.zip\",\"version\":3}", false, ""},
        {"{\"type\":\"1\",\"url\":\"http://127.0.0.1/p.zip\"}", false, ""},
        {"{\"type\":1}", false, ""},
        {"<html>busy</html>", false, ""},
        {"[1]", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        {
            // The inner block releases the lock before the check. Held any longer, it would block
            // the handler while this thread waits for the handler's answer.
            std::lock_guard lock(mutex);
            reply = c.reply;
        }
        // A new manager for each reply, so an address or version from an earlier offer cannot
        // satisfy the checks.
        auto fresh = JsUpdateManager::create();
        EXPECT_EQ(fresh->checkUpdate("107"), c.offered) << c.reply;
        if (c.offered) {
            EXPECT_EQ(fresh->zipRequestPath(), "http://127.0.0.1/p.zip");
            EXPECT_EQ(fresh->zipVersion(), c.version) << c.reply;
        }
    }
}

TEST_F(QQPackageUpdateTest, UpdateInstallsAnOfferedPackageWithItsDefaults) {
    ASSERT_TRUE(manager->loadBundleJsZip());
    EXPECT_EQ(storedVersion(), "1");
    EXPECT_FALSE(defaults()->objectForKey(kJsUpdateLastUpdateTimeKey)); // the shipped install leaves it unset
    // With no install time stored the delay is zero, so a timer would check at once.
    EXPECT_EQ(manager->versionController().getTimerDelay(), 0u);

    // "type" 2: nothing is fetched.
    manager->update("107");
    // The single request is the check itself; installing the shipped package used no network.
    EXPECT_EQ(server.requestCount(), 1u);

    serve("/pkg/v2.zip", package("v2", versionScripts("v2"), ZOSDKPackageBuilder::configText(2, 45)));
    offer("/pkg/v2.zip", 2);
    // update returns after the package is installed, so the results can be read without waiting.
    manager->update("107");
    EXPECT_NE(installedInit().find("v2"), std::string::npos);
    EXPECT_EQ(storedVersion(), "2");
    EXPECT_EQ(defaults()->integerForKey(kJsUpdateFrequencyKey), 45);
    auto last = manager->versionController().getLastUpdateTime();
    ASSERT_TRUE(last);
    // The time comes from the driver's virtual clock, which has not moved since the install, so
    // the two values agree.
    EXPECT_DOUBLE_EQ(last->timeIntervalSinceReferenceDate(), driver.now());
    EXPECT_EQ(read(manager->libCachesFolderPath() + "/config.json"), ZOSDKPackageBuilder::configText(2, 45));
    // Neither the staging folder nor the set-aside .old copy may survive a successful swap.
    EXPECT_FALSE(pf::FileUtil::exists(manager->stagingFolderPath()));
    EXPECT_FALSE(pf::FileUtil::exists(manager->jsFinalFolderPath() + ".old"));

    // Files in load order: init.js first, the rest named by the manifest.
    auto info = manager->versionController().getJsInfo();
    ASSERT_TRUE(info);
    // Must stop the test on a wrong count, because the next lines index the list and step past its
    // first element.
    ASSERT_EQ(info->files().size(), 3u);
    EXPECT_EQ(info->files()[0], manager->jsFinalFolderPath() + "/init.js");
    // Compared as a set, since no order is promised after init.js.
    std::set<std::string> rest(info->files().begin() + 1, info->files().end());
    EXPECT_EQ(rest, (std::set<std::string>{manager->jsFinalFolderPath() + "/a.js",
                                           manager->jsFinalFolderPath() + "/lib_b.js"}));

    // A package without a frequency: the period falls back to 30 minutes.
    serve("/pkg/v3.zip", package("v3", versionScripts("v3"), std::string("{\"version\":3}")));
    offer("/pkg/v3.zip", 3);
    manager->update("107");
    EXPECT_EQ(storedVersion(), "3");
    // The raw getter reports 0 for a missing frequency; the fallback belongs to getFinalFrequency
    // alone.
    EXPECT_EQ(manager->versionController().getFrequency(), 0);
    EXPECT_EQ(manager->versionController().getFinalFrequency(), 30u);

    // A package whose config has no version removes the stored one; the next check says hver=1.
    serve("/pkg/nov.zip", package("nov", versionScripts("nov"), std::string("{\"frequency\":10}")));
    offer("/pkg/nov.zip", 4);
    manager->update("107");
    EXPECT_NE(installedInit().find("nov"), std::string::npos);
    EXPECT_EQ(storedVersion(), "none");
    // The updated flag is set although no version is stored, so the two entries must not be taken
    // as equivalent.
    EXPECT_TRUE(defaults()->boolForKey(kJsUpdateIsUpdatedKey));
    manager->checkUpdate("107");
    EXPECT_EQ(checks().back(), "/pub/check_bizup?uin=0&qver=2.2&pf=2&hver=1&biz=107");
}

TEST_F(QQPackageUpdateTest, BadDownloadsKeepTheInstalledPackage) {
    ASSERT_TRUE(manager->loadBundleJsZip());
    std::string good = package("v2", versionScripts("v2"), ZOSDKPackageBuilder::configText(2, 45));

    // The same package with one script changed after signing.
    std::string tamperedFolder = home.file("fixtures/tampered");
    // Builds a properly signed folder whose script is then overwritten. The folder is zipped again
    // by hand, which leaves the old signature beside the new content; the builder's own archive is
    // not served.
    ZOSDKPackageBuilder::buildPackage(versionScripts("v2"), ZOSDKPackageBuilder::configText(2, 45), key(),
                                      tamperedFolder, home.file("fixtures/unused.zip"));
    write(tamperedFolder + "/js/a.js", "loaded.push('evil');\n");
    ZWArchive::createZipFileAtPathWithContentsOfDirectory(home.file("fixtures/tampered.zip"), tamperedFolder);
    // A package that puts a file into the installed folder next to its own scripts.
    std::string sneakyFolder = home.file("fixtures/sneaky");
    // finaljs is the name of the installed folder. Unpacking straight beside it would overwrite
    // init.js, so the case shows that package content cannot get there without passing the checks.
    write(sneakyFolder + "/finaljs/init.js", "var loaded = ['sneaky'];");
    write(sneakyFolder + "/config.json", ZOSDKPackageBuilder::configText(9, 1));
    ZWArchive::createZipFileAtPathWithContentsOfDirectory(home.file("fixtures/sneaky.zip"), sneakyFolder);

    FakeHttpServer::Response cut = FakeHttpServer::Response::text(200, "");
    // The header announces the full size, half the body follows and the connection is reset, so
    // the download fails midway instead of ending as a short file.
    cut.action = FakeHttpServer::Action::RawThenReset;
    std::string body = read(good);
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
              body.substr(0, body.size() / 2);

    // Each response fails for its own reason. The 404 carries a valid package, so the status alone
    // must refuse it, and the one signed with another key is intact apart from its signer.
    struct Case {
        const char* name;
        FakeHttpServer::Response response;
    } cases[] = {
        {"tampered", FakeHttpServer::Response::text(200, read(home.file("fixtures/tampered.zip")))},
        {"another key",
         FakeHttpServer::Response::text(
             200, read(package("other", versionScripts("v2"), ZOSDKPackageBuilder::configText(2, 45), &otherKey())))},
        {"404", FakeHttpServer::Response::text(404, body)},
        {"html", FakeHttpServer::Response::text(200, "<html><body>maintenance</body></html>")},
        {"cut", cut},
        {"into the installed folder", FakeHttpServer::Response::text(200, read(home.file("fixtures/sneaky.zip")))},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A separate path per case keeps the earlier responses from being served again.
        std::string path = "/pkg/bad" + std::to_string(n++) + ".zip";
        server.route(path, c.response);
        offer(path, 2);
        manager->update("107");
        // After every failure version 1 is still installed, stored and verifiable, which also
        // gives the next case the same starting point.
        EXPECT_EQ(installedInit(), "var loaded = ['v1'];\n") << c.name;
        EXPECT_EQ(storedVersion(), "1") << c.name;
        EXPECT_TRUE(manager->verifyFolder(manager->jsFinalFolderPath())) << c.name;
        EXPECT_FALSE(pf::FileUtil::exists(manager->stagingFolderPath())) << c.name;
    }
    // A failed run has to clear the working state, or later updates would return at once without
    // checking.
    EXPECT_FALSE(manager->isWorking());
}

TEST_F(QQPackageUpdateTest, FailedSwapPutsTheInstalledFolderBack) {
    ASSERT_TRUE(manager->loadBundleJsZip());
    // The staged folder is missing: the move fails and the installed folder stays where it was.
    EXPECT_FALSE(manager->renameFolder(manager->stagingFolderPath() + "/js", "finaljs"));
    // Holds whether the installed folder was never moved or was set aside and brought back; in
    // both cases no .old copy may remain.
    EXPECT_EQ(installedInit(), "var loaded = ['v1'];\n");
    EXPECT_FALSE(pf::FileUtil::exists(manager->jsFinalFolderPath() + ".old"));
}

TEST_F(QQPackageUpdateTest, TimerDelaysInVirtualTime) {
    // The delay is the frequency minus the minutes since the last update, never below zero: 30 -
    // 10 gives 20, 30 - 45 gives 0, and 30 - 10.5 is cut from 19.5 to 19. A stored frequency of 0
    // gives 0, so the 30-minute fallback plays no part in the delay.
    struct Case {
        std::optional<double> minutesAgo;
        long long frequency;
        unsigned delay;
    } cases[] = {
        {std::nullopt, 30, 0}, {10, 30, 20}, {45, 30, 0}, {10.5, 30, 19}, {30, 30, 0}, {10, 0, 0},
    };
    for (const auto& c : cases) {
        defaults()->setInteger(c.frequency, kJsUpdateFrequencyKey);
        if (c.minutesAgo) {
            // Dates count in seconds, hence the factor 60.
            defaults()->setObject(pf::Date::dateWithTimeIntervalSinceReferenceDate(driver.now() - *c.minutesAgo * 60),
                                  kJsUpdateLastUpdateTimeKey);
        } else {
            defaults()->removeObjectForKey(kJsUpdateLastUpdateTimeKey);
        }
        EXPECT_EQ(manager->versionController().getTimerDelay(), c.delay) << c.minutesAgo.value_or(-1);
    }
    // The last case left a frequency of 0 in the defaults, which the final value replaces with 30.
    EXPECT_EQ(manager->versionController().getFinalFrequency(), 30u);

    // The timer: first tick after the delay, then one per interval; stopped, no more.
    std::atomic<int> ticks{0};
    // Interval first, then initial delay, both in minutes: the ticks fall at minutes 20 and 50.
    // The counter is declared before the timer because the callback refers to it.
    JsUpdateTimer timer(30, 20);
    timer.start([&] { ++ticks; });
    driver.advance(19 * 60);
    EXPECT_EQ(ticks.load(), 0);
    driver.advance(60);
    EXPECT_EQ(ticks.load(), 1);
    driver.advance(29 * 60);
    EXPECT_EQ(ticks.load(), 1);
    driver.advance(60);
    EXPECT_EQ(ticks.load(), 2);
    timer.stop();
    // Ninety more minutes would have brought ticks at minutes 80, 110 and 140 had the timer kept
    // running.
    driver.advance(90 * 60);
    EXPECT_EQ(ticks.load(), 2);
    timer.stop(); // a stopped timer stops again quietly

    // The manager's timer runs the check with the business id at once when no install time is stored.
    defaults()->removeObjectForKey(kJsUpdateLastUpdateTimeKey);
    manager->setTimer(manager->versionController().getFinalFrequency(), manager->versionController().getTimerDelay());
    manager->startTimer("107");
    driver.advance(1);
    // The clock is virtual but the request is real, so the test runs the main loop until the
    // server has seen it.
    ASSERT_TRUE(driver.runMainUntil([&] { return checks().size() == 1; }));
    driver.advance(30 * 60);
    ASSERT_TRUE(driver.runMainUntil([&] { return checks().size() == 2; }));
    EXPECT_EQ(checks().back(), "/pub/check_bizup?uin=0&qver=2.2&pf=2&hver=1&biz=107");
    manager->stopTimer();
}

TEST_F(QQPackageUpdateTest, ASecondRunWhileOneWorksReturnsAtOnce) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> checksSeen{0};
    // Replaces the route from SetUp with one that holds the answer back, keeping the first run
    // busy for as long as the test needs.
    server.route("GET", "/pub/check_bizup", [&](const FakeHttpServer::Request&) {
        ++checksSeen;
        released.wait();
        return FakeHttpServer::Response::text(200, "{\"type\":2}");
    });
    auto queue = pf::DispatchQueue::createSerial("first run");
    std::atomic<bool> done{false};
    // update blocks until the reply arrives, so it runs off this thread, which has to stay free to
    // release it.
    queue->async([&] {
        manager->update("107");
        done = true;
    });
    // Once the server has seen the request the first run is certainly under way, so the second
    // call below cannot win the race.
    ASSERT_TRUE(driver.runMainUntil([&] { return checksSeen.load() == 1; }));
    EXPECT_TRUE(manager->isWorking());
    manager->update("107"); // returns at once: no second check
    EXPECT_EQ(checksSeen.load(), 1);
    release.set_value();
    // Also keeps the promise, the counter and the flag alive until the queued block, which
    // captures them by reference, has finished with them.
    ASSERT_TRUE(driver.runMainUntil([&] { return done.load(); }));
    EXPECT_FALSE(manager->isWorking());
    EXPECT_EQ(server.requestCount(), 1u);
}

// Repeated installs swap the script folder while bridges load from it. A bridge may get any
// installed version, but its scripts must all come from the same one.
TEST_F(QQPackageUpdateTest, UpdatesRacingBridgeCreationsLoadOneVersionEach) {
    serve("/pkg/v2.zip", package("v2", versionScripts("v2"), ZOSDKPackageBuilder::configText(2, 30)));
    serve("/pkg/v3.zip", package("v3", versionScripts("v3"), ZOSDKPackageBuilder::configText(3, 30)));
    auto queue = pf::DispatchQueue::createSerial("updates");
    std::atomic<bool> done{false};
    queue->async([&] {
        for (int i = 0; i < 200; ++i) {
            // Even rounds offer version 2 and odd rounds version 3. The last index is 199, so
            // version 3 must be installed at the end.
            offer(i % 2 ? "/pkg/v3.zip" : "/pkg/v2.zip", i % 2 ? 3 : 2);
            manager->update("107");
        }
        done = true;
    });
    int bridges = 0;
    std::set<std::string> seen;
    while (!done.load()) {
        auto view = pf::UIView::create<pf::UIWebView>();
        auto bridge = ZCOSDKJSBridge::initWithUpdateManager(manager, view, nullptr, nullptr);
        if (!bridge) {
            // Not a return: the updates still run on the queue and use this fixture.
            ADD_FAILURE() << "no script host after " << bridges;
            continue;
        }
        std::string loaded = bridge->evaluateJavascript("loaded.join(',')");
        // Each of the three scripts adds its version to loaded, so a sound load reads like
        // "v2,v2,v2". A mix such as "v2,v3,v3" would mean the folder changed between two reads.
        std::string first = loaded.substr(0, 2);
        EXPECT_EQ(loaded, first + "," + first + "," + first);
        seen.insert(first);
        ++bridges;
        // This loop occupies the main thread, so work queued for it has to be run here between
        // bridges.
        driver.drainMain();
    }
    // Without this the test would pass even if the updates ended before a single bridge was made.
    EXPECT_GT(bridges, 0);
    EXPECT_EQ(storedVersion(), "3");
    EXPECT_NE(installedInit().find("v3"), std::string::npos);
    RecordProperty("bridges", bridges);
}

} // namespace

namespace {

TEST_F(QQPackageUpdateTest, AManagerThatGoesAwayEndsItsTimer) {
    // One tick per minute with no initial delay, so the first check comes as soon as the clock
    // moves.
    manager->setTimer(1, 0);
    manager->startTimer("107");
    driver.advance(1);
    ASSERT_TRUE(driver.runMainUntil([&] { return checks().size() == 1; }));
    // Drops the fixture's reference with the timer still running and no stopTimer call; the
    // manager's end must stop it. Ten more minutes would otherwise add about ten checks.
    manager.reset();
    driver.advance(10 * 60);
    // Lets work already queued finish first, so a late check would still be counted below.
    driver.waitUntilIdle();
    EXPECT_EQ(checks().size(), 1u);
}

TEST_F(QQPackageUpdateTest, BundleBuilderNeedsTheFirstScriptAndThePage) {
    // The second case lacks init.js and the third lacks local.html; either gap makes the build
    // fail. The extra notes.txt in the first is accepted but left out of the archive.
    struct Case {
        std::map<std::string, std::string> files;
        bool built;
    } cases[] = {
        {{{"init.js", "var a;"}, {"local.html", "<p></p>"}, {"notes.txt", "x"}}, true},
        {{{"other.js", "var a;"}, {"local.html", "<p></p>"}}, false},
        {{{"init.js", "var a;"}}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string scripts = home.file("scripts" + std::to_string(n));
        // The counter goes up here, after the scripts folder took its number, so both folders
        // share it and the failure message below counts cases from one.
        std::string out = home.file("bundle" + std::to_string(n++));
        for (const auto& [name, text] : c.files)
            write(scripts + "/" + name, text);
        EXPECT_EQ(ZOSDKPackageBuilder::buildBundle(scripts, out, key(), 5, 60), c.built) << n;
        if (!c.built) continue;
        // The archive holds the config and the signed scripts only.
        std::string unpacked = home.file("unpacked");
        ASSERT_TRUE(ZWArchive::unzipFileAtPath(out + "/js.zip", unpacked));
        // Compared as exact text: the version and frequency passed to the builder, in this key
        // order and without spaces.
        EXPECT_EQ(read(unpacked + "/config.json"), "{\"version\":5,\"frequency\":60}");
        EXPECT_TRUE(manager->verifyFolder(unpacked + "/js"));
        EXPECT_FALSE(pf::FileUtil::exists(unpacked + "/js/notes.txt"));
        EXPECT_FALSE(pf::FileUtil::exists(unpacked + "/js/local.html"));
        // The public key and the page are placed beside the archive, not inside it.
        EXPECT_FALSE(read(out + "/public_key.der").empty());
        EXPECT_EQ(read(out + "/local.html"), "<p></p>");
    }
}

} // namespace
