/*
 * Runs ZRDeviceTokenModel against a fake server and compares three views of the same state: the
 * model's optional tokens, the property list on disk and the frames the server received. Command
 * 57 carries a token upload, command 63 the report of a push opening. Replies come back
 * asynchronously, so a test sets the server's reply first, triggers the upload, and waits for the
 * reply notification before it looks at the model or the file. The shared model outlives a single
 * test, which is why the fixture resets it on both sides.
 */
#include "core/client/ZRDeviceTokenBindingInterface.h"
#include "core/devicetoken/ZRDeviceTokenModel.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/commands/CommandTestKit.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"

#include <cstdio>
#include <fstream>

namespace {

// Reads the disk on each call, so it shows what was saved and not what a model holds in memory. It
// is null when there is no file, which the tests use as proof that nothing was written.
std::shared_ptr<pf::Dictionary> storedFile() {
    return pf::as<pf::Dictionary>(
        pf::PropertyList::propertyListWithContentsOfFile(ZRDeviceTokenModel::tokenFilePath()));
}

void writeRaw(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // next line creates a model.
    std::ofstream(ZRDeviceTokenModel::tokenFilePath(), std::ios::binary | std::ios::trunc) << text;
}

class DeviceTokenModelTest : public ConnectedCentreTest {
protected:
    void SetUp() override {
        ConnectedCentreTest::SetUp();
        // Drops the tokens and any pending request of an earlier test before the model is
        // registered again.
        ZRDeviceTokenModel::resetSharedModel();
        ZRDeviceTokenModel::registerWithClient();
    }
    void TearDown() override {
        // Reverse order of SetUp: the model goes while the connection it sends through still
        // exists.
        ZRDeviceTokenModel::resetSharedModel();
        ConnectedCentreTest::TearDown();
    }
    // Keeps the order of arrival and leaves out other commands, so that sign-in traffic does not
    // disturb a comparison such as 57, 63, 57.
    std::vector<std::uint32_t> commandsSent() {
        std::vector<std::uint32_t> commands;
        for (const auto& frame : server.frames()) {
            if (frame.command == 57 || frame.command == 63) commands.push_back(frame.command);
        }
        return commands;
    }
    std::string tokenSent(std::size_t index) { return bodies(57).at(index)->textForKey("deviceToken"); }
    // The count is the total since the test began, not the number of new replies: a second upload
    // is awaited with 2. Refused uploads count as well. The match is exact, so a count that has
    // already passed the number lets the wait fail.
    void waitForUploadReplies(std::size_t count) {
        ASSERT_TRUE(driver.runMainUntil([&] { return recorder->count("kUploadDeviceTokenResponse") == count; }));
        driver.waitUntilIdle();
    }
};

} // namespace

TEST(DeviceTokenHexTest, TwoUpperCaseDigitsPerByte) {
    std::string bytes;
    // The bytes are 3, 11, 19, 27 and so on up to 251, hence 030B131B in front and E3EBF3FB at the
    // end. From the seventeenth byte (131) on they are negative where char is signed, so the tail
    // shows that no sign reaches the digits.
    for (int i = 0; i < 32; ++i)
        bytes.push_back(static_cast<char>(i * 8 + 3));
    const std::string text = ZRDeviceTokenModel::hexString(bytes);
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(text.substr(0, 8), "030B131B");
    EXPECT_EQ(text.substr(56), "E3EBF3FB");
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once.
    EXPECT_EQ(ZRDeviceTokenModel::hexString(std::string("\x00\x0f\xa0\xff", 4)), "000FA0FF");
    EXPECT_EQ(ZRDeviceTokenModel::hexString(""), "");
}

TEST_F(DeviceTokenModelTest, TheFileKeepsBothTokensAndSurvivesSignOut) {
    EXPECT_FALSE(storedFile());
    auto model = ZRDeviceTokenModel::create();
    model->setLatestDeviceToken("0A0B");
    EXPECT_TRUE(pf::isEqual(storedFile(), parseDictionary(R"({"ZRLatestDeviceToken":"0A0B"})")));
    // The same token again, or none, writes nothing.
    std::remove(ZRDeviceTokenModel::tokenFilePath().c_str());
    // The file was just deleted, so a save by either call would bring it back. The second call
    // does not clear the token either: 0A0B is still in the file that saveData writes below.
    model->setLatestDeviceToken("0A0B");
    model->setLatestDeviceToken(std::nullopt);
    EXPECT_FALSE(storedFile());

    model->setUploadedDeviceToken("0A0B");
    model->saveData();
    model->unbind();
    // Unbinding leaves an empty string, not nullopt, and does so in memory alone.
    EXPECT_EQ(model->uploadedDeviceToken(), "");
    // A new model reads what the file holds: unbinding did not write it.
    auto reread = ZRDeviceTokenModel::create();
    EXPECT_EQ(reread->latestDeviceToken(), "0A0B");
    EXPECT_EQ(reread->uploadedDeviceToken(), "0A0B");
}

