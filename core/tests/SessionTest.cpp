/*
 * Drives NFSession and NFStreamSocket against a fake server on the loopback address and checks
 * sign-in, queueing, request ids, reply routing, timeouts and sign-out. A test makes a session,
 * connects it, usually signs in, and then sends packets. What happened is read from three places:
 * the frames the server saw, the notifications in the recorder and the replies kept by the packet
 * delegate. Client work advances when the test runs the main loop or calls the tick, so a check on
 * a delivery comes after a wait or a drain.
 */
#include "core/network/NFReadCache.h"
#include "core/network/NFSession.h"
#include "core/network/NFStreamSocket.h"
#include "core/packets/ZRPacketCheckVersionSend.h"
#include "core/packets/ZRPacketLoginSend.h"
#include "core/tests/support/RecordingServices.h"
#include "core/tests/support/SessionTestKit.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/LogCapture.h"
#include "platform/testing/NotificationRecorder.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Holds both the account and the password, since a login body carries neither when the account is
// absent. It is the default argument of makeSession, so only tests about other kinds of session
// pass their own dictionary.
std::shared_ptr<pf::Dictionary> account() {
    return pf::dict(
        {{"KMAccount", pf::str("13800000000")}, {"KMPassword", pf::str("E1DB6F0379E148A24BE84916D1457BD0")}});
}

// The session driven on the test's own thread: its socket runs on the main run loop, and the test calls the
// tick (checkRoutine) itself.
class SessionTest : public ::testing::Test {
protected:
    // The request id counter belongs to the class, not to a session, so it would carry over from
    // one test to the next. Setting it back here is what lets tests expect 100 for the first
    // numbered request.
    void SetUp() override {
        services = std::make_unique<RecordingServices>();
        // The empty list names no notification to filter on: the tests count login, sign-out,
        // version and test notifications from this one recorder.
        recorder = std::make_unique<pf::NotificationRecorder>(std::vector<std::string>{});
        NFSession::setNextRequestId(NFSession::kFirstRequestId);
        // A version check made an hour ago: sign-ins send no check of their own unless a test says otherwise.
        pf::UserDefaults::standard()->setObject(pf::Date::dateWithTimeIntervalSinceReferenceDate(driver.now() - 3600),
                                                "ZRLastCheckVersionDate");
    }
    // The delegate is taken off before the close, so the closing is not reported to the session.
    // The drain then runs what is still queued on the main loop while the fixture's members exist.
    void TearDown() override {
        if (socket) {
            socket->setDelegate(nullptr);
            socket->close();
        }
        driver.drainMain();
    }

    void makeSession(std::shared_ptr<pf::Dictionary> info = account()) {
        session = NFSession::initWithAuthorizationInfo(info);
    }
    // A connected socket is not enough for the tests: the session must have been told about it,
    // which shows as a non-null streamSocket(). The delegate is therefore set before connecting.
    // An ASSERT that fails in a helper like this ends the helper and not the test that called it.
    void connect() {
        socket = NFStreamSocket::create();
        socket->setDelegate(session);
        ASSERT_TRUE(socket->connectToHost("127.0.0.1", server.port()));
        ASSERT_TRUE(driver.runMainUntil([&] { return session->streamSocket() != nullptr; }));
    }
    // Signs in with a login reply of the given status and waits for its delivery.
    void signIn(int status = 0) {
        // The reply is queued before the login is sent, so it is ready whenever the frame arrives.
        // Command 1 is the login.
        server.queueReply(1, envelope(status, R"({"userInfo":{"userId":7}})"));
        session->signIn();
        // Either outcome ends the wait, so refused sign-ins can use this helper too and the caller
        // checks which one it got. The counts add up over the recorder's life: a test that signs
        // in again must first clear or replace the recorder, or this wait would end at once on the
        // old notification.
        ASSERT_TRUE(
            driver.runMainUntil([&] { return recorder->count("kLoginOK") + recorder->count("kLoginFailed") > 0; }));
    }
    // Requests made here share one command, so two of them count as equal while both are unsent
    // and the later one is dropped. Tests that need several must let each one leave before sending
    // the next.
    std::shared_ptr<TestSend> request(std::uint32_t flags = ZRPacketSendBase::kResponsible |
                                                            ZRPacketSendBase::kAuthorizationRequired) {
        auto packet = TestSend::create(flags);
        packet->setDelegate(packetDelegate);
        return packet;
    }
    // Waits until the server has seen `count` frames and the socket has reported the last write.
    void waitForFrames(std::size_t count) {
        // The count is a total that includes the login, so the first request after a sign-in is
        // awaited with 2.
        ASSERT_TRUE(driver.runMainUntil([&] { return server.frameCount() >= count; }));
        driver.drainMain();
    }

