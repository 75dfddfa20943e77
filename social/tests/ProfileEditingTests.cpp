// Profile editing: the fields and their limits, the photo road, saving with its checks, the upload and the
// update-user-info request (command 26) on the fixture's app server, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/ZRNavigationController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ZRChatServices.h"
#include "core/client/ZRClient.h"
#include "core/model/ZRClientUser.h"
#include "core/packets/ZRCommand.h"
#include "core/packets/ZRPacketRecvBase.h"
#include "core/services/ZRCoreServices.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/cache/MCWebImageManagerDelegate.h"
#include "media/transfer/CirroSimpleUploader.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/base/UINotifications.h"
#include "platform/ui/base/Value.h"
#include "platform/ui/graphics/UIGraphics.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/Renderer.h"
#include "platform/ui/kit/UIAlertView.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UIImagePickerController.h"
#include "platform/ui/kit/UILabel.h"
#include "social/profile/UserSettingsViewController.h"
#include "social/tests/SettingsTestKit.h"
#include "widgets/controls/KMTextField.h"
#include "widgets/controls/KXToastView.h"
#include "widgets/controls/ZRActivityView.h"
#include "widgets/controls/ZRGenderChooserView.h"
#include "widgets/controls/ZRTableView.h"

namespace {

using apptest::ShellScreenFixture;
using pf::FakeHttpServer;
using settingstest::goldens;
using settingstest::json;
using settingstest::reply;

// Ends in a slash, so a key is appended as it stands: the stored avatar becomes this base plus
// "old-avatar", and the upload test counts the key's characters from the end of this text.
constexpr const char* kPublicBase = "http://cdn.example.test/public/";

// Repeats whole texts, not bytes. repeat("Ab", 10) has 20 characters, and repeat("名", 19) has 19
// characters although it takes 57 bytes in UTF-8. A count of zero gives an empty string.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// A picture of the size in points, at scale 1: a colour on its left half, another on its right.
std::shared_ptr<const pf::UIImage> picture(pf::CGFloat width, pf::CGFloat height) {
    // At scale 1 a point is a pixel, so the sizes in the photo tests are also the pixel sizes that
    // the photo rules measure.
    pf::UIGraphicsBeginImageContextWithOptions(pf::CGSizeMake(width, height), true, 1);
    auto context = pf::UIGraphicsGetCurrentContext();
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(0.95f, 0.6f, 0.2f, 1));
    pf::CGContextFillRect(context, pf::CGRectMake(0, 0, width / 2, height));
    pf::CGContextSetFillColorWithColor(context, pf::UIColor::colorWithRed(0.2f, 0.6f, 0.9f, 1));
    // The right half takes whatever width the left half leaves, so the two rectangles meet and
    // cover the whole picture: a width of 319 is split into 159.5 and 159.5.
    pf::CGContextFillRect(context, pf::CGRectMake(width / 2, 0, width - width / 2, height));
    return pf::UIGraphicsEndImageContextTakingImage();
}

// Builds what the picker would hand to its delegate. The two pictures are separate arguments
// because a photo can be refused for the size of either one. The casts only let const pictures
// into a dictionary of non-const objects.
std::shared_ptr<pf::Dictionary> pickerInfo(const std::shared_ptr<const pf::UIImage>& original,
                                           const std::shared_ptr<const pf::UIImage>& edited) {
    auto info = pf::MutableDictionary::create();
    info->setObject(std::const_pointer_cast<pf::UIImage>(original), pf::UIImagePickerControllerOriginalImage);
    info->setObject(std::const_pointer_cast<pf::UIImage>(edited), pf::UIImagePickerControllerEditedImage);
    return info;
}

// Reads the photo back from the disk and decodes it, so the check is on what was really written
// and not on an object in memory. A file that is missing or cannot be decoded gives the zero size,
// which equals no accepted size in the table of cases.
pf::CGSize writtenSize(const std::string& path) {
    auto bytes = pf::FileUtil::readFile(path);
    auto image = bytes ? pf::UIImage::imageWithData(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size())
                       : nullptr;
    return image ? image->size() : pf::CGSizeZero;
}

// Waits for one picture from the image manager. Both outcomes set done, so a wait on it ends after
// a failure too; the picture then stays null, and that is how the caller tells the two apart.
struct LoadedImage : MCWebImageManagerDelegate {
    bool done = false;
    std::shared_ptr<const pf::UIImage> image;
    void webImageManagerDidFinishWithImage(MCWebImageManager&, const std::shared_ptr<const pf::UIImage>& i) override {
        image = i;
        done = true;
    }
    void webImageManagerDidFailWithError(MCWebImageManager&, const std::shared_ptr<pf::Error>&) override {
        done = true;
    }
};

