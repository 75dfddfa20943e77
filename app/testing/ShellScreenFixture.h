#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/ZRNavigationController.h"
#include "app/shell/ZRScreenFactory.h"
#include "app/shell/ZRViewController.h"
#include "platform/foundation/Object.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/RealTimeWait.h"
#include "platform/foundation/InfoKey.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UIDriver.h"

class MCWebCacheManager;
class NFNetworkCenter;
class ZRClient;
class ZRUser;

namespace pf {
class UIImage;
class UIWindow;
} // namespace pf

namespace apptest {

// A screen standing in for one of the subsystems above the shell: a base screen answering the class name it was
// made with and, for a user centre, the user it shows.
class StandInScreen : public ZRViewController {
public:
    static std::shared_ptr<StandInScreen> make(std::string name, std::shared_ptr<ZRUser> user = nullptr);
    const std::shared_ptr<ZRUser>& user() const { return mUser; }
    const char* className() const override { return mName.c_str(); }

private:
    std::string mName;
    std::shared_ptr<ZRUser> mUser;
};

// The screen factory of the screen tests: it makes stand-ins ("KMHomeViewController", "KMMineViewController",
// "MyUserCenterViewController" of the signed-in user, "OtherUserCenterViewController" of the user given,
// "TermsViewController") and records each request as one line ("home", "mine", "my centre", "centre 12",
// "centre @name", "terms"). Controllers it did not make are no user centres, unless registered with
// treatAsUserCenter.
class RecordingScreenFactory : public ZRScreenFactory {
public:
    std::shared_ptr<pf::UIViewController> makeHomeScreen() override;
    std::shared_ptr<pf::UIViewController> makeMineScreen() override;
    std::shared_ptr<pf::UIViewController> makeMyUserCenter() override;
    std::shared_ptr<pf::UIViewController> makeOtherUserCenter(const std::shared_ptr<ZRUser>& user) override;
    std::shared_ptr<pf::UIViewController> makeTermsScreen() override;
    std::shared_ptr<ZRUser> userOfUserCenter(const pf::UIViewController& controller) const override;

    // A user centre of the user, as the factory would make it, without recording a request.
    std::shared_ptr<StandInScreen> userCenter(const std::shared_ptr<ZRUser>& user);

    std::vector<std::string> requests;
};

// The sample data of the app's demonstration, read as data files only (their places given by the build): the seed
// of the app server and the folder of the media it names.
struct DemoSeed {
    // The seeded account signs in as user 7 with this nick name (the account and password of the fixture's own).
    static constexpr const char* kNickName = "Demo";
    // Its account, and the MD5 text of its password that the seed's sign-in rule expects.
    static constexpr const char* kAccount = "13800000000";
    static constexpr const char* kPasswordHash = "E10ADC3949BA59ABBE56E057F20F883E";

    static std::string seedPath();
    static std::string mediaFolder();
    // Answers GET and HEAD of a file below the folder (the query ignored) with its bytes; anything else, or a path
    // leading out of the folder, with 404.
    static pf::FakeHttpServer::Handler mediaHandler(std::string folder);
    // The media server serves the media folder to every request its routes do not take; the app server answers
    // from the seed, the media server's address filled in. False, with the reason in *error, when the seed does not
    // load.
    static bool load(pf::FakeAppServer& appServer, pf::FakeHttpServer& mediaServer, std::string* error = nullptr);
};

// The setting of every screen test of the app: a phone (320 x 568, system 7.0) set up as the app starts it, in a
// home of its own, on virtual time.
//
// - The start-up globals, the rich-text layout, the named pictures of the repository's resources/ and the bar
//   category, as the app's start-up sets them.
// - The shared client hub, signed in (user 7, "Nick") on an app server on loopback that the Info keys point at;
//   tests script further replies on `appServer`. With AppData::DemoSeed the app server answers from the demo seed
//   instead (the hub signs in as its account, user 7 "Demo") and the picture server serves the seed's media.
// - Pictures served by a picture server on loopback (servePicture) through the real image cache.
// - A key window holding `navigation` (a ZRNavigationController, no root until show()), the UI driver with the
//   Pango measurer, the recording screen factory registered.
// - The analytics SDK reset, read back with pageViews() and events().
class ShellScreenFixture {
public:
    static constexpr std::uint32_t kSignInCommand = 1;
    static constexpr std::uint32_t kFollowedActivitiesCommand = 23;
    static constexpr std::uint32_t kSignedInUserId = 7;
    static constexpr const char* kSignedInNickName = "Nick";

    // Where the app server's answers come from: the test's scripted replies, or the demo seed.
    enum class AppData { Scripted, DemoSeed };