    // Members are destroyed in reverse order, so the driver and the temporary home outlive the
    // server, session and socket declared below them.
    pf::RunLoopDriver driver;
    pf::TempHome home;
    // Held by pointer, like the recorder, so that a test looping over cases can start each one
    // with fresh counts.
    std::unique_ptr<RecordingServices> services;
    std::unique_ptr<pf::NotificationRecorder> recorder;
    TestReplyClass testReplies;
    pf::FakeAppServer server;
    std::shared_ptr<NFSession> session;
    std::shared_ptr<NFStreamSocket> socket;
    std::shared_ptr<RecordingPacketDelegate> packetDelegate = std::make_shared<RecordingPacketDelegate>();
};

} // namespace

// Three rounds over the places an id can come from. A good id in the file wins over the one in the
// defaults, an unusable file falls back to the defaults, and with neither usable a new id is made.
// In the last two rounds the chosen id is also written to the file, so the next session finds it
// there.
TEST_F(SessionTest, ClientIdComesFromTheFileTheDefaultsOrANewUuid) {
    const std::string file = home.library() + "/DeviceID";
    const std::string stored = "11111111-2222-4333-8444-555555555555";
    const std::string fromDefaults = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file, stored));
    pf::UserDefaults::standard()->setString(fromDefaults, "ZRDeviceID");
    makeSession();
    EXPECT_EQ(session->clientID(), stored);

    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file, "too short"));
    makeSession();
    EXPECT_EQ(session->clientID(), fromDefaults);
    EXPECT_EQ(pf::FileUtil::readFile(file), fromDefaults);

    pf::FileUtil::remove(file);
    // Now neither source will do: the file is gone and the default has five characters instead of
    // 36. The inequality below rules out that the id of the previous round is still in use.
    pf::UserDefaults::standard()->setString("short", "ZRDeviceID");
    makeSession();
    EXPECT_EQ(session->clientID().size(), 36u);
    EXPECT_NE(session->clientID(), fromDefaults);
    // Finding no character outside this set means the new id has only digits, capital letters A to
    // F and dashes.
    EXPECT_EQ(session->clientID().find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(pf::FileUtil::readFile(file), session->clientID());
}

// A folder already sitting at the file's path makes the save fail. The session must still have a
// 36 character id to work with, leave the folder in place and log the path it could not write.
TEST_F(SessionTest, ClientIdThatCannotBeSavedServesTheRunAndIsLogged) {
    pf::LogCapture log;
    pf::Logger::setEnabled(kSessionLogName, true);
    const std::string file = home.library() + "/DeviceID";
    ASSERT_TRUE(pf::FileUtil::createDirectories(file + "/blocked")); // a folder where the file would go
    makeSession();
    EXPECT_EQ(session->clientID().size(), 36u);
    EXPECT_TRUE(pf::FileUtil::isDirectory(file));
    EXPECT_NE(log.all().find("The device id could not be saved to " + file), std::string::npos) << log.all();
}

// Only requests that need a signed-in session take a request id. The login goes out with 0, the
// request queued before it gets 100 once it is written, and the one without the authorization flag
// goes out with 0 although the session is signed in by then.
TEST_F(SessionTest, SignInThenQueuedRequestsGoOutWithRequestIds) {
    makeSession();
    connect();
    auto early = request();
    session->sendPacket(early); // needs a signed-in session: waits
    auto open = request(ZRPacketSendBase::kResponsible | ZRPacketSendBase::kExclusive);
    open->setCommandId(kTestCommand + 1);
    signIn();
    EXPECT_EQ(session->state(), NFSession::kStateSignedIn);
    ASSERT_EQ(server.frames(1).size(), 1u);
    EXPECT_EQ(server.frames(1)[0].rid, 0u);
    EXPECT_EQ(session->unsentPackets().size(), 1u); // the sign-in reply alone writes nothing more

    session->checkRoutine(); // the next tick writes it
    waitForFrames(2);
    ASSERT_EQ(server.frames(kTestCommand).size(), 1u);
    EXPECT_EQ(server.frames(kTestCommand)[0].rid, 100u);
    session->sendPacket(open); // needs no sign-in: no request id
    waitForFrames(3);
    ASSERT_EQ(server.frames(kTestCommand + 1).size(), 1u);
    EXPECT_EQ(server.frames(kTestCommand + 1)[0].rid, 0u);
    EXPECT_EQ(services->hub->authorizedCount(), 1u);
}