// Each test gets its own shell, storage server and signed-in user, set to known values before a
// screen opens. The usual order is open(), then the fields or pick(), then onSave(), then a wait
// for the indicator's text. Requests and uploads are counted from the start of the test, so a loop
// over cases has to compare with the count before its own save.
class ProfileEditingTest : public ::testing::Test {
protected:
    ProfileEditingTest() {
        // The handler reads the flag at each request, so a test can let one upload fail and the
        // next succeed without setting the route again.
        storage.route("POST", "/", [this](const FakeHttpServer::Request&) {
            return uploadFails ? FakeHttpServer::Response::text(500, R"({"error":"storage is down"})")
                               : FakeHttpServer::Response::text(200, R"({"hash":"Fh8xVqod"})");
        });
        auto me = user();
        me->setAge(23);
        // The stored gender is one more than the chooser's index: 2 here shows as index 1, and
        // index 0 is sent as sex 1. Cases that mean "gender unchanged" therefore pass 1.
        me->setGender(2);
        me->setSignature(std::string("Hello there"));
        me->setAvatarURL(std::string(kPublicBase) + "old-avatar");
        me->prepareForDisplay();
    }
    // The toast is a shared instance that outlives the fixture. Without the reset its last text
    // could be read by the next test.
    ~ProfileEditingTest() override { KXToastView::resetSharedInstance(); }

    static std::shared_ptr<ZRClientUser> user() { return ZRCoreServices::currentUser(); }

    void open() {
        fx.show(apptest::StandInScreen::make("MyUserCenterViewController"));
        screen = UserSettingsViewController::create();
        fx.navigation->pushViewController(screen, false);
        fx.settle(1);
    }
    bool waitUntil(const std::function<bool()>& predicate) { return fx.waitForServers(predicate); }
    // The shared indicator's text ("" when none shows).
    static std::string indicatorTitle() {
        auto indicator = ZRViewController::sharedActivityView();
        return indicator && indicator->textLabel() ? indicator->textLabel()->text() : std::string();
    }
    // The bodies of the update requests so far in this test, oldest first: back() is the latest
    // one.
    std::vector<pf::Id> requests() { return settingstest::bodies(fx, ZRCommand::UpdateUserInfo); }
    std::size_t uploads() const {
        std::size_t count = 0;
        for (const auto& request : storage.requests()) {
            // Adds the comparison as 0 or 1. An upload answered with status 500 counts as well, so
            // a failed upload and its retry make 2.
            count += request.method == "POST";
        }
        return count;
    }
    // Sets the texts directly, without typing, so values such as "-5" or "2a" get into the age
    // field whatever its keyboard offers. The gender is not set here; a test that needs another
    // one sets the chooser itself.
    void setFields(const std::string& name, const std::string& age, const std::string& signature) {
        screen->nameTextField()->setText(name);
        screen->ageTextField()->setText(age);
        screen->signatureTextField()->setText(signature);
    }
    // Picks the picture through the action sheet and the library, as the user would, and waits for it.
    void pick(const std::shared_ptr<const pf::UIImage>& image, const std::shared_ptr<const pf::UIImage>& original) {
        // A failed ASSERT in this helper returns from the helper and not from the test, so callers
        // check the outcome themselves, by newPhotoPath() or the alert.
        fx.driver.tap(*screen->userHeadButton());
        fx.settle(0.5);
        auto sheet = fx.driver.sheet();
        ASSERT_TRUE(sheet);
        sheet.tap(pf::localizedString("PICK_FROM_LIBRARY"));
        fx.settle(1);
        auto picker = dynamic_cast<pf::UIImagePickerController*>(fx.navigation->presentedViewController());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->sourceType(), pf::UIImagePickerControllerSourceTypePhotoLibrary);
        // Compares the pointers and not the pixels. Only one and the same object passed twice goes
        // through the driver; two calls of picture(640, 480) make two objects, and the delegate is
        // then called directly with both pictures.
        if (original == image) {
            ASSERT_TRUE(fx.driver.pickImage(image));
        } else {
            screen->imagePickerControllerDidFinishPickingMediaWithInfo(*picker, pickerInfo(original, image));
        }
        // The picture is handled before the picker is gone, and an alert or the new button image
        // is looked at after that, so the helper waits for the dismissal and then lets the screen
        // settle.
        ASSERT_TRUE(waitUntil([&] { return !fx.navigation->presentedViewController(); }));
        fx.settle(1);
    }
    // Compares twice: the described view tree under the plain name, and the pixels rendered at
    // scale 2 under the name with "@2" added, such as "profile_editing@2". Pending work is drained
    // first, so that both see the same finished state.
    void expectGoldens(const std::string& name) {
        fx.driver.drain();
        KM_EXPECT_TEXT_GOLDEN(goldens(), name, fx.driver.describe());
        KM_EXPECT_GOLDEN(goldens(), name + "@2", pf::Renderer::render(2));
        fx.driver.screenshot(name, 2);
    }
    // Takes the front alert away with its cancel button and returns its title. With no alert it
    // returns an empty string, so comparing the result with "" checks that nothing was asked. The
    // title is copied before the tap closes the alert.
    std::string takeAlert() {
        fx.driver.drain();
        if (!pf::UIAlertView::frontAlert()) {
            return {};
        }
        auto alert = fx.driver.alert();
        std::string title = alert.alert->title();
        alert.tap(alert.alert->buttonTitleAtIndex(alert.alert->cancelButtonIndex()));
        return title;
    }

    // The order of these members matters. They are built from top to bottom, so the storage server
    // exists when its address is put under the upload key, and they are destroyed in reverse, so
    // the screen goes first and the settings go before the server they name.
    ShellScreenFixture fx;
    FakeHttpServer storage;
    pf::InfoKey uploadURL{CirroSimpleUploader::kUploadURLKey, storage.url("/")};
    pf::InfoKey publicBase{ZRChatServices::kPublicBucketBaseKey, kPublicBase};
    bool uploadFails = false;
    std::shared_ptr<UserSettingsViewController> screen;
};