TEST_F(DeviceTokenModelTest, AnUnreadableFileCountsAsAbsent) {
    // Four cases: text that does not parse, an empty file, a list with an array at the top, and a
    // dictionary whose values have the wrong types. The last two literals join into one string.
    const std::string contents[] = {
        "not a property list",
        "",
        R"(<?xml version="1.0"?><plist version="1.0"><array><string>0A</string></array></plist>)",
        R"(<?xml version="1.0"?><plist version="1.0"><dict><key>ZRLatestDeviceToken</key><integer>5</integer>)"
        R"(<key>ZRUploadedDeviceToken</key><dict/></dict></plist>)",
    };
    for (const std::string& text : contents) {
        SCOPED_TRACE(text);
        writeRaw(text);
        auto model = ZRDeviceTokenModel::create();
        EXPECT_EQ(model->latestDeviceToken(), std::nullopt);
        EXPECT_EQ(model->uploadedDeviceToken(), std::nullopt);
        // The next token replaces the file whole.
        model->setLatestDeviceToken("FF");
        // In the last case this also shows that the badly typed uploaded entry is not carried over
        // into the new file.
        EXPECT_TRUE(pf::isEqual(storedFile(), parseDictionary(R"({"ZRLatestDeviceToken":"FF"})")));
    }
}

TEST_F(DeviceTokenModelTest, ATokenWhileSignedInIsUploadedAndAccepted) {
    signIn();
    server.setReply(57, envelope(0));
    // The length is given because the token contains a zero byte.
    ZRDeviceTokenModel::registerDeviceToken(std::string("\x01\xab\x00\xff", 4));
    waitForUploadReplies(1);
    // The same token again writes no file but uploads again.
    ZRDeviceTokenModel::registerDeviceToken(std::string("\x01\xab\x00\xff", 4));
    waitForUploadReplies(2);

    ASSERT_EQ(bodies(57).size(), 2u);
    EXPECT_TRUE(pf::isEqual(bodies(57)[0], parseDictionary(R"({"deviceToken":"01AB00FF"})")));
    EXPECT_EQ(tokenSent(1), "01AB00FF");
    auto model = ZRDeviceTokenModel::sharedModel();
    EXPECT_EQ(model->uploadedDeviceToken(), "01AB00FF");
    // The reply has released the request, so a later bind is not held back by it.
    EXPECT_FALSE(model->request());
    EXPECT_TRUE(pf::isEqual(
        storedFile(), parseDictionary(R"({"ZRLatestDeviceToken":"01AB00FF","ZRUploadedDeviceToken":"01AB00FF"})")));
}

TEST_F(DeviceTokenModelTest, SignedOutTokenAndPushOpeningWaitForTheNextBind) {
    catalogue->user->authorized = false;
    // While signed out, the token is just kept and the opening just noted in needsReport. The list
    // of commands below shows that neither sent a frame before the bind.
    ZRDeviceTokenModel::registerDeviceToken(std::string("\x0c", 1));
    ZRDeviceTokenModel::didReceiveAPNSOnSharedModel();
    EXPECT_TRUE(ZRDeviceTokenModel::sharedModel()->needsReport());

    signIn();
    catalogue->user->authorized = true;
    server.setReply(57, envelope(3));
    // The hub binds through its binding: the upload, then the report.
    ZRCoreServices::deviceTokenBinding()->bind();
    waitForUploadReplies(1);
    // The recorder counts upload replies, so the report has to be awaited at the server.
    ASSERT_TRUE(server.waitFor([&] { return server.frames(63).size() == 1; }));
    EXPECT_EQ(commandsSent(), (std::vector<std::uint32_t>{57, 63}));
    EXPECT_EQ(tokenSent(0), "0C");
    EXPECT_TRUE(server.frames(63)[0].body.empty());
    // A refused upload keeps the accepted token as it was; the report is sent once.
    auto model = ZRDeviceTokenModel::sharedModel();
    EXPECT_EQ(model->uploadedDeviceToken(), std::nullopt);
    EXPECT_FALSE(model->needsReport());
    // needsReport is already cleared, so this bind repeats the refused upload without a second 63.
    ZRDeviceTokenModel::bindSharedModel();
    waitForUploadReplies(2);
    EXPECT_EQ(commandsSent(), (std::vector<std::uint32_t>{57, 63, 57}));
}

TEST_F(DeviceTokenModelTest, PushOpeningWhileSignedInIsReportedAtOnce) {
    signIn();
    ZRDeviceTokenModel::didReceiveAPNSOnSharedModel();
    ASSERT_TRUE(server.waitFor([&] { return server.frames(63).size() == 1; }));
    EXPECT_FALSE(ZRDeviceTokenModel::sharedModel()->needsReport());
}

TEST_F(DeviceTokenModelTest, ABindWaitsForThePendingUploadAndUnbindForgetsIt) {
    signIn();
    auto model = ZRDeviceTokenModel::sharedModel();
    // Stores the token without uploading it; the one frame counted at the end comes from bind.
    model->setLatestDeviceToken("AA");
    server.setReply(57, envelope(0));
    // With its reply held back, the request stays pending for the second bind and for unbind.
    server.setHoldReplies(true);
    model->bind();
    model->bind(); // pending: nothing more is sent
    ASSERT_TRUE(server.waitFor([&] { return server.frames(57).size() == 1; }));
    driver.waitUntilIdle();
    EXPECT_TRUE(model->request());

    // Signing out forgets the upload: its late reply changes nothing.
    model->unbind();
    EXPECT_FALSE(model->request());
    server.releaseHeldReplies();
    // The late reply is still announced, which gives the test something to wait for, but the model
    // no longer takes it as its own: the uploaded token stays empty and the file gains no uploaded
    // entry.
    waitForUploadReplies(1);
    EXPECT_EQ(model->uploadedDeviceToken(), "");
    EXPECT_TRUE(pf::isEqual(storedFile(), parseDictionary(R"({"ZRLatestDeviceToken":"AA"})")));
    EXPECT_EQ(server.frames(57).size(), 1u);
}