// The largest id is 2147483647, the top of a signed 32-bit integer. The next one is 100 and not 0,
// because 0 is what frames without a request id carry.
TEST_F(SessionTest, RequestIdsWrapAfterTheLargestSignedValue) {
    makeSession();
    connect();
    signIn();
    NFSession::setNextRequestId(2147483647u);
    auto a = request();
    auto b = request();
    // The first request must be on the wire before the second is sent: both have the same command,
    // and an equal unsent request would be dropped.
    session->sendPacket(a);
    waitForFrames(2);
    session->sendPacket(b);
    waitForFrames(3);
    EXPECT_EQ(a->rid(), 2147483647u);
    EXPECT_EQ(b->rid(), 100u);
}

// Two requests with the same command wait together, so only the rid can tell their replies apart.
// The replies come back in reverse order to prove that matching does not depend on the order of
// sending.
TEST_F(SessionTest, RepliesAreRoutedByCommandAndRidThenDeliveredAndAnnounced) {
    auto log = std::make_shared<EventLog>();
    packetDelegate->log = log;
    // The observer takes notifications of any name and keeps those starting with kTest, so login
    // notifications stay out of the log. It shares the log with the packet delegate, which makes
    // the order between the two kinds of event visible.
    auto token = pf::NotificationCenter::defaultCenter().addObserver({}, "", nullptr, [log](const pf::Notification& n) {
        if (n.name().rfind("kTest", 0) == 0) log->add("note " + n.name());
    });
    makeSession();
    connect();
    signIn();
    auto first = request();
    auto second = request();
    session->sendPacket(first);
    waitForFrames(2);
    session->sendPacket(second);
    waitForFrames(3);
    ASSERT_EQ(session->routingPackets().size(), 2u);

    server.push(kTestCommand, second->rid(), envelope(0));
    server.push(kTestCommand, first->rid(), envelope(4));
    server.push(kTestCommand, 999, envelope(0)); // answers nobody: only announced
    // The two successes are the answer to the second request and the unmatched frame with rid 999.
    // That frame was pushed last, so once it is announced the earlier replies have been handled as
    // well.
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestOK") == 2; }));
    driver.drainMain();
    const auto deliveries = packetDelegate->all();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].packet, second);
    EXPECT_EQ(deliveries[0].reply->status(), 0u);
    EXPECT_EQ(deliveries[0].reply->outPacket(), second);
    EXPECT_EQ(deliveries[1].packet, first);
    EXPECT_EQ(deliveries[1].reply->status(), 4u);
    EXPECT_TRUE(deliveries[0].onMain && deliveries[1].onMain);
    // For each matched reply the delegate comes first and the notification after it. The last
    // entry has no delegate line before it, because rid 999 belongs to no request.
    EXPECT_EQ(log->snapshot(), (std::vector<std::string>{"delegate 9001 0", "note kTestOK", "delegate 9001 4",
                                                         "note kTestFailed", "note kTestOK"}));
    EXPECT_TRUE(session->routingPackets().empty());
    // The notification center is shared by the process, so the observer has to be removed or it
    // would go on logging in later tests.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