TEST_F(ProfileEditingTest, TheRowsShowTheUserAndTheGolden) {
    open();
    EXPECT_EQ(screen->title(), pf::localizedString("USER_SETTINGS"));
    EXPECT_EQ(screen->nameTextField()->text(), ShellScreenFixture::kSignedInNickName);
    EXPECT_EQ(screen->ageTextField()->text(), "23");
    EXPECT_EQ(screen->signatureTextField()->text(), "Hello there");
    EXPECT_EQ(screen->genderChooserView()->selectedIndex(), 1u) << "gender 2 is the girl";
    EXPECT_EQ(screen->ageTextField()->keyboardType(), pf::UIKeyboardTypeNumberPad);
    for (const char* key : {"PHOTO", "NICKNAME", "AGE", "SIGNATURE"}) {
        auto* label = fx.driver.findText(pf::localizedString(key));
        ASSERT_NE(label, nullptr) << key;
        // A null view means window coordinates, so the margin is measured from the window's edge
        // and not from the cell that holds the label.
        EXPECT_GE(label->convertRectToView(label->bounds(), nullptr).origin.x, 10) << key << ": the app's margin";
    }
    EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(0, 0)).size.height,
              80);
    // The table starts below the 64 points of the bars and ends at 64 + 504 = 568. The keyboard
    // test relies on the same 504 as the full height.
    EXPECT_EQ(screen->tableView()->frame(), pf::CGRectMake(0, 64, 320, 504));
    expectGoldens("profile_editing");
}

