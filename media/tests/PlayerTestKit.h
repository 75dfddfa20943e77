/*
 * Gives player tests a complete app environment to run in, plus helpers that write small movies,
 * serve them over HTTP and sign a user in. SetUp installs process-wide state (device profile,
 * globals, media backend, providers, shared cache) and TearDown takes it down again, so the order
 * of steps in both matters. A typical test writes a file with movie(), hands it to serveMovie()
 * for a URL, plays it in a cell's frame view, then calls settle() or runUntil() before checking.
 * Play counts need connect() first, since playsSeen() uses the centre it creates. The gate lets a
 * test hold a movie's response back until it has looked at the loading state.
 */
#pragma once

#include "app/globals/ZRGlobals.h"
#include "core/client/ZRClient.h"
#include "core/commands/ZRCommandCatalogue.h"
#include "core/model/ZRModelRegistration.h"
#include "core/model/ZRMovie.h"
#include "core/network/NFNetworkCenter.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "core/tests/support/LoopbackCentre.h"
#include "core/tests/support/RecordingServices.h"
#include "media/cache/MCWebCacheManager.h"
#include "media/playback/ZRFullScreenMovieView.h"
#include "media/playback/ZRInternalPlayerView.h"
#include "media/playback/ZRPlayerView.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/av/core/MediaBackend.h"
#include "platform/av/testing/FakeMediaBackend.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/foundation/FileUtil.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testing/FakeAppServer.h"
#include "platform/testing/FakeHttpServer.h"
#include "platform/testing/ProxyEnvironment.h"
#include "platform/testing/ServerGate.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/ui/kit/NSIndexPath.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UITableView.h"
#include "platform/ui/kit/UITableViewCell.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/testing/UIDriver.h"
#include "widgets/util/ZRSignedInUserIdInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace playertest {

inline const std::string kGoldens = std::string(KM_SOURCE_DIR) + "/media/tests/goldens";

using Gate = pf::ServerGate;

struct FixedUserId : ZRSignedInUserIdInterface {
    // The 7 has to agree with the userId in connect()'s authorization file and login reply.
    std::uint32_t signedInUserId() const override { return 7; }
};

// A picture of the size in points at scale 2: a blue-grey gradient with a light band, as a video's snapshot.
inline pf::UIImageRef snapshotPicture(int width, int height) {
    // The bitmap is twice the size in points, matching the scale of 2 passed with it below, so the
    // image still measures width by height points.
    const int w = width * 2, h = height * 2;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            auto* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            // The band is the middle fifth of the rows: at a height of 100 points h is 200, and
            // rows 81 to 119 are light.
            const bool band = y > h * 2 / 5 && y < h * 3 / 5;
            p[0] = static_cast<std::uint8_t>(band ? 220 : 60 + 120 * x / w); // red
            p[1] = static_cast<std::uint8_t>(band ? 200 : 90 + 60 * y / h);
            p[2] = static_cast<std::uint8_t>(band ? 160 : 150);
            p[3] = 0xFF;
        }
    }
    return pf::UIImage::imageWithCGImage(pf::CGImage::adopt(w, h, std::move(pixels), false), 2);
}

// Rows of 200 points, each a cell with a title label; the test reads the cells back.
struct Rows : pf::UITableViewDataSource, pf::UITableViewDelegate {
    long count = 6;
    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return count; }
    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView&,
                                                                        const pf::NSIndexPath& indexPath) override {
        // A new cell is built on each call and none is dequeued, so a view a test put in an
        // earlier cell does not show up in this one.
        auto cell = pf::UITableViewCell::create(pf::UITableViewCellStyleDefault, "video");
        auto title = pf::UIView::create<pf::UILabel>(pf::CGRectMake(10, 4, 300, 20));
        // Rows count from 0 and titles from 1: row 0 reads "Video 1".
        title->setText("Video " + std::to_string(indexPath.row + 1));
        cell->contentView()->addSubview(title);
        auto frame = pf::UIView::create(pf::CGRectMake(10, 28, 300, 164));
        // PlayerTest::cellFrame() finds this view by the same tag, so the two numbers must change
        // together.
        frame->setTag(100);
        frame->setBackgroundColor(pf::UIColor::colorWithWhite(0.85f, 1)); // where the cell's snapshot goes
        cell->contentView()->addSubview(frame);
        return cell;
    }
    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&, const pf::NSIndexPath&) override {
        // Leaves 8 points under the frame view, which ends at 28 + 164 = 192.
        return 200;
    }
};

