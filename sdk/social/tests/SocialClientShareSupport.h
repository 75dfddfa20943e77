#pragma once

#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/graphics/CGImage.h"
#include "platform/ui/graphics/UIImage.h"
#include "sdk/social/share/VDSocialShareContent.h"
#include "sdk/social/tests/SocialLoginFakes.h"
#include "sdk/social/tests/SocialShareFakes.h"
#include "sdk/social/tests/SocialTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace socialtest {

// A one-pixel GIF file.
inline std::shared_ptr<pf::Data> pixelGif() {
    static const uint8_t bytes[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                    0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                                    0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                    0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    return pf::Data::create(bytes, sizeof bytes);
}

// A picture of that many points (scale 1) whose first `noisy` pixels are pseudo-random and the rest grey, so that
// its JPEG form grows with `noisy`; the tweaks change the blue and green of the first grey pixel.
inline std::shared_ptr<const pf::UIImage> noisePicture(int width, int height, long noisy = -1, int tweak = 0,
                                                       int tweakGreen = 0) {
    std::vector<uint8_t> pixels(std::size_t(width) * height * 4, 128);
    uint32_t state = 12345;
    long count = noisy < 0 ? long(width) * height : noisy;
    for (long i = 0; i < long(width) * height; ++i) {
        uint8_t* p = &pixels[std::size_t(i) * 4];
        if (i < count) {
            for (int c = 0; c < 3; ++c) {
                state = state * 1103515245u + 12345u;
                p[c] = uint8_t(state >> 16);
            }
        } else if (i == count) {
            p[0] = uint8_t(128 + tweak);
            p[1] = uint8_t(128 + tweakGreen);
        }
        p[3] = 255;
    }
    return pf::UIImage::imageWithCGImage(pf::CGImage::adopt(width, height, std::move(pixels), false));
}

inline std::size_t jpegSize(const std::shared_ptr<const pf::UIImage>& image) {
    return pf::UIImageJPEGRepresentation(image, 1.0)->length();
}

// A 128 x 128 picture whose JPEG form at quality 1.0 is exactly `target` bytes; nullptr when none is found.
inline std::shared_ptr<const pf::UIImage> pictureWithJpegSize(std::size_t target) {
    const int side = 128;
    long low = 0, high = long(side) * side;
    while (high - low > 1) {
        long middle = (low + high) / 2;
        (jpegSize(noisePicture(side, side, middle)) <= target ? low : high) = middle;
    }
    for (int green = 0; green <= 127; green += 9) {
        for (int blue = -127; blue <= 127; ++blue) {
            auto image = noisePicture(side, side, low, blue, green);
            if (jpegSize(image) == target) {
                return image;
            }
        }
    }
    return nullptr;
}

// The pixel size of a JPEG or PNG file.
inline pf::CGSize pictureSize(const std::shared_ptr<const pf::Data>& data) {
    auto image = data ? pf::UIImage::imageWithData(data) : nullptr;
    return image ? image->size() : pf::CGSize{0, 0};
}

// A resources folder of its own as the main bundle: an Info.plist with the given entries, and PNG files.
class OwnBundle {
public:
    OwnBundle(const pf::TempHome& home, const std::shared_ptr<pf::Dictionary>& info,
              const std::vector<std::string>& pngNames)
        : mDir(home.path() + "/bundle") {
        pf::FileUtil::createDirectories(mDir);
        EXPECT_TRUE(pf::PropertyList::writeToFile(info, mDir + "/Info.plist"));
        for (const auto& name : pngNames) {
            auto png = pf::UIImagePNGRepresentation(noisePicture(6, 4));
            EXPECT_TRUE(pf::FileUtil::writeFileAtomically(mDir + "/" + name, png->view()));
        }
        setenv("KM_RESOURCES_DIR", mDir.c_str(), 1);
        pf::Bundle::resetMain();
        pf::UIImage::clearNamedCache();
    }
    ~OwnBundle() {
        unsetenv("KM_RESOURCES_DIR");
        pf::Bundle::resetMain();
        pf::UIImage::clearNamedCache();
    }

private:
    std::string mDir;
};

// The open API's side of a client-app share: the link conversion, the share statistics and picture downloads, with
// the wait overlays recorded.
class ClientShareFixture : public SocialFixture {
public:
    ClientShareFixture() {
        server.route("GET", "/social/api/2.0/share/back/url", [this](const pf::FakeHttpServer::Request&) {
            std::lock_guard lock(mutex);
            return pf::FakeHttpServer::Response::text(200, conversionReply);
        });
        server.route("GET", "/img/pic.gif", [](const pf::FakeHttpServer::Request&) {
            return pf::FakeHttpServer::Response::text(200, std::string(pixelGif()->view()));
        });
        server.setDefaultHandler(
            [](const pf::FakeHttpServer::Request&) { return pf::FakeHttpServer::Response::text(200, "{}"); });
        registered.add("VDSocialProgressHUD", hud);
    }
    // The routes read this fixture's members: no request may reach them once it goes.
    ~ClientShareFixture() { server.stop(); }
    void setConversionReply(std::string reply) {
        std::lock_guard lock(mutex);
        conversionReply = std::move(reply);
    }
    // The statistics calls the service saw: the "url" value of each.
    std::vector<std::string> statisticsLinks() {
        std::vector<std::string> links;
        for (const auto& request : server.requests()) {
            if (request.path == "/social/api/2.0/share/statistics") {
                auto query = request.target.substr(request.target.find('?') + 1);
                for (const auto& [name, value] : formPairs(query)) {
                    if (name == "url") {
                        links.push_back(value);
                    }
                }
            }
        }
        return links;
    }
    static std::shared_ptr<VDSocialShareContent> webContent() {
        return VDSocialShareContent::shareContentWithDescription(std::string("text"), std::string("http://v.example/1"),
                                                                 std::string("title"));
    }
    std::string imageURL(const std::string& path) { return server.url(path); }

    Registered registered;
    std::shared_ptr<FakeHUDClass> hud = std::make_shared<FakeHUDClass>();
    std::mutex mutex;
    std::string conversionReply = R"({"url":"http://s.example/c"})";
};

} // namespace socialtest