TEST_F(ProfileEditingTest, LengthLimitsTakeWhatFitsSayWhyAndAllowDeletions) {
    open();
    // The field is a pointer to the getter, so one loop can drive all three text fields, and act
    // is the one edit under test. Cases that expect no toast leave told out and get 0.
    struct Case {
        const char* what;
        KMTextField* (UserSettingsViewController::*field)() const;
        std::string start;
        std::function<void(pf::UIDriver&)> act;
        std::string expected;
        int told = 0; // the limit the toast names; 0 for no toast
    };
    const std::string forty = repeat("s", 40);
    // The limits are 20 characters for the nick name, 3 for the age and 40 for the signature. They
    // count characters, not bytes: 19 CJK characters and one more make 20 and fit. A paste keeps
    // the front part that fits: after 18 letters "xyz" adds "xy". A deletion passes even when the
    // text stays too long, as from 45 to 44.
    const std::vector<Case> cases = {
        {"a 21st character of the nick name", &UserSettingsViewController::nameTextField, repeat("n", 20),
         [](pf::UIDriver& d) { d.type("x"); }, repeat("n", 20), 20},
        {"a nick name of 20 CJK characters", &UserSettingsViewController::nameTextField, repeat("名", 19),
         [](pf::UIDriver& d) { d.type("字"); }, repeat("名", 19) + "字"},
        {"a 4th digit of the age", &UserSettingsViewController::ageTextField, "123",
         [](pf::UIDriver& d) { d.type("4"); }, "123", 3},
        {"a 50-character paste into the signature takes the 40 that fit",
         &UserSettingsViewController::signatureTextField, "", [](pf::UIDriver& d) { d.paste(repeat("p", 50)); },
         repeat("p", 40), 40},
        {"a 10,000-character paste into the nick name takes the 20 that fit",
         &UserSettingsViewController::nameTextField, "", [](pf::UIDriver& d) { d.paste(repeat("Ab", 5000)); },
         repeat("Ab", 10), 20},
        {"a paste after a kept text fills the rest", &UserSettingsViewController::nameTextField, repeat("n", 18),
         [](pf::UIDriver& d) { d.paste("xyz"); }, repeat("n", 18) + "xy", 20},
        {"a paste of digits into the age", &UserSettingsViewController::ageTextField, "",
         [](pf::UIDriver& d) { d.paste("12345"); }, "123", 3},
        {"a 40-character paste into the signature", &UserSettingsViewController::signatureTextField, "",
         [forty](pf::UIDriver& d) { d.paste(forty); }, forty},
        {"deleting from a 40-character signature", &UserSettingsViewController::signatureTextField, forty,
         [](pf::UIDriver& d) { d.backspace(); }, repeat("s", 39)},
        {"deleting from an over-long signature", &UserSettingsViewController::signatureTextField, repeat("s", 45),
         [](pf::UIDriver& d) { d.backspace(); }, repeat("s", 44)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The inner parentheses are needed: a call binds tighter than ->*, so without them the
        // line would not compile.
        KMTextField* field = (screen.get()->*c.field)();
        // Setting the text by code is not cut to the limit, which is how the last case can start
        // with 45 characters in a field that takes 40.
        field->setText(c.start);
        ASSERT_TRUE(fx.driver.focus(*field));
        // Drops the toast of the case before. The first case leaves a toast naming 20, and the
        // second expects none, so an old text would make it fail.
        KXToastView::resetSharedInstance();
        c.act(fx.driver);
        EXPECT_EQ(field->text(), c.expected);
        // What is left out is said, never nothing; a change that fits says nothing.
        const std::string said = KXToastView::sharedInstance()->titleText().value_or("");
        EXPECT_EQ(said, c.told ? pf::stringWithFormat(pf::localizedString("TEXT_LENGTH_LIMIT").c_str(), c.told)
                               : std::string());
    }
}

TEST_F(ProfileEditingTest, ReturnMovesNameAgeSignatureAndTheTableFollowsTheKeyboard) {
    open();
    ASSERT_TRUE(fx.driver.focus(*screen->nameTextField()));
    fx.settle(1);
    EXPECT_GT(screen->keyboardHeight(), 0) << "the keyboard told its height";
    // The table gives up exactly the keyboard's height, so the expected value follows whatever
    // height was announced and does not depend on one keyboard.
    EXPECT_EQ(screen->tableView()->frame().size.height, 504 - screen->keyboardHeight());
    // Rows are counted from 0 at the photo, so the nick name is row 1 and the age row 2. The value
    // falls back to 0 once no field is being edited.
    EXPECT_EQ(screen->currentEditingRow(), 1);
    fx.driver.pressReturn();
    EXPECT_TRUE(screen->ageTextField()->isFirstResponder());
    EXPECT_EQ(screen->currentEditingRow(), 2);
    fx.driver.pressReturn();
    EXPECT_TRUE(screen->signatureTextField()->isFirstResponder());
    // The signature is the last in the chain, so Return ends editing here where the two before it
    // moved on to the next field.
    fx.driver.pressReturn();
    EXPECT_FALSE(screen->signatureTextField()->isFirstResponder());
    fx.settle(1);
    EXPECT_EQ(screen->currentEditingRow(), 0);
    EXPECT_EQ(screen->tableView()->frame().size.height, 504) << "the whole page again";

    // A keyboard of another height while editing shortens the table by it; a tap on the table ends editing.
    ASSERT_TRUE(fx.driver.focus(*screen->signatureTextField()));
    auto info = pf::MutableDictionary::create();
    info->setObject(pf::Value::valueWithCGRect(pf::CGRectMake(0, 0, 320, 252)), pf::UIKeyboardBoundsUserInfoKey);
    // Posts the frame change by hand, carrying the bounds the screen reads its height from. With
    // 252 points of keyboard the table keeps 504 - 252 = 252.
    pf::NotificationCenter::defaultCenter().postNotification(pf::UIKeyboardWillChangeFrameNotification, nullptr, info);
    fx.settle(1);
    EXPECT_EQ(screen->keyboardHeight(), 252);
    EXPECT_EQ(screen->tableView()->frame().size.height, 504 - 252);
    screen->onBackgroundTap();
    fx.settle(1);
    EXPECT_FALSE(screen->signatureTextField()->isFirstResponder());
    EXPECT_EQ(screen->tableView()->frame().size.height, 504);
}

TEST_F(ProfileEditingTest, PhotosAreCroppedScaledOrRefused) {
    struct Case {
        pf::CGSize original;
        pf::CGSize edited;
        pf::CGSize written; // zero: refused
    };
    // Both pictures must measure at least 320 on each side: an edited width of 320 passes, 319
    // does not, and an original 319 wide is refused although its edited picture is 400. An
    // accepted picture becomes a square of its shorter side, 640 x 480 giving 480 x 480, and is
    // scaled down to 2048 when larger.
    const Case cases[] = {
        {{640, 480}, {640, 480}, {480, 480}}, {{3000, 3000}, {3000, 3000}, {2048, 2048}},
        {{300, 400}, {300, 400}, {0, 0}},     {{1000, 1000}, {320, 320}, {320, 320}},
        {{1000, 1000}, {319, 400}, {0, 0}},   {{319, 1000}, {400, 400}, {0, 0}},
    };
    const std::string path = UserSettingsViewController::photoPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.edited.width) + " x " + std::to_string(c.edited.height));
        // Every case writes to the same path. A photo left by an accepted case would make the next
        // refusal look as if it had written a file.
        pf::FileUtil::remove(path);
        auto prepared = UserSettingsViewController::preparePhoto(
            pickerInfo(picture(c.original.width, c.original.height), picture(c.edited.width, c.edited.height)), path);
        const bool accepted = c.written.width > 0;
        EXPECT_EQ(prepared.screenCopy != nullptr, accepted);
        EXPECT_EQ(pf::FileUtil::exists(path), accepted);
        if (accepted) {
            EXPECT_EQ(writtenSize(path), c.written);
            // The copy for the screen is 320 x 320 whatever was written, so the 2048 file and the
            // 480 file give the same size here.
            EXPECT_EQ(prepared.screenCopy->size(), pf::CGSizeMake(320, 320));
        }
    }
}