// The ticks are called back to back with no waiting between them, so the limit is a number of
// ticks and not a span of time. Five leave the request waiting, and the sixth answers it with
// status 302, made on the client, through both the delegate and the failure notification.
TEST_F(SessionTest, UnansweredRequestTimesOutAtTheSixthTick) {
    makeSession();
    connect();
    signIn();
    auto waiting = request();
    session->sendPacket(waiting);
    waitForFrames(2);
    for (int tick = 1; tick <= 5; ++tick)
        session->checkRoutine();
    driver.drainMain();
    EXPECT_EQ(packetDelegate->count(), 0u);
    session->checkRoutine();
    driver.drainMain();
    ASSERT_EQ(packetDelegate->count(), 1u);
    EXPECT_EQ(packetDelegate->all()[0].reply->status(), 302u);
    EXPECT_EQ(recorder->count("kTestFailed"), 1u);
    // A late reply finds no request and is only announced.
    server.push(kTestCommand, waiting->rid(), envelope(0));
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kTestOK") == 1; }));
    EXPECT_EQ(packetDelegate->count(), 1u);
}

// Each status a login may be refused with has its own effect. 200, 201, 202, 206, 301 and 303 sign
// the session out, while 203, 207 and 300 put it back to kStateNone. Of them all only 301 raises
// the alert. The user is not marked authorized in any case.
TEST_F(SessionTest, SignInStatusRules) {
    struct Case {
        int status;
        bool signsOut;
        bool alert;
    } cases[] = {{201, true, false},  {200, true, false},  {202, true, false}, {206, true, false}, {203, false, false},
                 {207, false, false}, {300, false, false}, {301, true, true},  {303, true, false}};
    for (const auto& c : cases) {
        // The old services are destroyed before the new ones are built. With the assignment alone,
        // the old destructor would run after the new constructor.
        services.reset();
        services = std::make_unique<RecordingServices>();
        recorder = std::make_unique<pf::NotificationRecorder>(std::vector<std::string>{});
        // The previous case's socket is detached before it is closed, so its end cannot reach the
        // old session and add notifications to the new recorder.
        if (socket) {
            socket->setDelegate(nullptr);
            socket->close();
        }
        makeSession();
        connect();
        signIn(c.status);
        // signIn returns as soon as the failure is announced. The drain lets a sign-out that
        // follows it happen before the counts are read.
        driver.drainMain();
        EXPECT_EQ(recorder->count("kLoginFailed"), 1u) << c.status;
        EXPECT_EQ(recorder->count("kDidSignOut"), c.signsOut ? 1u : 0u) << c.status;
        EXPECT_EQ(session->state(), c.signsOut ? NFSession::kStateSignedOut : NFSession::kStateNone) << c.status;
        EXPECT_EQ(services->alert->count(), c.alert ? 1u : 0u) << c.status;
        EXPECT_EQ(services->hub->authorizedCount(), 0u) << c.status;
        if (c.signsOut) {
            // The failure is announced before the sign-out notification.
            const auto names = recorder->names();
            // Compares positions in the list of recorded names. The counts checked above guarantee
            // that both names are in it.
            EXPECT_LT(std::find(names.begin(), names.end(), "kLoginFailed") - names.begin(),
                      std::find(names.begin(), names.end(), "kDidSignOut") - names.begin());
        }
    }
}

// Here the 303 arrives as the answer to an ordinary request of a session that is already signed
// in, not to a login. The session signs out, announces it and tells the server.
TEST_F(SessionTest, Status303OnAnyReplySignsOutWithoutTheAlert) {
    makeSession();
    connect();
    signIn();
    auto waiting = request();
    auto queued = request(ZRPacketSendBase::kResponsible | ZRPacketSendBase::kAuthorizationRequired);
    queued->setCommandId(kTestCommand); // same command, waits behind
    session->sendPacket(waiting);
    waitForFrames(2);
    server.push(kTestCommand, waiting->rid(), envelope(303));
    ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kDidSignOut") == 1; }));
    EXPECT_EQ(session->state(), NFSession::kStateSignedOut);
    EXPECT_EQ(services->alert->count(), 0u);
    // The logout frame leaves with rid 0.
    ASSERT_TRUE(driver.runMainUntil([&] { return !server.frames(16).empty(); }));
    EXPECT_EQ(server.frames(16)[0].rid, 0u);
    // Twelve bytes is the length of the header alone, so the logout carries no body.
    EXPECT_EQ(server.frames(16)[0].length, 12u);
}

