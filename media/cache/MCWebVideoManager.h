#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Error;
class Thread;
class URL;
} // namespace pf

class MCWebVideoManager;

class MCWebVideoManagerDelegate {
public:
    virtual ~MCWebVideoManagerDelegate() = default;
    virtual void webVideoManagerDidFinishWithFileURL(MCWebVideoManager&, const std::shared_ptr<pf::URL>&) {}
    virtual void webVideoManagerDidFailWithError(MCWebVideoManager&, const std::shared_ptr<pf::Error>&) {}
    virtual void webVideoManagerDidUpdateProgress(MCWebVideoManager&, float) {}
};

class MCWebVideoManager : public std::enable_shared_from_this<MCWebVideoManager> {
public:
    static std::shared_ptr<MCWebVideoManager> create(std::shared_ptr<pf::Thread> = nullptr) {
        return std::make_shared<MCWebVideoManager>();
    }
    void loadVideoWithURLString(const std::string&, std::shared_ptr<MCWebVideoManagerDelegate>, int) {}
    void cancelForDelegate(const std::shared_ptr<MCWebVideoManagerDelegate>&) {}
    void clearIdleDownloaders() {}
    void clearDisk() {}
    void cleanDisk() {}
    uint64_t cacheSize() { return 0; }
};