TEST_F(ProfileEditingTest, APickedPhotoShowsAndWaitsATinyOrUnwritableOneIsRefused) {
    open();
    auto before = screen->userHeadButton()->imageForState(pf::UIControlStateNormal);
    // 300 is below the smallest side of 320, so the photo is refused while the button keeps its
    // picture and no photo waits for the save.
    pick(picture(300, 400), picture(300, 400));
    EXPECT_EQ(takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT"));
    EXPECT_FALSE(screen->newPhotoPath());
    EXPECT_EQ(screen->userHeadButton()->imageForState(pf::UIControlStateNormal), before);

    // A folder where the photo should be written: the photo cannot be written.
    const std::string path = UserSettingsViewController::photoPath();
    pf::FileUtil::remove(path);
    // Creating a folder inside the path turns the path itself into a folder, and a photo cannot be
    // written over it. The picture is large enough, so the refusal that follows comes from the
    // writing alone.
    ASSERT_TRUE(pf::FileUtil::createDirectories(path + "/blocked"));
    pick(picture(640, 480), picture(640, 480));
    EXPECT_EQ(takeAlert(), pf::localizedString("TINY_PHOTO_PROMPT"));
    EXPECT_FALSE(screen->newPhotoPath());
    // The folder has to go before the next pick, which needs the same path for a real photo.
    pf::FileUtil::remove(path);

    pick(picture(640, 480), picture(640, 480));
    EXPECT_EQ(takeAlert(), "");
    // A path here means that a photo waits to be uploaded. A refused pick leaves it empty.
    EXPECT_EQ(screen->newPhotoPath(), path);
    auto shown = screen->userHeadButton()->imageForState(pf::UIControlStateNormal);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), pf::CGSizeMake(320, 320));
    expectGoldens("profile_editing_new_avatar");
    EXPECT_EQ(uploads(), 0u) << "nothing goes up before a save";

    // The sheet's cancel button does nothing.
    fx.driver.tap(*screen->userHeadButton());
    fx.settle(0.5);
    fx.driver.sheet().tap(pf::localizedString("CANCEL"));
    fx.settle(1);
    EXPECT_FALSE(fx.navigation->presentedViewController());
    // Its first button opens the camera.
    fx.driver.tap(*screen->userHeadButton());
    fx.settle(0.5);
    fx.driver.sheet().tap(pf::localizedString("TAKE_PHOTO"));
    fx.settle(1);
    auto camera = dynamic_cast<pf::UIImagePickerController*>(fx.navigation->presentedViewController());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->sourceType(), pf::UIImagePickerControllerSourceTypeCamera);
    // Editing gives the picker its edited picture, the one that preparePhoto crops and measures
    // along with the original.
    EXPECT_TRUE(camera->allowsEditing());
    EXPECT_TRUE(fx.driver.cancelPicker());
}

TEST_F(ProfileEditingTest, SavingChecksTheFieldsInOrderAndSendsNothingOnARefusal) {
    open();
    struct Case {
        const char* what;
        std::string name, age, signature;
        unsigned gender;
        std::string expected; // the indicator's title or the toast's text
    };
    // The order shows where two things are wrong at once: "!" is both too short and badly formed
    // and gets the length message, and "Ni ck" with the age "abc" gets the format message. Leading
    // blanks and zeros are dropped before comparing, so " 023" equals the stored 23. Gender 1 is
    // the stored one throughout.
    const std::vector<Case> cases = {
        {"nothing changed", "Nick", "23", "Hello there", 1, "USER_INFO_NOT_CHANGE"},
        {"leading blanks and zeros are nothing new", "  Nick", " 023", "  Hello there", 1, "USER_INFO_NOT_CHANGE"},
        {"an empty nick name", "", "23", "", 1, "NICK_NAME_EMPTY_PROMPT"},
        {"blanks only", "   ", "23", "", 1, "NICK_NAME_EMPTY_PROMPT"},
        {"one character", "N", "23", "", 1, "NICK_NAME_LENGTH_PROMPT"},
        {"a blank inside", "Ni ck", "23", "", 1, "NICK_NAME_FORMAT_PROMPT"},
        {"a sign", "Nick!", "23", "", 1, "NICK_NAME_FORMAT_PROMPT"},
        {"length before format", "!", "abc", "", 1, "NICK_NAME_LENGTH_PROMPT"},
        {"format before age", "Ni ck", "abc", "", 1, "NICK_NAME_FORMAT_PROMPT"},
        {"an age of 000", "Nick", "000", "Hello there", 1, "NEED_RIGHT_AGE"},
        {"an age that is no number", "Nick", "2a", "Hello there", 1, "NEED_RIGHT_AGE"},
        {"a negative age", "Nick", "-5", "Hello there", 1, "NEED_RIGHT_AGE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFields(c.name, c.age, c.signature);
        screen->genderChooserView()->setSelectedIndex(c.gender);
        screen->onSave();
        auto toast = KXToastView::sharedInstance();
        // An unchanged profile is reported in the toast and the refusals in the shared indicator,
        // so the place to read depends on the case.
        const std::string shown =
            c.expected == "USER_INFO_NOT_CHANGE" ? toast->titleText().value_or("") : indicatorTitle();
        EXPECT_EQ(shown, pf::localizedString(c.expected));
        // Time passes and the toast is reset between cases because neighbouring cases expect the
        // same text: the second would pass on the first one's message even if it said nothing
        // itself.
        fx.settle(3);
        KXToastView::resetSharedInstance();
    }
    fx.settle(1);
    // That nothing was sent is checked after the fence and not right after the save, since a
    // request still on its way would not be counted yet.
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UpdateUserInfo).empty());
    EXPECT_EQ(uploads(), 0u);
}