// The server drops the connection after one request was written, which leaves that request waiting
// for its reply and a later one waiting to be written. Signing out must answer both, the unwritten
// one first, and must do so once.
TEST_F(SessionTest, SignOutAnswersEveryWaitingRequestOnceUnsentFirst) {
    makeSession();
    connect();
    signIn();
    auto routed = request();
    session->sendPacket(routed);
    waitForFrames(2);
    server.closeConnections(); // the session keeps its queues without a socket
    // The next request may only be sent when the session has let go of its socket, or it could
    // still be written instead of staying in the unsent queue.
    ASSERT_TRUE(driver.runMainUntil([&] { return session->streamSocket() == nullptr; }));
    EXPECT_EQ(session->state(), NFSession::kStateNone);
    auto unsent =
        TestSend::create(ZRPacketSendBase::kResponsible | ZRPacketSendBase::kAuthorizationRequired, kTestCommand + 2);
    unsent->setDelegate(packetDelegate);
    session->sendPacket(unsent);
    ASSERT_EQ(session->routingPackets().size(), 1u);
    ASSERT_EQ(session->unsentPackets().size(), 1u);

    session->signOut();
    driver.drainMain();
    const auto deliveries = packetDelegate->all();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].packet, unsent);
    EXPECT_EQ(deliveries[1].packet, routed);
    EXPECT_EQ(deliveries[1].reply->status(), 302u);
    EXPECT_FALSE(deliveries[0].reply); // a command without a reply class is answered with nil
    // Only the routed request is announced as failed. The other has no reply object, and so no
    // notification of its own.
    EXPECT_EQ(recorder->count("kTestFailed"), 1u);
    EXPECT_EQ(session->state(), NFSession::kStateSignedOut);
    // A sign-out the caller asks for is not announced, unlike one forced by a reply's status.
    EXPECT_EQ(recorder->count("kDidSignOut"), 0u);
    // A further tick shows that the queues are empty: the count stays at 2, so neither request is
    // answered again.
    session->checkRoutine();
    driver.drainMain();
    EXPECT_EQ(packetDelegate->count(), 2u);
}

// Five calls leave three packets in the queue: the login, a and b. The login is sent last but
// stands first, because a and b need a signed-in session and could not be written before it. The
// packets behind it keep the order in which they were sent.
TEST_F(SessionTest, KeyRequestsGoToTheHeadAndEqualRequestsAreDropped) {
    makeSession(); // no socket: everything waits
    auto a = request();
    auto b =
        TestSend::create(ZRPacketSendBase::kResponsible | ZRPacketSendBase::kAuthorizationRequired, kTestCommand + 1);
    session->sendPacket(a);
    session->sendPacket(b);
    session->sendPacket(request()); // equal to a (same command, both unsent)
    session->signIn();
    session->autoSignIn(); // equal to the queued login: dropped
    const auto& unsent = session->unsentPackets();
    ASSERT_EQ(unsent.size(), 3u);
    EXPECT_EQ(unsent[0]->commandId(), 1u);
    EXPECT_EQ(unsent[1], a);
    EXPECT_EQ(unsent[2], b);

    connect();
    session->checkRoutine(); // the tick writes the head: the login
    waitForFrames(1);
    EXPECT_EQ(server.frames()[0].command, 1u);
}

// Tries both sides of the limit of 86400 seconds, one day. A last check exactly that old is
// repeated, and one that is a second younger is not.
TEST_F(SessionTest, VersionIsCheckedAtMostDaily) {
    for (double age : {86400.0, 86399.0}) {
        pf::UserDefaults::standard()->setObject(pf::Date::dateWithTimeIntervalSinceReferenceDate(driver.now() - age),
                                                "ZRLastCheckVersionDate");
        server.clearFrames();
        server.setReply(37, envelope(0, R"({"version":"2.0","description":"d"})"));
        // signIn waits on login counts, so those of the first round have to go before the second.
        recorder->clear();
        if (socket) {
            socket->setDelegate(nullptr);
            socket->close();
        }
        makeSession();
        connect();
        signIn();
        session->checkRoutine();
        if (age >= 86400) {
            ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kCheckVersionOK") == 1; }));
            auto stored = pf::as<pf::Date>(pf::UserDefaults::standard()->objectForKey("ZRLastCheckVersionDate"));
            ASSERT_TRUE(stored);
            // A successful check moves the stored date to the present, so the next one is due a
            // full day later.
            EXPECT_EQ(stored->timeIntervalSinceReferenceDate(), driver.now());
        } else {
            // There is no event to wait for when nothing is sent, so the loop is emptied and then
            // the server's frames are looked at.
            driver.drainMain();
            EXPECT_TRUE(server.frames(37).empty());
        }
    }
}