    explicit ShellScreenFixture(AppData data = AppData::Scripted);
    ~ShellScreenFixture();
    ShellScreenFixture(const ShellScreenFixture&) = delete;
    ShellScreenFixture& operator=(const ShellScreenFixture&) = delete;

    // The folder of the shell's goldens.
    static std::string goldens();

    // The navigation controller's stack becomes the controller alone; the driver drains.
    void show(const std::shared_ptr<pf::UIViewController>& root);
    // Lets animations and pending work finish (up to `seconds` of virtual time).
    void settle(double seconds = 2);
    // Runs the main loop until the predicate holds, for answers from outside the process (the servers on loopback):
    // they are waited for in real time, 0.05 s at a time, and virtual time moves 0.05 s after each wait, so timers
    // run no faster than on a device and never outrun a slow loopback; at most `seconds` of virtual time. Past
    // those, virtual time stands and what is still on its way (a busy machine's threads and sockets) is waited for
    // up to the real-time safety limit, so only a fault ends the wait.
    bool waitForServers(const std::function<bool()>& predicate, double seconds = 10);
    // Waits until the image cache has no download running and no load waiting for its answer (every view that
    // asked for a picture has it, or has heard it failed), then settles (up to 1 s of virtual time); again while
    // settling asked for more pictures. Virtual time stands while waiting (downloads are real-time events on
    // loopback), so no time-out can end a load meanwhile. False when pictures are still out after `realSeconds`.
    bool waitForPictures(double realSeconds = pf::realTimeSafetyLimit());
    // Waits until every request the app sent has been answered and the answer handled on the main thread; again
    // while an answer handled sent another. Requests the app server took without an answer (nothing scripted for
    // them), and those out before the test began, are not waited for. Virtual time stands, so no request times out
    // meanwhile. False when one is still out after `realSeconds`.
    bool waitForAnswers(double realSeconds = pf::realTimeSafetyLimit());
    // Proves that nothing more is on its way to the app server: virtual time moves `seconds` (each timer that
    // could send fires at its time), then a heartbeat goes out through the network centre and is waited for at the
    // app server (up to the real-time safety limit; virtual time stands). Requests are written in order on the one
    // connection, so every one the app made before has arrived by then. The heartbeat's frame is forgotten. False
    // when it did not arrive.
    bool fence(double seconds = 1);

    // Signs the shared hub out and waits for it.
    void signOut();
    // Whether the hub's user is signed in and authorized.
    bool signedIn() const;
    // The sign-in asks for the followed feed (at 0 and 0 when no position is given yet): once that request has
    // reached the app server, it is dropped and forgotten, so a test starts from an empty feed and counts only its
    // own requests. The constructor does it.
    void forgetSignInFeed();
    std::shared_ptr<ZRClient> client() const;

    // Serves the picture as PNG at the path; answers its URL.
    std::string servePicture(const std::string& path, const std::shared_ptr<const pf::UIImage>& picture);

    // The page views the analytics recorded: (page name, seconds) in order.
    std::vector<std::pair<std::string, int>> pageViews() const;
    // The analytics' event records (the tag of each) in order.
    std::vector<std::string> events() const;

    // The describe() text and the scale-2 picture of the screen, each checked against its golden in goldens(), and
    // the screenshot written to KM_UI_SHOTS.
    void expectGoldens(const std::string& name);

    // The phone, set before anything else is made.
    struct Phone {
        Phone();
        ~Phone();
    };

    // Declared in set-up order.
    Phone phone;
    pf::TempHome home;
    pf::FakeAppServer appServer;
    pf::InfoKey serverHost;
    pf::InfoKey serverPort;
    pf::UIDriver driver;
    // The network centre of this test (a fresh one, with its own network thread, unless the program's shared one
    // was made before).
    std::shared_ptr<NFNetworkCenter> networkCenter;
    pf::FakeHttpServer pictureServer;
    std::shared_ptr<MCWebCacheManager> imageCache;
    std::shared_ptr<RecordingScreenFactory> screens;
    std::shared_ptr<pf::UIWindow> window;
    std::shared_ptr<ZRNavigationController> navigation;

private:
    // Runs the main loop, virtual time standing, until `done` holds after the main thread has run what other threads
    // handed it; false after `realSeconds`.
    bool waitForOutside(const std::function<bool()>& done, double realSeconds = pf::realTimeSafetyLimit());
    // The (command, request id) of every request the network session has not yet had answered.
    std::set<std::pair<std::uint32_t, std::uint32_t>> requestsOut();

    std::set<std::pair<std::uint32_t, std::uint32_t>> mRequestsOutAtStart;
};

} // namespace apptest