// Names in letters the rule does not take (Hebrew, Arabic) are refused with a message that names the letters it
// takes: Latin ones.
TEST_F(ProfileEditingTest, ANameTypedWithEmojiAndArabicAndSavedFromTheBarSaysWhyItIsRefused) {
    open();
    // Nora, a smile, Arabic "Nora"; "Hi", Hebrew and Arabic "hello".
    const char* names[] = {
        "Nora\xf0\x9f\x98\x80\xd9\x86\xd9\x88\xd8\xb1\xd8\xa7",
        "Hi_\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d_\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7",
    };
    // The names have 9 and 13 characters, well inside the limit of 20, so nothing is cut and the
    // refusal is for the letters. When changing the escapes, note that \x takes in every hex digit
    // after it: here a backslash, an underscore or the closing quote ends each one.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fx.driver.focus(*screen->nameTextField()));
        // Selecting the whole text lets typing replace it. Otherwise the second name would be
        // added to the first and run into the length limit.
        screen->nameTextField()->selectAll();
        fx.driver.type(name);
        fx.driver.tap(*fx.driver.findText(pf::localizedString("SAVE")));
        fx.driver.drain();
        EXPECT_EQ(indicatorTitle(), pf::localizedString("NICK_NAME_FORMAT_PROMPT")) << "a refused save says why";
        // Comparing with the localized string alone would pass whatever its wording is, so a part
        // of the message itself is looked for too.
        EXPECT_NE(indicatorTitle().find("only Latin letters (a\u2013z, A\u2013Z), digits, underscores"),
                  std::string::npos)
            << indicatorTitle();
        fx.settle(3);
    }
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UpdateUserInfo).empty());
}

TEST_F(ProfileEditingTest, AStoredAgeOfZeroShowsZeroAndAsksForAValidAge) {
    // Replaces the age of 23 from the constructor. It has to happen before open(), since the
    // fields are filled from the user as the screen comes up.
    user()->setAge(0);
    user()->prepareForDisplay();
    open();
    EXPECT_EQ(screen->ageTextField()->text(), "0");
    // The changed signature takes the save past the check for an unchanged profile, so that the
    // age is looked at. The refusal then also empties the age field.
    screen->signatureTextField()->setText("New words");
    screen->onSave();
    EXPECT_EQ(indicatorTitle(), pf::localizedString("NEED_RIGHT_AGE"));
    EXPECT_EQ(screen->ageTextField()->text(), "");
    fx.settle(2);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UpdateUserInfo).empty());
}