// Covers text that is not JSON, an array where an object is needed, an empty body and a response
// header that is a string. Each becomes a reply with status 302 made on the client, tied to the
// login packet. The session returns to kStateNone without signing out.
TEST_F(SessionTest, UnreadableSignInReplyIsARefusalWithoutSignOut) {
    for (const char* body : {"not json", "[1,2]", "", R"({"response_header":"x"})"}) {
        recorder->clear();
        if (socket) {
            socket->setDelegate(nullptr);
            socket->close();
        }
        makeSession();
        connect();
        // The body is queued directly because the signIn helper would wrap it in a valid envelope.
        server.queueReply(1, body);
        session->signIn();
        ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kLoginFailed") == 1; })) << body;
        driver.drainMain();
        auto reply = pf::as<ZRPacketRecvBase>(recorder->last("kLoginFailed")->object);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status(), 302u);
        EXPECT_EQ(reply->outPacket()->commandId(), 1u);
        EXPECT_EQ(session->state(), NFSession::kStateNone) << body;
        EXPECT_EQ(recorder->count("kDidSignOut"), 0u);
        EXPECT_EQ(recorder->count("kLoginOK"), 0u);
        EXPECT_EQ(services->hub->authorizedCount(), 0u);
    }
}

// Sends broken answers to waiting requests, frames nobody asked for and a frame with an impossible
// length. After each, the session must stay signed in and keep reading from the same socket.
TEST_F(SessionTest, BadInputNeverWedgesTheConnection) {
    makeSession();
    connect();
    signIn();
    std::vector<std::shared_ptr<TestSend>> sent;
    for (int i = 0; i < 4; ++i) {
        sent.push_back(request());
        session->sendPacket(sent.back());
        // The login was frame 1, so request i is frame 2 + i. Waiting for each keeps the next from
        // being dropped as an equal unsent request.
        waitForFrames(2 + i);
    }
    server.push(kTestCommand, sent[0]->rid(), "{{{ not json");
    server.push(kTestCommand, sent[1]->rid(), "[\"an array\"]");
    // The outer object is readable and only its fields have the wrong type. The delegate therefore
    // gets a real reply, whose status reads as 0 because an object is no number.
    server.push(kTestCommand, sent[2]->rid(), R"({"response_header":{"status":{"deep":[1]}},"response":"text"})");
    server.push(kTestCommand, 777777, envelope(5)); // nobody waits for it
    // The length is passed because the text contains a zero byte, which would otherwise end it
    // after two bytes.
    server.push(kTestCommand, 0, std::string("\xff\xfe\x00", 3));
    // The two unreadable answers reach their delegates as nil and are announced as local failures, so that
    // whoever waits for the request's notifications hears the end of it.
    ASSERT_TRUE(
        driver.runMainUntil([&] { return packetDelegate->count() == 3 && recorder->count("kTestFailed") == 3; }));
    driver.drainMain();
    // The three are the two unreadable answers and the unclaimed frame with status 5. The bytes
    // sent under rid 0 add no failure.
    EXPECT_EQ(recorder->count("kTestFailed"), 3u);
    auto deliveries = packetDelegate->all();
    EXPECT_FALSE(deliveries[0].reply);
    EXPECT_FALSE(deliveries[1].reply);
    ASSERT_TRUE(deliveries[2].reply);
    EXPECT_EQ(deliveries[2].reply->status(), 0u);

    // A length below 12 empties the read buffer; the next frame reads again.
    const std::string bad = std::string("\x0b\x00\x00\x00", 4) + std::string(8, '\x01');
    // Two bytes are too few to read a length from, so they stay in the buffer, and the wait proves
    // it. The other ten complete the bad header and the whole buffer is dropped. Had the eight
    // filler bytes stayed, the next frame would be read from the wrong place.
    server.sendRaw(bad.substr(0, 2));
    ASSERT_TRUE(driver.runMainUntil([&] { return socket->readCache().length() == 2; }));
    server.sendRaw(bad.substr(2));
    ASSERT_TRUE(driver.runMainUntil([&] { return socket->readCache().length() == 0; }));
    server.push(kTestCommand, sent[3]->rid(), envelope(0));
    ASSERT_TRUE(driver.runMainUntil([&] { return packetDelegate->count() == 4; }));
    EXPECT_EQ(packetDelegate->all()[3].reply->status(), 0u);
    EXPECT_EQ(session->state(), NFSession::kStateSignedIn);
    EXPECT_TRUE(socket->isConnected());
}

