/*
 * Makes photo library calls fail on purpose and checks that each one answers through its failure
 * block, with the right code, on the main thread. The helpers turn each asynchronous call into a
 * plain one: they start it, drain the main run loop and return an Answer with the counts. SetUp
 * saves one picture first, so that a lookup has something to find. The switches are set through
 * the fixture but reach a library object created apart from it, and they end with the fixture.
 */
#include <gtest/gtest.h>

#include "platform/av/core/library/ALAssetsLibrary.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/base/Thread.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/String.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"

namespace pf {
namespace {

using Call = ALAssetsLibrary::Call;

// A 2 x 2 grey picture.
CGImageRef grey() {
    // Four pixels of four bytes each make the 16 bytes.
    return CGImage::adopt(2, 2, std::vector<uint8_t>(16, 0x80), false);
}

// What one call answered on the main run loop.
struct Answer {
    // Counts successful answers. An enumeration counts its closing null group, the other calls
    // count a non-null object, so one successful call gives 1 in each case.
    int results = 0;
    int failures = 0;
    // Stays 0 when nothing failed or when the failure came without an error.
    long code = 0;
};

class PhotoLibraryFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture has to exist before the first save, which goes into the library it sets up.
        fixture = std::make_unique<PhotoLibraryFixture>(home.file("Photos"));
        library->writeImageToSavedPhotosAlbum(
            grey(), ALAssetOrientationUp,
            [this](const std::shared_ptr<URL>& url, const std::shared_ptr<Error>&) { photo = url; });
        // The save answers on the main run loop, so the photo URL is empty until this has run.
        driver.drainMain();
        ASSERT_TRUE(photo);
    }

    // The block keeps a reference to the caller's Answer, so the caller must drain the run loop
    // before that Answer goes out of scope, as each helper here does.
    ALAssetsLibrary::FailureBlock failure(Answer& a) {
        return [&a](const std::shared_ptr<Error>& e) {
            EXPECT_TRUE(Thread::isMainThread());
            ++a.failures;
            a.code = e ? e->code() : 0;
        };
    }
    // Group names of every type, or a failure.
    Answer enumerate(std::vector<std::string>* names = nullptr) {
        Answer a;
        library->enumerateGroupsWithTypes(
            ALAssetsGroupAll,
            [&](const std::shared_ptr<ALAssetsGroup>& g, bool*) {
                // A null group marks the end of the list, so it is what counts as the result, and
                // names are taken from the others.
                if (!g) {
                    ++a.results;
                } else if (names) {
                    names->push_back(as<String>(g->valueForProperty(ALAssetsGroupPropertyName))->utf8());
                }
            },
            failure(a));
        driver.drainMain();
        return a;
    }
    Answer lookUp() {
        Answer a;
        library->assetForURL(
            photo, [&](const std::shared_ptr<ALAsset>& asset) { a.results += asset ? 1 : 0; }, failure(a));
        driver.drainMain();
        return a;
    }
    Answer createAlbum(const std::string& name) {
        Answer a;
        library->addAssetsGroupAlbumWithName(
            name, [&](const std::shared_ptr<ALAssetsGroup>& g) { a.results += g ? 1 : 0; }, failure(a));
        driver.drainMain();
        return a;
    }
    Answer call(Call c) {
        switch (c) {
        case Call::GroupEnumeration:
            return enumerate();
        case Call::AssetLookup:
            return lookUp();
        case Call::AlbumCreation:
            break;
        }
        // The number goes up whether or not the album gets made, so a failed creation leaves a
        // hole in the names.
        return createAlbum("Album " + std::to_string(++albums));
    }

    TempHome home;
    RunLoopDriver driver;
    std::unique_ptr<PhotoLibraryFixture> fixture;
    std::shared_ptr<ALAssetsLibrary> library = ALAssetsLibrary::create();
    std::shared_ptr<URL> photo;
    int albums = 0;
};

// Each call fails alone while it is made to, answering its failure on main, and works again once set back.
TEST_F(PhotoLibraryFailureTest, FailingCallFailsAloneUntilSetBack) {
    const struct {
        Call call;
        long code;
    } cases[] = {
        {Call::GroupEnumeration, ALAssetsLibraryUnknownError},
        {Call::AssetLookup, ALAssetsLibraryUnknownError},
        {Call::AlbumCreation, ALAssetsLibraryWriteFailedError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        fixture->setFailing(c.call, true);
        Answer failed = call(c.call);
        EXPECT_EQ(failed.results, 0);
        EXPECT_EQ(failed.failures, 1);
        EXPECT_EQ(failed.code, c.code);
        // While one call is failing, the other two must still succeed, which shows that the
        // switches are independent.
        for (const auto& other : cases) {
            if (other.call != c.call) {
                Answer a = call(other.call);
                EXPECT_EQ(a.results, 1);
                EXPECT_EQ(a.failures, 0);
            }
        }
        fixture->setFailing(c.call, false);
        Answer again = call(c.call);
        EXPECT_EQ(again.results, 1);
        EXPECT_EQ(again.failures, 0);
    }
    // The failed creations made no album: the third is missing.
    std::vector<std::string> names;
    enumerate(&names);
    // The first two rounds create Album 1 and Album 2 as the "other" call. The third round uses up
    // number 3 on the failing creation, and the call after the switch is set back makes Album 4.
    EXPECT_EQ(names, (std::vector<std::string>{"Saved Photos", "Album 1", "Album 2", "Album 4"}));
}

// A denied library fails every call, the first write of a save too; the fixture going lets everything work again.
TEST_F(PhotoLibraryFailureTest, DeniedLibraryFailsEveryCallUntilTheFixtureGoes) {
    fixture->setDenied(true);
    for (Call c : {Call::GroupEnumeration, Call::AssetLookup, Call::AlbumCreation}) {
        Answer a = call(c);
        EXPECT_EQ(a.results, 0);
        EXPECT_EQ(a.failures, 1);
        EXPECT_EQ(a.code, ALAssetsLibraryAccessUserDeniedError);
    }
    // The save has no failure block; its error arrives in the completion block, so it is checked
    // apart from the loop.
    std::shared_ptr<Error> error;
    library->writeImageToSavedPhotosAlbum(
        grey(), ALAssetOrientationUp, [&](const std::shared_ptr<URL>&, const std::shared_ptr<Error>& e) { error = e; });
    driver.drainMain();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ALAssetsLibraryAccessUserDeniedError);

    // A failing call is switched on as well, on top of the denial, so that the reset has both
    // kinds of state to clear.
    fixture->setFailing(Call::AssetLookup, true);
    // Both checks below use static functions: the state belongs to the library as a whole, and
    // would reach later tests if the fixture left it set.
    fixture.reset();
    EXPECT_EQ(ALAssetsLibrary::authorizationStatus(), ALAuthorizationStatusAuthorized);
    EXPECT_FALSE(ALAssetsLibrary::isCallFailing(Call::AssetLookup));
}

} // namespace
} // namespace pf