TEST_F(ProfileEditingTest, ASuccessfulSaveSendsTheFieldsKeepsThemAndPops) {
    open();
    fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0, ""));
    struct Case {
        const char* what;
        std::string name, age, signature;
        unsigned gender;
        std::string request;
    };
    // The nick name is left out of the request when it has not changed, while the other fields go
    // each time: an empty signature is sent as "", and the old avatar's address is sent again.
    // Chooser index 0 goes as sex 1 and index 1 as sex 2.
    const std::vector<Case> cases = {
        {"an unchanged nick name goes as none; 007 as 7", "Nick", "007", "  Hello there", 0,
         R"({"userId":7,"age":7,"sex":1,"signature":"Hello there","pic":"http://cdn.example.test/public/old-avatar"})"},
        {"a new nick name, an empty signature", " Nora_2", "31", "", 1,
         R"({"userId":7,"age":31,"sex":2,"signature":"","pic":"http://cdn.example.test/public/old-avatar",)"
         R"("petName":"Nora_2"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sent = fx.appServer.frames(ZRCommand::UpdateUserInfo).size();
        // A successful save pops the screen, so the second case needs a new one. That one starts
        // from the user the first case stored, with age 7.
        if (!screen->isVisible()) {
            screen = UserSettingsViewController::create();
            fx.navigation->pushViewController(screen, false);
            fx.settle(1);
        }
        setFields(c.name, c.age, c.signature);
        screen->genderChooserView()->setSelectedIndex(c.gender);
        screen->onSave();
        // The answer awaited with virtual time standing: the pop's 0.05 s start only once it is handled, however
        // late it comes on a busy machine.
        ASSERT_TRUE(fx.waitForAnswers());
        ASSERT_EQ(indicatorTitle(), pf::localizedString("MY_INFO_UPDATE_SUCCEDED"));
        auto all = requests();
        ASSERT_EQ(all.size(), sent + 1);
        auto expected = json(c.request);
        ASSERT_TRUE(all.back() && expected);
        // Compares parsed dictionaries, so the order of the keys in the expected text does not
        // matter, but a missing or an extra key does.
        EXPECT_TRUE(all.back()->isEqual(*expected)) << pf::description(all.back());
        // The user took the values; the screen pops 0.05 s later.
        EXPECT_EQ(fx.navigation->topViewController(), screen.get());
        // 0.04 s is still before the pop at 0.05 s, and the further 0.02 s bring the time to 0.06
        // s, just past it. Settling in between would run over the moment being checked.
        fx.driver.advance(0.04);
        EXPECT_EQ(fx.navigation->topViewController(), screen.get());
        fx.driver.advance(0.02);
        fx.settle(1);
        EXPECT_NE(fx.navigation->topViewController(), screen.get());
        EXPECT_FALSE(screen->uploader());
    }
    // These are the values of the last case. Its nick name was typed with a leading blank and is
    // stored without it.
    EXPECT_EQ(user()->nickName(), "Nora_2");
    EXPECT_EQ(user()->age(), 31u);
    EXPECT_EQ(user()->gender(), 2u);
    EXPECT_EQ(user()->signature(), "");
    EXPECT_EQ(user()->avatarURL(), std::string(kPublicBase) + "old-avatar");
}

// Back with a change not saved asks, as the privacy settings do: "Don't save" leaves the user as stored, "Save" saves
// and the screen goes once the answer is in. Unchanged (or changed only by leading spaces), Back leaves at once.
TEST_F(ProfileEditingTest, BackWithAChangeNotSavedAsksWhetherToSave) {
    fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0, ""));
    open();
    auto back = [&] {
        fx.driver.tap(*screen->navigationItem().leftBarButtonItem()->customView());
        fx.driver.drain();
    };
    // Compares addresses. The fixture's pointer keeps the popped screen alive, so a new screen
    // cannot turn up at the same address.
    auto popped = [&] { return fx.navigation->topViewController() != screen.get(); };
    struct Case {
        const char* name;
        const char* answer; // none: not asked
        const char* stored;
    };
    // The order matters, as all cases share one user: the first two must leave "Nick" stored for
    // the next, and the saving case changes it and comes last.
    for (const Case& c : {Case{" Nick", nullptr, "Nick"}, Case{"Nora_2", "DONT_SAVE", "Nick"},
                          Case{"Nora_2", "SAVE", "Nora_2"}}) {
        SCOPED_TRACE(std::string(c.name) + " / " + (c.answer ? c.answer : "not asked"));
        if (popped()) {
            screen = UserSettingsViewController::create();
            fx.navigation->pushViewController(screen, false);
            fx.settle(1);
        }
        fx.driver.focus(*screen->nameTextField());
        screen->nameTextField()->setText(c.name);
        back();
        if (!c.answer) {
            EXPECT_EQ(pf::UIAlertView::frontAlert(), nullptr);
        } else {
            ASSERT_NE(pf::UIAlertView::frontAlert(), nullptr);
            EXPECT_FALSE(popped());
            if (std::string(c.answer) == "SAVE") {
                fx.settle(1);
                expectGoldens("profile_editing_leave");
            }
            auto alert = fx.driver.alert();
            EXPECT_EQ(alert.alert->title(), pf::localizedString("PROFILE_SAVE_PROMPT"));
            alert.tap(pf::localizedString(c.answer));
        }
        ASSERT_TRUE(waitUntil([&] { return popped(); }));
        fx.settle(1);
        EXPECT_EQ(user()->nickName(), c.stored);
    }
    // One request for three cases: leaving unchanged and "Don't save" sent nothing.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(ProfileEditingTest, ARefusalRestoresTheFieldsAndKeepsTheUser) {
    open();
    fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(3, "Name taken"));
    setFields("Other", "40", "Changed");
    screen->genderChooserView()->setSelectedIndex(0);
    screen->onSave();
    // The text the server gives with a status other than 0 is shown as it came.
    ASSERT_TRUE(waitUntil([&] { return indicatorTitle() == "Name taken"; }));
    EXPECT_EQ(screen->nameTextField()->text(), "Nick");
    EXPECT_EQ(screen->ageTextField()->text(), "23");
    EXPECT_EQ(screen->signatureTextField()->text(), "Hello there");
    EXPECT_EQ(screen->genderChooserView()->selectedIndex(), 1u);
    EXPECT_EQ(user()->nickName(), "Nick");
    fx.settle(2);
    EXPECT_EQ(fx.navigation->topViewController(), screen.get()) << "the screen stays";

    // An answer to another screen's profile request (a theme change) is not this screen's.
    screen->nameTextField()->setText("Other");
    // The packet reports success. The screen has no request of its own under way, so it must
    // neither store "Other" on the user nor restore the field nor pop; the three checks below
    // cover these.
    pf::NotificationCenter::defaultCenter().postNotification(
        "kModifyInfoResult", ZRPacketRecvBase::createWithStatusCode<ZRPacketRecvBase>(0));
    fx.settle(1);
    EXPECT_EQ(screen->nameTextField()->text(), "Other");
    EXPECT_EQ(fx.navigation->topViewController(), screen.get());
    EXPECT_EQ(user()->nickName(), "Nick");
}

TEST_F(ProfileEditingTest, WronglyTypedRepliesGiveAClearMessage) {
    open();
    // The first reply has a number where the error text belongs. The second has the status as a
    // string, an array for the error text and a string for the response.
    const std::vector<std::string> replies = {
        R"({"response_header":{"status":4,"errorInfo":7},"response":[]})",
        R"({"response_header":{"status":"4","errorInfo":["no"]},"response":"x"})",
    };
    for (const auto& body : replies) {
        SCOPED_TRACE(body);
        fx.appServer.setReply(ZRCommand::UpdateUserInfo, body);
        setFields("Other", "40", "Changed");
        const auto sent = fx.appServer.frames(ZRCommand::UpdateUserInfo).size();
        screen->onSave();
        // Waits for the request to leave before looking at the indicator, so that the second pass
        // is not satisfied by the message of the first.
        ASSERT_TRUE(waitUntil([&] { return fx.appServer.frames(ZRCommand::UpdateUserInfo).size() > sent; }));
        ASSERT_TRUE(waitUntil([&] {
            const std::string t = indicatorTitle();
            return !t.empty() && t != pf::localizedString("MY_INFO_UPDATE_SUCCEDED");
        })) << indicatorTitle();
        EXPECT_EQ(screen->nameTextField()->text(), "Nick") << "restored";
        // Two seconds are far beyond the 0.05 s after which a success pops the screen, so a reply
        // wrongly taken for a success would show here.
        fx.settle(2);
        EXPECT_EQ(fx.navigation->topViewController(), screen.get());
    }
    EXPECT_EQ(user()->nickName(), "Nick");
}