// The first heartbeat is ignored and not queued: the server ends up with two frames, the login and
// one heartbeat. That heartbeat has id 100, so the ignored call used up no id either.
TEST_F(SessionTest, HeartbeatNeedsASignedInSessionAndTakesARequestId) {
    makeSession();
    connect();
    session->heartbeat(); // no heartbeat request before the first sign-in
    server.setReply(1, envelope(0));
    session->signIn();
    ASSERT_TRUE(driver.runMainUntil([&] { return session->state() == NFSession::kStateSignedIn; }));
    driver.drainMain();
    session->heartbeat();
    ASSERT_TRUE(driver.runMainUntil([&] { return !server.frames(0).empty(); }));
    const auto heartbeat = server.frames(0)[0];
    EXPECT_EQ(heartbeat.length, 12u);
    EXPECT_EQ(heartbeat.rid, 100u);
    EXPECT_EQ(server.frames().size(), 2u);
}

// The keys of the dictionary choose the request. Account and nick name together send command 40,
// and one of them alone sends 56, with type 1 for the account and 2 for the nick name. These
// sessions never log in: the check is their first frame. After 40 and 3 the session signs out by
// itself, after 56 it does not.
TEST_F(SessionTest, AccountChecksOfTemporarySessions) {
    struct Case {
        std::shared_ptr<pf::Dictionary> info;
        std::uint32_t command;
        std::string body;
        const char* notification;
        bool signsOut;
    } cases[] = {
        {pf::dict({{"KMAccount", pf::str("a@b.c")}, {"username", pf::str("Nick")}}), 40,
         R"({"userName":"a@b.c","petName":"Nick"})", "kCheckAccountOK", true},
        {pf::dict({{"KMAccount", pf::str("a@b.c")}}), 56, R"({"type":1,"name":"a@b.c"})", "kCheckUserResponse", false},
        {pf::dict({{"username", pf::str("Nick")}}), 56, R"({"type":2,"name":"Nick"})", "kCheckUserResponse", false},
        {pf::dict({{"KMAccount", pf::str("a@b.c")}}), 3, R"({"userName":"a@b.c"})", "kRetrievePasswordOK", true},
    };
    for (const auto& c : cases) {
        recorder->clear();
        server.clearFrames();
        if (socket) {
            socket->setDelegate(nullptr);
            socket->close();
        }
        makeSession(c.info);
        connect();
        server.setReply(c.command, envelope(0));
        if (c.command == 3)
            session->retrievePassword();
        else
            session->checkAccount();
        ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count(c.notification) == 1; })) << c.command;
        driver.drainMain();
        ASSERT_EQ(server.frames(c.command).size(), 1u);
        EXPECT_EQ(server.frames()[0].command, c.command);
        EXPECT_EQ(server.frames()[0].body, c.body);
        if (c.signsOut) { // the sign-out writes the logout behind it
            ASSERT_TRUE(driver.runMainUntil([&] { return server.frames(16).size() == 1; }));
        }
        EXPECT_EQ(session->state(), c.signsOut ? NFSession::kStateSignedOut : NFSession::kStateNone) << c.command;
        // The session ends without the sign-out notification, so a listener is not told that a
        // user has signed out.
        EXPECT_EQ(recorder->count("kDidSignOut"), 0u);
    }
    // With neither account nor nick name there is nothing to ask. The session has no socket, so a
    // request would have stayed in the unsent queue, and an empty queue shows that none was made.
    makeSession(pf::dict({{"headurl", pf::str("x")}}));
    session->checkAccount();
    EXPECT_TRUE(session->unsentPackets().empty());
}
