#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/recording/ZRRecordingScreenFactory.h"
#include "app/recording/ZRVideoPickerController.h"
#include "app/shell/ZRViewController.h"
#include "app/testing/RecordingRoadScreens.h"
#include "app/testing/ShellScreenFixture.h"
#include "media/capture/ALAssetsLibraryManager.h"
#include "platform/av/core/AVAssetWriter.h"
#include "platform/av/core/AVAssetWriterInput.h"
#include "platform/av/core/AVMediaFormat.h"
#include "platform/av/core/AudioTypes.h"
#include "platform/av/core/CMSampleBuffer.h"
#include "platform/av/core/CVPixelBuffer.h"
#include "platform/av/testing/MediaFixtures.h"
#include "platform/av/testing/PhotoLibraryFixture.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/ui/kit/UIButton.h"
#include "platform/ui/kit/UINavigationController.h"

// The setting of the library import's screen tests: the screen-test phone with a photo library of its own (empty
// until a test adds videos), a recording road presented over a stand-in home screen (its camera step a stand-in),
// and the shared library manager, let go after each test. The media backend is the test's own.
class PhotoLibraryScreensFixture {
public:
    PhotoLibraryScreensFixture() {
        ZRRecordingScreenFactory::setShared(std::make_shared<apptest::StandInRoadScreens>());
        fx.show(apptest::StandInScreen::make("KMHomeViewController"));
        road = ZRVideoPickerController::create();
        fx.navigation->presentViewController(road, false);
        fx.settle();
    }
    ~PhotoLibraryScreensFixture() {
        fx.settle(5);
        if (road->presentingViewController()) {
            road->dismissViewControllerAnimated(false);
        }
        fx.driver.drain();
        road.reset();
        ALAssetsLibraryManager::resetSharedManager();
        fx.driver.drain();
        ZRRecordingScreenFactory::setShared(nullptr);
    }
    PhotoLibraryScreensFixture(const PhotoLibraryScreensFixture&) = delete;
    PhotoLibraryScreensFixture& operator=(const PhotoLibraryScreensFixture&) = delete;

    // The shared manager after a scan of the library as it is now.
    std::shared_ptr<ALAssetsLibraryManager> scan() {
        auto manager = ALAssetsLibraryManager::sharedManager();
        manager->startUpdating();
        fx.driver.drain();
        return manager;
    }
    // Pushes the screen on the road and lets it settle.
    void push(const std::shared_ptr<pf::UIViewController>& screen) {
        road->pushViewController(screen, false);
        fx.settle();
    }
    pf::UIViewController* top() const { return road->topViewController(); }
    // Runs until no waiting overlay is up (at most half a minute of virtual time for its fade).
    bool waitEnded() {
        bool ended = fx.driver.loop().runMainUntil([] { return !ZRViewController::sharedActivityView(); }, 30, 120);
        fx.settle();
        return ended;
    }

    // A movie written through the backend in force: `frames` pictures of width x height in one colour (darker over
    // the top third), or none, and a second of quiet sound, or none.
    static bool writeMovie(const std::string& path, int width, int height, std::uint32_t rgb, bool picture = true,
                           bool sound = false, int frames = 3) {
        auto writer = pf::AVAssetWriter::assetWriterWithPath(path, pf::AVFileTypeMPEG4);
        std::shared_ptr<pf::AVAssetWriterInput> video, audio;
        if (picture) {
            video = pf::AVAssetWriterInput::assetWriterInputWithMediaType(
                pf::AVMediaTypeVideo, pf::MediaFixtures::cameraVideoSettings(width, height));
            writer->addInput(video);
        }
        if (sound) {
            audio = pf::AVAssetWriterInput::assetWriterInputWithMediaType(pf::AVMediaTypeAudio,
                                                                          pf::MediaFixtures::cameraAudioSettings());
            writer->addInput(audio);
        }
        if (!writer->startWriting()) {
            return false;
        }
        writer->startSessionAtSourceTime(pf::kCMTimeZero);
        auto ready = [&](const pf::AVAssetWriterInput& input) {
            while (!input.isReadyForMoreMediaData()) {
                if (writer->status() != pf::AVAssetWriterStatus::Writing) {
                    return false;
                }
                std::this_thread::yield();
            }
            return true;
        };
        if (video) {
            pf::CVPixelBufferRef buffer;
            pf::CVPixelBufferCreate(nullptr, size_t(width), size_t(height), pf::kCVPixelFormatType_32BGRA, nullptr,
                                    &buffer);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    std::uint8_t* p = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow() + size_t(x) * 4;
                    const int shade = y < height / 3 ? 3 : 5; // a darker band over the top third
                    p[0] = std::uint8_t((rgb & 0xff) * shade / 5);
                    p[1] = std::uint8_t(((rgb >> 8) & 0xff) * shade / 5);
                    p[2] = std::uint8_t(((rgb >> 16) & 0xff) * shade / 5);
                    p[3] = 255;
                }
            }
            for (int k = 0; k < frames; ++k) {
                auto sample =
                    pf::CMSampleBuffer::createForImageBuffer(buffer, pf::CMTimeMake(k, 30), pf::CMTimeMake(1, 30));
                if (!ready(*video) || !video->appendSampleBuffer(sample)) {
                    return false;
                }
            }
            video->markAsFinished();
        }
        if (audio) {
            for (int64_t at = 0; at < 44100; at += 1024) {
                auto sample = pf::CMSampleBuffer::createForAudio(pf::makeLinearPCMFormat(44100, 1, false, 16),
                                                                 std::vector<std::uint8_t>(2048, 0),
                                                                 pf::CMTimeMake(at, 44100));
                if (!ready(*audio) || !audio->appendSampleBuffer(sample)) {
                    return false;
                }
            }
            audio->markAsFinished();
        }
        return writer->finishWriting();
    }

    // Declared in set-up order: the library's folder is in the phone's home.
    apptest::ShellScreenFixture fx;
    pf::PhotoLibraryFixture library{fx.home.file("Photos")};
    std::shared_ptr<ZRVideoPickerController> road;
};