TEST_F(ProfileEditingTest, TheAvatarGoesUpBeforeTheRequestAndAFailedUploadIsRetried) {
    open();
    fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0, ""));
    pick(picture(640, 480), picture(640, 480));
    ASSERT_TRUE(screen->newPhotoPath());

    // The storage fails: the photo stays waiting and nothing is sent.
    uploadFails = true;
    // The upload is answered with status 500, so the save stops before the request. Both the path
    // and the file must survive, because the retry reads the photo again without a new pick.
    screen->onSave();
    ASSERT_TRUE(waitUntil([&] { return indicatorTitle() == pf::localizedString("UPLOAD_AVATAR_FAILED"); }));
    EXPECT_EQ(uploads(), 1u);
    EXPECT_TRUE(screen->newPhotoPath());
    EXPECT_TRUE(pf::FileUtil::exists(UserSettingsViewController::photoPath()));
    fx.settle(2);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UpdateUserInfo).empty());

    // The next save uploads it again, then sends its address.
    uploadFails = false;
    screen->onSave();
    ASSERT_TRUE(waitUntil([&] { return indicatorTitle() == pf::localizedString("MY_INFO_UPDATE_SUCCEDED"); }));
    EXPECT_EQ(uploads(), 2u);
    EXPECT_FALSE(pf::FileUtil::exists(UserSettingsViewController::photoPath())) << "the sent photo is deleted";
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    auto body = pf::as<pf::Dictionary>(sent[0]);
    ASSERT_TRUE(body);
    const std::string pic = body->objectForKey("pic") ? body->objectForKey("pic")->stringValue() : "";
    // Searching backwards from position 0 can match at the very start only, so this is a test for
    // the prefix. A request without "pic" gives an empty text and fails it.
    EXPECT_EQ(pic.rfind(kPublicBase, 0), 0u) << pic;
    // The key takes 27 characters after the base, more than the 8 of the hash in the storage's
    // reply, so the address cannot be made from that hash alone.
    EXPECT_EQ(pic.size(), std::string(kPublicBase).size() + 27) << "the user-bound key";
    EXPECT_FALSE(body->objectForKey("petName"));
    EXPECT_EQ(user()->avatarURL(), pic);
    ASSERT_TRUE(user()->avatarThumbnailURL());
    // The thumbnail address is no server: the picture comes from the cache's disk.
    auto loaded = std::make_shared<LoadedImage>();
    fx.imageCache->loadImageWithURLString(*user()->avatarThumbnailURL(), loaded);
    ASSERT_TRUE(waitUntil([&] { return loaded->done; }));
    ASSERT_NE(loaded->image, nullptr) << "the new avatar is in the image cache";
    // The cache holds the 320 x 320 copy made for the screen and not the 480 x 480 picture that
    // was uploaded.
    EXPECT_EQ(loaded->image->size(), pf::CGSizeMake(320, 320));
}

TEST_F(ProfileEditingTest, ARefusedRequestLeavesTheOldAvatarOnTheUser) {
    open();
    fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(5, "Refused"));
    pick(picture(640, 480), picture(640, 480));
    screen->onSave();
    ASSERT_TRUE(waitUntil([&] { return indicatorTitle() == "Refused"; }));
    ASSERT_EQ(requests().size(), 1u);
    // The upload itself succeeded here, so this shows that the user takes the new address on a
    // successful reply and not as soon as the photo is up.
    EXPECT_EQ(user()->avatarURL(), std::string(kPublicBase) + "old-avatar");
    EXPECT_FALSE(screen->uploader()) << "released after the reply";
}

TEST_F(ProfileEditingTest, APhotoUploadedBeforeARefusedFieldIsSentWithTheNextSave) {
    open();
    fx.appServer.setReply(ZRCommand::UpdateUserInfo, reply(0, ""));
    pick(picture(640, 480), picture(640, 480));
    screen->nameTextField()->setText("Ni ck");
    screen->onSave();
    ASSERT_TRUE(waitUntil([&] { return indicatorTitle() == pf::localizedString("NICK_NAME_FORMAT_PROMPT"); }));
    EXPECT_EQ(uploads(), 1u) << "the upload comes before the checks";
    // The photo no longer waits once it is uploaded, although the save was refused. The screen
    // holds on to its address instead, as the second save shows.
    EXPECT_FALSE(screen->newPhotoPath());
    fx.settle(2);
    ASSERT_TRUE(fx.fence(0));
    EXPECT_TRUE(fx.appServer.frames(ZRCommand::UpdateUserInfo).empty());

    // The name back as it was: the uploaded photo still counts as a change and goes out without a new upload.
    screen->nameTextField()->setText("Nick");
    screen->onSave();
    ASSERT_TRUE(waitUntil([&] { return indicatorTitle() == pf::localizedString("MY_INFO_UPDATE_SUCCEDED"); }));
    // Still the one upload from the refused save: the second save sends the address it already
    // has.
    EXPECT_EQ(uploads(), 1u);
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    auto body = pf::as<pf::Dictionary>(sent[0]);
    ASSERT_TRUE(body && body->objectForKey("pic"));
    EXPECT_EQ(user()->avatarURL(), body->objectForKey("pic")->stringValue());
    EXPECT_NE(user()->avatarURL(), std::string(kPublicBase) + "old-avatar");
}

} // namespace
