/*
 * Drives the two sign-up steps, an entry form and then an avatar step, on a simulated phone, and
 * checks what the user sees against what reaches the fake servers. The form tests type or set
 * entries, tap the next button and follow the account check to the pushed avatar step. The avatar
 * tests pick a picture, have it prepared as a square file, and tap the done button, which uploads
 * the file to a loopback storage server and then registers the account with the picture's address.
 * Server replies and failure switches must be set before the tap they are meant for. The screens
 * work asynchronously, so the tests wait on a visible result before they assert.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/signin/AvatarPickerViewController.h"
#include "app/signin/RegisterViewController.h"
#include "app/tests/SignInTestSupport.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/String.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/foundation/InfoKey.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UINavigationController.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/ZRGenderChooserView.h"
#include "widgets/util/NSString+MD5.h"

using apptest::StandInScreen;
using pf::FakeHttpServer;

namespace {

constexpr const char* kAccount = "nick@example.test";
// Plain text on purpose: the tests compare what is passed on with its MD5 digest. Its six
// characters are enough for the length check, which refuses "12345" and accepts "123456".
constexpr const char* kPassword = "secret";
// The upload key is appended directly to this base, so the closing slash has to stay.
constexpr const char* kPublicBase = "http://cdn.example.test/public/";

// A picture of the size in points, at scale 1: a colour on its left half, another on its right.
std::shared_ptr<const pf::UIImage> picture(pf::CGFloat width, pf::CGFloat height) {
    // Scale 1 makes points equal pixels, so a size asked for here can be compared with the size
    // decoded from the written file.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, height), true, 1);
    auto context = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(0.9f, 0.3f, 0.2f, 1));
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, width / 2, height));
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(0.2f, 0.5f, 0.9f, 1));
    pf::CGContextFillRect(context, pf::CGRectMake(width / 2, 0, width - width / 2, height));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// A null picture leaves its key out. With both null the result is an empty dictionary, which is a
// different case from passing no dictionary at all.
std::shared_ptr<pf::Dictionary> pickerInfo(const std::shared_ptr<const pf::UIImage>& original,
                                           const std::shared_ptr<const pf::UIImage>& edited) {
    auto info = pf::MutableDictionary::create();
    if (original) {
        info->setObject(std::const_pointer_cast<pf::UIImage>(original), pf::UIImagePickerControllerOriginalImage);
    }
    if (edited) {
        info->setObject(std::const_pointer_cast<pf::UIImage>(edited), pf::UIImagePickerControllerEditedImage);
    }
    return info;
}

// The size of the picture written at the path; zero when there is none.
pf::CGSize writtenSize(const std::string& path) {
    // A missing file and bytes that do not decode both end as zero, so a size that matches also
    // proves the file is a readable picture.
    auto bytes = pf::FileUtil::readFile(path);
    auto image = bytes ? pf::UIImage::imageWithData(reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                                    bytes->size())
                       : nullptr;
    return image ? image->size() : pf::CGSizeZero;
}

class RegisterTest : public signintest::SignInTest {
protected:
    RegisterTest() {
        fx.show(StandInScreen::make("BootViewController"));
        screen = RegisterViewController::create();
        fx.navigation->pushViewController(screen, false);
        fx.settle(1);
    }
    // Sets the texts directly, without the keyboard, so neither the focus nor the Return handling
    // is involved.
    void fill(const std::string& account, const std::string& password, const std::string& nickName) {
        screen->accountTextField()->setText(account);
        screen->passwordTextField()->setText(password);
        screen->nickNameTextField()->setText(nickName);
    }
    std::shared_ptr<RegisterViewController> screen;
};

TEST_F(RegisterTest, TheEntriesAreCheckedInOrderAndOnlyTheFirstFailureIsAlerted) {
    EXPECT_TRUE(screen->boxButton()->isSelected()) << "the terms start accepted";
    EXPECT_TRUE(screen->accountTextField()->isFirstResponder());
    struct Case {
        bool terms;
        const char* account;
        const char* password;
        const char* nickName;
        const char* alert; // empty: passes
    };
    // Twenty characters is the longest nickname accepted and 21 the first refused; at the lower
    // end "n" fails and "ni" passes. The strings are named because the table keeps only their
    // character pointers.
    const std::string twenty(20, 'n');
    const std::string twentyOne(21, 'n');
    // The early rows leave later entries wrong as well, which is what proves the order: the first
    // row fails on everything yet expects only the terms alert, and the second has an empty
    // password and nickname but reports the account.
    const Case cases[] = {
        {false, "", "", "", "TERMS_TIP"},
        {true, "nick", "", "", "Not_phone_Or_Email"},
        {true, "13800000001", "12345", "", "Passwd_length_less_six"},
        {true, kAccount, kPassword, "", "NICK_NAME_EMPTY_PROMPT"},
        {true, kAccount, kPassword, "n", "NICK_NAME_LENGTH_PROMPT"},
        {true, kAccount, kPassword, twentyOne.c_str(), "NICK_NAME_LENGTH_PROMPT"},
        {true, kAccount, kPassword, "ni ck", "NICK_NAME_FORMAT_PROMPT"},
        {true, kAccount, kPassword, "昵称!", "NICK_NAME_FORMAT_PROMPT"},
        {true, kAccount, "123456", "ni", ""},
        {true, kAccount, kPassword, twenty.c_str(), ""},
        {true, kAccount, kPassword, "小明_7", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / " + c.password + " / " + c.nickName);
        // The box is a toggle, so it is tapped only when its state differs from the row's: once
        // for the first row, once more for the second, and not again. The loop therefore ends with
        // the terms accepted, and the single tap after it withdraws them.
        if (screen->boxButton()->isSelected() != c.terms) {
            fx.driver.tap(*screen->boxButton());
        }
        fill(c.account, c.password, c.nickName);
        EXPECT_EQ(screen->firstFailedCheck(), c.alert);
    }
    // A failure alerts its title and sends nothing.
    fx.driver.tap(*screen->boxButton());
    fill("", "", "");
    fx.driver.tap(*screen->nextButton());
    // The part after the bar is the alert's message, empty here; a refused registration fills it
    // with the server's text.
    EXPECT_EQ(takeAlert(), pf::localizedString("TERMS_TIP") + "|");
    EXPECT_FALSE(waiting());
    EXPECT_EQ(frameCount(ZRCommand::CheckAccount), 0u);
}

TEST_F(RegisterTest, FreeAccountAndNickNameLeadToTheAvatarStepWithThePasswordsDigest) {
    // The replies are used up in order: the first tap is refused with a message, the second finds
    // the names free.
    fx.appServer.queueReply(ZRCommand::CheckAccount, reply(1, "The nick name is taken"));
    fx.appServer.queueReply(ZRCommand::CheckAccount, reply(0, ""));
    fill(kAccount, kPassword, "Nick2");
    // Index 1 of the chooser is expected to arrive at the avatar step as gender 2.
    screen->genderChooserView()->setSelectedIndex(1);
    // Recording has to begin before the tap, or the refusal could be posted with nobody listening.
    recordFinalMessages({"kCheckAccountFailed"});
    fx.driver.tap(*screen->nextButton());
    EXPECT_TRUE(waiting());
    auto sent = frames(ZRCommand::CheckAccount);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->textForKey("userName"), kAccount);
    EXPECT_EQ(sent[0]->textForKey("petName"), "Nick2");
    ASSERT_TRUE(waitUntil([&] { return !finalMessages.empty(); }));
    EXPECT_EQ(finalMessages, std::vector<std::string>{"The nick name is taken"});
    fx.settle(3);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(fx.navigation->viewControllers().size(), 2u);

    fx.driver.tap(*screen->nextButton());
    ASSERT_TRUE(waitUntil([&] { return fx.navigation->viewControllers().size() == 3; }));
    auto avatar = std::dynamic_pointer_cast<AvatarPickerViewController>(fx.navigation->viewControllers().back());
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->account(), kAccount);
    // The avatar step is handed the digest, not the password as typed.
    EXPECT_EQ(avatar->password(), NSString_MD5::md5String(kPassword));
    EXPECT_EQ(avatar->nickName(), "Nick2");
    EXPECT_EQ(avatar->gender(), 2);
    fx.settle(3);
    EXPECT_FALSE(waiting());
}

TEST_F(RegisterTest, ReturnMovesThroughTheFieldsAndTheLinkOpensTheTerms) {
    // Nothing is tapped first: the typing lands in the account field because the form opens with
    // it focused, and each line break acts as the Return key.
    fx.driver.type("a@b.test\n");
    EXPECT_TRUE(screen->passwordTextField()->isFirstResponder());
    fx.driver.type("secret\n");
    EXPECT_TRUE(screen->nickNameTextField()->isFirstResponder());
    fx.driver.type("Nick\n");
    EXPECT_FALSE(screen->nickNameTextField()->isFirstResponder());
    // Return in the last field only closes the keyboard; it does not submit the form.
    EXPECT_EQ(frameCount(ZRCommand::CheckAccount), 0u);
    screen->onShowTerms();
    fx.settle(1);
    EXPECT_EQ(fx.screens->requests, std::vector<std::string>{"terms"});
    EXPECT_STREQ(fx.navigation->viewControllers().back()->className(), "TermsViewController");
}

TEST_F(RegisterTest, Golden) {
    fill(kAccount, kPassword, "Nick");
    // A touch beside the fields closes the keyboard.
    fx.driver.tap(pf::CGPointMake(160, 480));
    fx.settle(1);
    EXPECT_FALSE(screen->accountTextField()->isFirstResponder());
    fx.expectGoldens("RegisterScreen");
}

// The avatar step, with the storage service and the public bucket's address on loopback.
class AvatarTest : public signintest::SignInTest {
protected:
    AvatarTest() {
        // The handler reads uploadFails at each request, so a test can switch the storage to
        // failing after the fixture is built.
        storage.route("POST", "/", [this](const FakeHttpServer::Request&) {
            return uploadFails ? FakeHttpServer::Response::text(500, R"({"error":"storage is down"})")
                               : FakeHttpServer::Response::text(200, R"({"hash":"Fh8xVqod"})");
        });
        fx.show(StandInScreen::make("RegisterViewController"));
        screen = makeStep();
        fx.navigation->pushViewController(screen, false);
        fx.settle(1);
    }
    // Fills in what the form would have passed on, the password already as its digest. It is
    // static and pushes nothing, so a test can also make a second step.
    static std::shared_ptr<AvatarPickerViewController> makeStep() {
        auto step = AvatarPickerViewController::create();
        step->setAccount(std::string(kAccount));
        step->setPassword(NSString_MD5::md5String(kPassword));
        step->setNickName(std::string("Nick"));
        step->setGender(2);
        return step;
    }
    // Picks the picture through the library picker, as the user would, and waits for it to be prepared.
    void pick(const std::shared_ptr<const pf::UIImage>& image) {
        fx.driver.tap(*screen->photoLibraryButton());
        fx.settle(1);
        ASSERT_TRUE(fx.driver.pickImage(image));
        // The path is static rather than kept by a screen, so waiting for it to appear works for
        // the first picture of a test; the tests here call pick once each.
        ASSERT_TRUE(waitUntil([] { return AvatarPickerViewController::avatarPath().has_value(); }));
        fx.settle(1);
    }
    std::size_t uploads() {
        std::size_t count = 0;
        for (const auto& request : storage.requests()) {
            // The comparison adds one for a POST and zero for another method.
            count += request.method == "POST";
        }
        return count;
    }

    FakeHttpServer storage;
    // Declared after the storage server because its address is read from that server; both keys
    // are in place before the constructor body makes the screen.
    pf::InfoKey uploadURL{CirroSimpleUploader::kUploadURLKey, storage.url("/")};
    pf::InfoKey publicBase{ZRChatServices::kPublicBucketBaseKey, kPublicBase};
    bool uploadFails = false;
    std::shared_ptr<AvatarPickerViewController> screen;
};

TEST_F(AvatarTest, PicturesAreMadeSquareAtMost2048AndTinyOnesRefused) {
    struct Case {
        pf::CGSize original;
        pf::CGSize edited;
        pf::CGSize written; // zero: refused
    };
    // Both pictures need at least 320 on each side, so a 300 original is refused even with a 400
    // edit. The edited one is written: 400 x 400 edited to 321 x 320 gives 320 x 320. The square
    // takes the shorter side, capped at 2048: 3000 x 2000 gives 2000, 3000 x 2600 gives 2048.
    const Case cases[] = {
        {{320, 320}, {320, 320}, {320, 320}},
        {{3000, 2000}, {3000, 2000}, {2000, 2000}},
        {{2000, 3000}, {2000, 2400}, {2000, 2000}},
        {{3000, 2600}, {3000, 2600}, {2048, 2048}},
        {{2100, 2100}, {2100, 2100}, {2048, 2048}},
        {{400, 400}, {321, 320}, {320, 320}},
        {{319, 400}, {319, 400}, {0, 0}},
        {{400, 400}, {300, 300}, {0, 0}},
        {{300, 300}, {400, 400}, {0, 0}},
    };
    const std::string path = AvatarPickerViewController::photoPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edited.width) + " x " + std::to_string(c.edited.height));
        // Without this, a file from the row before would still be there and a refused row would
        // seem to have written one.
        pf::FileUtil::remove(path);
        auto prepared = AvatarPickerViewController::preparePicture(
            pickerInfo(picture(c.original.width, c.original.height), picture(c.edited.width, c.edited.height)), path);
        const bool accepted = c.written.width > 0;
        EXPECT_EQ(prepared.screenCopy != nullptr, accepted);
        EXPECT_EQ(pf::FileUtil::exists(path), accepted);
        if (accepted) {
            EXPECT_EQ(prepared.written->size(), c.written);
            EXPECT_EQ(writtenSize(path), pf::CGSizeMake(std::round(c.written.width), std::round(c.written.height)));
            // The copy for the screen has one fixed size, whatever the size of the written
            // picture.
            EXPECT_EQ(prepared.screenCopy->size(), pf::CGSizeMake(260, 260));
            EXPECT_EQ(prepared.path, path);
        }
    }
}

TEST_F(AvatarTest, TheScreenShowsAPreparedPictureAndAlertsARefusedOne) {
    // Only fills the delegate's picker parameter; it is never presented, so these calls test the
    // handling of the answer alone.
    auto picker = pf::UIViewController::create<pf::UIImagePickerController>();
    // Through the delegate: a picture too small, then no pictures at all.
    screen->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, pickerInfo(picture(200, 200), picture(200, 200)));
    ASSERT_TRUE(waitUntil([] { return pf::UIAlertView::frontAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT") + "|");
    screen->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, pickerInfo(nullptr, nullptr));
    ASSERT_TRUE(waitUntil([] { return pf::UIAlertView::frontAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT") + "|");
    screen->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, nullptr);
    ASSERT_TRUE(waitUntil([] { return pf::UIAlertView::frontAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT") + "|");
    // Three refusals later there is still neither a stored path nor a picture on show.
    EXPECT_FALSE(AvatarPickerViewController::avatarPath());
    EXPECT_FALSE(screen->avatarView()->image());

    // No picture yet: the done button only alerts.
    fx.driver.tap(*screen->doneButton());
    EXPECT_EQ(takeAlert(), pf::localizedString("AVATAR_WARNING") + "|");
    EXPECT_EQ(uploads(), 0u);

    pick(picture(640, 480));
    EXPECT_EQ(AvatarPickerViewController::avatarPath(), AvatarPickerViewController::photoPath());
    ASSERT_TRUE(screen->avatarView()->image());
    // The 640 x 480 picture is written as 480 x 480, but this step shows the 260 copy made for it.
    EXPECT_EQ(screen->avatarView()->image()->size(), pf::CGSizeMake(260, 260));
    EXPECT_FALSE(fx.navigation->presentedViewController()) << "the picker is dismissed";

    // The step opened again in this run shows the picture prepared before.
    auto again = makeStep();
    fx.navigation->pushViewController(again, false);
    fx.settle(1);
    ASSERT_TRUE(again->avatarView()->image());
    // The new step has the written size, not the 260 copy: it takes the picture from the earlier
    // preparation.
    EXPECT_EQ(again->avatarView()->image()->size(), pf::CGSizeMake(480, 480));
}

TEST_F(AvatarTest, TheUploadedPicturesAddressRegistersTheAccount) {
    fx.appServer.setReply(ZRCommand::Register, reply(0, "", R"({"userInfo":{"userId":12,"petName":"Nick"}})"));
    pick(picture(400, 400));
    fx.driver.tap(*screen->doneButton());
    EXPECT_TRUE(waiting());
    auto sent = frames(ZRCommand::Register);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(uploads(), 1u);
    ASSERT_TRUE(screen->uploader());
    // Read while the registration is still unanswered; the uploader is gone once an attempt has
    // failed.
    const std::string key = screen->uploader()->key();
    EXPECT_EQ(key.size(), 27u);
    EXPECT_NE(storage.requests()[0].body.find(key), std::string::npos);
    EXPECT_EQ(sent[0]->textForKey("userName"), kAccount);
    EXPECT_EQ(sent[0]->textForKey("pwd"), NSString_MD5::md5String(kPassword));
    EXPECT_EQ(sent[0]->textForKey("petName"), "Nick");
    // The registration can only be sent after the upload, since it carries the address built from
    // the upload's key.
    EXPECT_EQ(sent[0]->textForKey("pic"), kPublicBase + key);
    EXPECT_EQ(sent[0]->integerForKey("sex"), 2);
    // Searches the raw frame, so the plain password would be found under whatever field it was
    // sent.
    EXPECT_EQ(fx.appServer.frames(ZRCommand::Register)[0].body.find(kPassword), std::string::npos);

    ASSERT_TRUE(waitUntil([&] { return !roots->calls.empty(); }));
    EXPECT_EQ(roots->calls, std::vector<std::string>{"loadUI"});
    EXPECT_TRUE(fx.signedIn());
    fx.settle(3);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(fx.events(), std::vector<std::string>{"REGISTER"});
}

TEST_F(AvatarTest, AFailedUploadEndsTheWaitSilentlyAndTheNextTapUploadsAgain) {
    uploadFails = true;
    pick(picture(400, 400));
    fx.driver.tap(*screen->doneButton());
    EXPECT_TRUE(waiting());
    // The dropped uploader is the sign that the failure was handled; there is no alert to wait
    // for.
    ASSERT_TRUE(waitUntil([&] { return !screen->uploader(); }));
    fx.settle(3);
    EXPECT_FALSE(waiting());
    EXPECT_FALSE(pf::UIAlertView::frontAlert());
    EXPECT_EQ(frameCount(ZRCommand::Register), 0u);

    fx.driver.tap(*screen->doneButton());
    // Storage is still failing here: the point is only that a second upload starts, so the first
    // failure left nothing blocking the button.
    ASSERT_TRUE(waitUntil([&] { return uploads() == 2; }));
}

TEST_F(AvatarTest, ARefusedRegistrationSignsOutAlertsAndTheNextTapUploadsAndRegistersAgain) {
    // A standing reply, not a queued one, so the second registration below is answered the same
    // way.
    fx.appServer.setReply(ZRCommand::Register, reply(1, "The account is taken"));
    pick(picture(400, 400));
    fx.driver.tap(*screen->doneButton());
    ASSERT_TRUE(waitUntil([] { return pf::UIAlertView::frontAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), pf::localizedString("REGISTER_FAILED") + "|The account is taken");
    EXPECT_FALSE(fx.client()->authorizationInfo());
    EXPECT_FALSE(screen->uploader());
    fx.settle(3);
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(roots->calls.empty());

    fx.driver.tap(*screen->doneButton());
    // Totals over both taps: the second attempt uploads the picture again instead of reusing the
    // first address.
    EXPECT_EQ(frames(ZRCommand::Register, 2).size(), 2u);
    EXPECT_EQ(uploads(), 2u);
}

TEST_F(AvatarTest, ARegistrationTheClientCannotStartEndsTheWaitAndLetsTheNextTapTryAgain) {
    fx.appServer.setHoldReplies(true);
    // With replies held, this sign-in for another account stays unfinished and keeps the client
    // from starting a registration.
    ASSERT_TRUE(fx.client()->signInWithAccount(std::string("13800000002"), NSString_MD5::md5String("other1")));
    pick(picture(400, 400));
    fx.driver.tap(*screen->doneButton());
    // The upload itself succeeds; it is the step after it that cannot begin.
    ASSERT_TRUE(waitUntil([&] { return !screen->uploader() && uploads() == 1; }));
    // This failure is told in the waiting overlay's text, unlike a refusal by the server, which
    // raises an alert.
    EXPECT_EQ(waitingText(), pf::localizedString("REGISTER_FAILED"));
    fx.settle(3);
    EXPECT_FALSE(waiting());
    // Posted by hand to show that the screen stopped listening after the failed start; if it still
    // observed, the main interface would be loaded for an account never registered.
    pf::NotificationCenter::defaultCenter().postNotification("kRegisterOK");
    fx.driver.drain();
    EXPECT_TRUE(roots->calls.empty()) << "nothing observed";

    // The held sign-in dropped, the next tap uploads and registers again.
    fx.signOut();
    fx.appServer.setHoldReplies(false);
    fx.driver.tap(*screen->doneButton());
    // One frame in total, so the first tap sent no registration, although it did upload, which is
    // why the uploads come to two.
    EXPECT_EQ(frames(ZRCommand::Register).size(), 1u);
    EXPECT_EQ(uploads(), 2u);
}

TEST_F(AvatarTest, Golden) {
    // The step as it first opens, with no picture picked.
    fx.expectGoldens("AvatarScreen");
}

} // namespace