// The UI in virtual time with codec-free movies, the app server on loopback with user 7 signed in (so a video
// record's plays reach it), the start-up globals, a window with a table of video cells, and a web cache facade of
// the test's own on the client core's threads.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::unsetProxyEnvironment();
        ZRCoreServices::reset();
        // There is no client until connect() installs a provider that returns one.
        ZRCoreServices::setClientProvider([] { return nullptr; });
        // The device is fixed before ZRSetUpGlobals() runs, and gScreenBounds is read for the
        // window and table only after that.
        pf::DeviceProfile profile;
        profile.machine = "iPhone6,1";
        pf::DeviceProfile::setCurrent(profile);
        ZRSetUpGlobals();
        pf::FakeMediaBackend::install();
        services = std::make_unique<RecordingServices>();
        ZRCommandCatalogue::registerCommandCatalogue();
        ZRSignedInUserIdInterface::setShared(std::make_shared<FixedUserId>());
        ZRCoreServices::setSignedInUserProvider([] { return nullptr; });
        // The fixture keeps its own reference beside the shared one, so TearDown has to drop both.
        cache = MCWebCacheManager::create();
        MCWebCacheManager::setSharedManager(cache);

        window = pf::UIView::create<pf::UIWindow>(gScreenBounds);
        window->setBackgroundColor(pf::UIColor::whiteColor());
        table = pf::UIView::create<pf::UITableView>(gScreenBounds);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->makeKeyAndVisible();
        ui.drain();
    }
    void TearDown() override {
        // Comes before the waits below: a serveMovie() handler still blocked on the gate would
        // leave its request unanswered while they run.
        gate.open();
        ZRPlayerView::resetSharedForTesting();
        if (auto open = ZRFullScreenMovieView::openView()) {
            // Virtual time does not pass by itself, so it is moved on here for any timed part of
            // the closing.
            open->dismiss();
            ui.advance(1);
        }
        ui.loop().waitUntilIdle();
        ui.drain();
        // Set only by connect(); tests that never signed in skip this part.
        if (center) {
            closeLoopbackCentre(ui.loop(), center);
            // The provider from connect() reads the fixture's client, so it is replaced before
            // that client is released.
            ZRCoreServices::setClientProvider([] { return nullptr; });
            client.reset();
        }
        MCWebCacheManager::setSharedManager(nullptr);
        cache.reset();
        // A second wait, for work that closing the centre or releasing the cache left behind,
        // while the media backend is still installed.
        ui.loop().waitUntilIdle();
        ui.drain();
        pf::MediaBackend::setShared(nullptr);
        ZRSignedInUserIdInterface::setShared(nullptr);
        pf::DeviceProfile::resetCurrent();
        ZRCoreServices::reset();
    }

    // Signs user 7 in with the app server, so a video record's requests go out.
    void connect() {
        // The centre is allocated only after the loopback set-up has been given the server's port.
        prepareLoopbackCentre(ui.loop(), app.port());
        center = NFNetworkCenter::alloc();
        // A failed ASSERT returns from connect() alone; the calling test carries on unless it
        // checks for the failure itself.
        ASSERT_TRUE(center);
        ZRModelRegistration::registerModel();
        // The file must exist before loadAuthorizationInfo() is called on the new client below.
        ASSERT_TRUE(pf::PropertyList::writeToFile(
            pf::dict({{"KMAccount", pf::str("13800000000")},
                      {"KMPassword", pf::str("E1DB6F0379E148A24BE84916D1457BD0")},
                      {"userId", pf::num(7)}}),
            ZRClient::authorizationFilePath()));
        client = ZRClient::create();
        client->loadAuthorizationInfo();
        // Looks the member up at each call rather than holding a client, so it gives whatever the
        // fixture holds at that moment.
        ZRCoreServices::setClientProvider([this] { return client; });
        ui.loop().waitUntilIdle();
        ui.drain();
        // Both replies are in place before signing in, so no request can arrive ahead of its
        // answer.
        app.setReply(ZRCommand::Login,
                     R"({"response_header":{"status":0,"errorInfo":""},"response":{"userInfo":{"userId":7}}})");
        app.setReply(ZRCommand::IncreaseVideoPlayTimes,
                     R"({"response_header":{"status":0,"errorInfo":""},"response":{}})");
        center->signInWithAuthorizationInfo(pf::dict(
            {{"KMAccount", pf::str("13800000000")}, {"KMPassword", pf::str("E1DB6F0379E148A24BE84916D1457BD0")}}));
        ASSERT_TRUE(ui.loop().runMainUntil([&] { return services->hub->authorizedCount() == 1; }, 0));
        ui.loop().waitUntilIdle();
    }
    // Plays of video records the app server has seen, once what was sent has arrived and been answered.
    std::size_t playsSeen() {
        // Dereferences center, so connect() must have succeeded. Counting after the fence means
        // that a result of 0 says no play was sent, not that one is still on its way.
        EXPECT_TRUE(settleAppServer(ui.loop(), *center, app)) << "the app server never got the fence";
        ui.drain();
        return app.frames(ZRCommand::IncreaseVideoPlayTimes).size();
    }

    // A small codec-free movie at a path in the test's home: 32 x 32 frames, 30 a second, a colour that moves from
    // blue to orange, and a silent mono sound track.
    std::string movie(const std::string& name, int frames) {
        std::string path = home.file(name);
        // A failed write marks the test as failed but the path is still returned.
        EXPECT_TRUE(writeMovie(path, frames));
        return path;
    }
    // Interleaves the tracks: before picture k it appends the sound chunks that start before k/30
    // s, so neither input runs far ahead of the other. Returns false if the writer does not start,
    // stops writing or refuses a sample.
    static bool writeMovie(const std::string& path, int frames) {
        auto writer = pf::AVAssetWriter::assetWriterWithPath(path, pf::AVFileTypeMPEG4);
        auto video = pf::AVAssetWriterInput::assetWriterInputWithMediaType(
            pf::AVMediaTypeVideo, pf::MediaFixtures::cameraVideoSettings(32, 32));
        auto audio = pf::AVAssetWriterInput::assetWriterInputWithMediaType(pf::AVMediaTypeAudio,
                                                                           pf::MediaFixtures::cameraAudioSettings());
        writer->addInput(video);
        writer->addInput(audio);
        if (!writer->startWriting()) return false;
        writer->startSessionAtSourceTime(pf::kCMTimeZero);
        auto ready = [&](const pf::AVAssetWriterInput& input) {
            while (!input.isReadyForMoreMediaData()) {
                // Without this check a writer that failed would never become ready and the loop
                // would spin forever.
                if (writer->status() != pf::AVAssetWriterStatus::Writing) return false;
                std::this_thread::yield();
            }
            return true;
        };
        // 1470 samples for each frame, so the sound lasts exactly as long as the pictures.
        const std::int64_t totalSamples = std::int64_t(frames) * 44100 / 30;
        std::int64_t nextSample = 0;
        pf::CVPixelBufferRef picture;
        pf::CVPixelBufferCreate(nullptr, 32, 32, pf::kCVPixelFormatType_32BGRA, nullptr, &picture);
        // The extra pass at k == frames appends only sound. With one frame, pass 0 writes the
        // picture and no sound, and pass 1 writes samples 0 to 1469.
        for (int k = 0; k <= frames; ++k) {
            const pf::CMTime frameTime = pf::CMTimeMake(k, 30);
            while (nextSample < totalSamples && pf::CMTimeCompare(pf::CMTimeMake(nextSample, 44100), frameTime) < 0) {
                // The last chunk may be short: 1470 samples go out as 1024 and then 446.
                const int count = int(std::min<std::int64_t>(1024, totalSamples - nextSample));
                // Two bytes a sample, for 16-bit mono.
                std::vector<std::uint8_t> silence(std::size_t(count) * 2, 0);
                auto sample = pf::CMSampleBuffer::createForAudio(pf::makeLinearPCMFormat(44100, 1, false, 16),
                                                                 std::move(silence), pf::CMTimeMake(nextSample, 44100));
                if (!ready(*audio) || !audio->appendSampleBuffer(sample)) return false;
                nextSample += count;
            }
            if (k == frames) break;
            // Runs from 0 to 255 over the movie: three frames give 0, 127 and 255, taking blue
            // through 200, 105 and 9. A single frame stays at 0, which also avoids dividing by
            // zero.
            const int step = frames > 1 ? 255 * k / (frames - 1) : 0;
            for (std::size_t i = 0; i < picture->dataSize(); i += 4) {
                picture->baseAddress()[i] = std::uint8_t(200 - step * 3 / 4); // blue
                picture->baseAddress()[i + 1] = std::uint8_t(80 + step / 4);
                picture->baseAddress()[i + 2] = std::uint8_t(40 + step * 3 / 4); // red
                picture->baseAddress()[i + 3] = 255;
            }
            auto sample = pf::CMSampleBuffer::createForImageBuffer(picture, frameTime, pf::CMTimeMake(1, 30));
            if (!ready(*video) || !video->appendSampleBuffer(sample)) return false;
        }
        // Both inputs are closed before finishWriting(), which completes the file.
        video->markAsFinished();
        audio->markAsFinished();
        return writer->finishWriting();
    }
    // Serves the movie's bytes at the path: the whole body once the gate opens, or (with `fraction` below 1) the
    // head and that share of the body at once, the rest never.
    std::string serveMovie(const std::string& path, const std::string& file, double fraction = 1) {
        const std::string bytes = pf::FileUtil::readFile(file).value_or("");
        EXPECT_FALSE(bytes.empty());
        if (fraction < 1) {
            pf::FakeHttpServer::Response partial;
            // Announces the full size although the body is cut, so the client goes on waiting for
            // the rest: a 4000-byte movie at 0.25 sends 1000 bytes.
            partial.headers.set("Content-Length", std::to_string(bytes.size()));
            partial.body = bytes.substr(0, static_cast<std::size_t>(double(bytes.size()) * fraction));
            partial.action = pf::FakeHttpServer::Action::StallHead;
            web.route(path, partial);
        } else {
            // The bytes are copied into the handler, so the file may change afterwards; the gate
            // and counter are reached through the fixture.
            web.route("GET", path, [this, bytes](const pf::FakeHttpServer::Request&) {
                // Counted before the wait, so a test can tell that a request has arrived while it
                // is still held.
                ++arrivals;
                gate.wait();
                return pf::FakeHttpServer::Response::text(200, bytes);
            });
        }
        return web.url(path);
    }
    // Lets the caches' threads finish and their answers arrive.
    void settle() {
        // An answer handled on the main loop may start more work on the threads, so one pass can
        // fall short. Three is a fixed number of rounds, not a check that all is quiet.
        for (int i = 0; i < 3; ++i) {
            ui.loop().waitUntilIdle();
            ui.drain();
        }
    }
    bool runUntil(const std::function<bool()>& condition) { return ui.loop().runMainUntil(condition, 0); }
    // The frame view (tag 100) of a row's cell.
    pf::UIView* cellFrame(long row) {
        auto* cell = table->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0));
        // Null when the table gives no cell for the row; otherwise the pointer is borrowed and
        // lasts only as long as the view.
        return cell ? cell->viewWithTag(100) : nullptr;
    }

    pf::UIDriver ui;
    pf::TempHome home;
    pf::FakeAppServer app;
    // Declared before the server, which may still be running a held handler as it stops.
    Gate gate;
    std::atomic<int> arrivals{0}; // the server records a request only once it is answered
    pf::FakeHttpServer web;
    std::unique_ptr<RecordingServices> services;
    std::shared_ptr<NFNetworkCenter> center;
    std::shared_ptr<ZRClient> client;
    std::shared_ptr<MCWebCacheManager> cache;
    // Declared before the window and table, so it is destroyed after them.
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<pf::UIWindow> window;
    std::shared_ptr<pf::UITableView> table;
};

} // namespace playertest
