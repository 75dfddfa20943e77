#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "MediaTestSupport.h"
#include "platform/av/ffmpeg/FFmpegLibraries.h"
#include "platform/av/testing/FFprobe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavutil/macros.h>
#include <libavutil/rational.h>
}

namespace pf::testing_media {
namespace {

using FFmpegLibrariesTest = MediaTest;

// The shared libraries this program names itself (its DT_NEEDED entries).
std::vector<std::string> librariesNamedByProgram() {
    const char* strings = nullptr;
    for (const ElfW(Dyn)* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB) {
            strings = reinterpret_cast<const char*>(entry->d_un.d_ptr);
        }
    }
    std::vector<std::string> names;
    for (const ElfW(Dyn)* entry = _DYNAMIC; strings && entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_NEEDED) {
            names.emplace_back(strings + entry->d_un.d_val);
        }
    }
    return names;
}

bool codecLibraryLoaded() {
    void* codec = ::dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_NOLOAD);
    if (codec) {
        ::dlclose(codec);
    }
    return codec != nullptr;
}

#if defined(__x86_64__)
TEST(FFmpegLibrariesLinkTest, TheProgramNamesNoFFmpegLibrary) {
    const auto names = librariesNamedByProgram();
    ASSERT_FALSE(names.empty());
    for (const auto& name : names) {
        EXPECT_NE(name.rfind("libav", 0), 0u) << name;
        EXPECT_NE(name.rfind("libsw", 0), 0u) << name;
    }
}
#endif

// In a fresh process (the death test's own), the first call is a plain FFmpeg call: it loads the libraries on the
// way and arrives with its arguments, a floating-point one among them, and its answer intact.
TEST(FFmpegLibrariesLinkTest, AFirstPlainCallLoadsTheLibrariesAndKeepsItsArgumentsAndAnswer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool loadedBefore = codecLibraryLoaded();
            const AVRational half = av_d2q(0.375, 1000);
            const int bits = av_get_bits_per_sample(AV_CODEC_ID_PCM_S24LE);
            const bool loadedAfter = codecLibraryLoaded();
            std::_Exit((loadedBefore ? 1 : 0) | (half.num == 3 && half.den == 8 ? 0 : 2) | (bits == 24 ? 0 : 4) |
                       (loadedAfter ? 0 : 8));
        },
        ::testing::ExitedWithCode(0), "");
}

// The first calls come from several threads at once, while the libraries are also being loaded ahead on another:
// every call goes through with the same answer, and the libraries are in the process afterwards.
TEST_F(FFmpegLibrariesTest, FirstCallsFromSeveralThreadsAtOnceAllGoThrough) {
    const std::string tone = file("tone.wav");
    ASSERT_TRUE(FFprobe::ffmpeg("-f lavfi -i sine=f=440:r=44100:d=1 -c:a pcm_s16le " + FFprobe::quote(tone)));
    constexpr int kThreads = 4;
    std::latch start(kThreads + 1);
    std::vector<MediaFileInfo> infos(kThreads);
    std::vector<int> answers(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            std::string error;
            answers[i] = MediaBackend::shared()->probe(tone, infos[i], &error) ? 1 : 0;
        });
    }
    start.arrive_and_wait();
    preloadFFmpegLibraries();
    for (auto& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answers[i], 1);
        ASSERT_EQ(infos[i].tracks.size(), 1u);
        EXPECT_EQ(infos[i].tracks[0].audioFormat.mSampleRate, 44100);
        EXPECT_EQ(CMTimeCompare(infos[i].duration, infos[0].duration), 0);
    }
    std::string error;
    EXPECT_TRUE(loadFFmpegLibraries(&error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(codecLibraryLoaded());
}

} // namespace
} // namespace pf::testing_media
