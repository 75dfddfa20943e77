/*
 * Keeps the environment and the cached user record, and does the ciphering, compression and
 * network lookups for the other ZTA classes. getUser() loads the record from the store at first
 * need, then ages it by day and app version and queues a write when its type changes. The cipher
 * and compression routines keep no state between calls.
 */
#include "sdk/analytics/zta/ZTA4QCHelper.h"

#include <zlib.h>

#include "platform/crypto/LegacyCipherContext.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Bundle.h"
#include "sdk/analytics/zta/ZTA4QCSingleton.h"
#include "sdk/analytics/zta/ZTA4QCStore.h"
#include "sdk/analytics/zta/ZTA4QCTime.h"

namespace {} // namespace

std::shared_ptr<ZTA4QCHelper> ZTA4QCHelper::getInstance() {
    return ZTA4QCSingleton<ZTA4QCHelper>::slot().getOrMake(
        [] { return std::shared_ptr<ZTA4QCHelper>(new ZTA4QCHelper); });
}

void ZTA4QCHelper::resetForTesting() {
    ZTA4QCSingleton<ZTA4QCHelper>::slot().take();
}

ZTA4QCHelper::ZTA4QCHelper() : mEnv(ZTA4QCEnv::gather()) {}

std::optional<ZTA4QCUser> ZTA4QCHelper::getUser() {
    std::unique_lock<std::mutex> guard(mUserLock);
    if (!mUser) {
        // The store may wait for its own queue, whose tasks call here too: never wait for it under the lock.
        guard.unlock();
        auto loaded = ZTA4QCStore::getInstance()->loadUser();
        guard.lock();
        // Another thread may have loaded the record while the lock was free; its copy is kept,
        // since the rule below may already have changed it. A failed load caches nothing, so the
        // next call tries again.
        if (!mUser) mUser = std::move(loaded);
        if (!mUser) return std::nullopt;
    }
    ZTA4QCUser& user = *mUser;
    const std::uint32_t now = zta::nowSeconds32();
    // `t` is the type to compare with at the end. For type 0 tagged yesterday with the same app
    // version, userType becomes 2 and t becomes 1; they differ, so the record is tagged now and
    // stored. A second call on the same day finds 2 and 2 and writes nothing.
    std::int32_t t = user.userType;
    // The first test keeps a tag that lies in the future, as after the clock was set back, from
    // counting as a new day.
    if (user.tagTime < now && zta::localDayOfYear(user.tagTime) != zta::localDayOfYear(now)) {
        user.userType |= 2;
        t = 1;
    }
    if (user.appVer && *user.appVer != mEnv.app_version) {
        // Starts from t, so after a change of day as well the type is 1 | 2 = 3; with type 0 on
        // the same day it is 2.
        user.userType = t | 2;
        user.appVer = mEnv.app_version;
    }
    if (user.userType != t) {
        user.tagTime = now;
        // Only queues the write, so it does not wait for the store's queue while the user lock is
        // held.
        ZTA4QCStore::getInstance()->storeUser(user);
    }
    return user;
}

bool ZTA4QCHelper::ChiperRC4(std::string& data) {
    const std::string key = pf::Bundle::main()->infoString(kRC4KeyInfoKey);
    // With no bytes to change, the answer tells just whether a key is present.
    if (data.empty()) return !key.empty();
    return pf::LegacyCipherContext::rc4(key, reinterpret_cast<std::uint8_t*>(data.data()), data.size());
}

int ZTA4QCHelper::GZip(const std::string& data, std::string* out) {
    if (data.empty() || out == nullptr) return -1;
    // Window bits 31 are 15 for the largest window plus 16 for a gzip header and trailer.
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string buffer(8192, '\0');
    int result = Z_OK;
    do {
        if (stream.total_out >= buffer.size()) buffer.resize(buffer.size() + 8192);
        // Worked out anew on every pass, because resize() may have moved the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(buffer.size() - stream.total_out);
        // Z_FINISH is repeated while the output space runs out; after 8192 full bytes the buffer
        // grows to 16384 and deflate goes on from there.
        result = deflate(&stream, Z_FINISH);
    } while (stream.avail_out == 0 && result != Z_STREAM_ERROR);
    const bool ok = result == Z_STREAM_END;
    deflateEnd(&stream);
    if (!ok) return -1;
    buffer.resize(stream.total_out);
    *out = std::move(buffer);
    return 0;
}

int ZTA4QCHelper::GUnzip(const std::string& data, std::string* out) {
    if (data.empty() || out == nullptr) return -1;
    z_stream stream{};
    // Window bits 47 are 15 plus 32, which makes zlib detect a zlib or gzip header by itself.
    if (inflateInit2(&stream, 47) != Z_OK) return -1;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    // The added 1 keeps the growth step above zero for one-byte input. For 100 bytes the step is
    // 51, so the buffer starts at 151 and grows to 202.
    const std::size_t half = data.size() / 2 + 1;
    std::string buffer(data.size() + half, '\0');
    int result = Z_OK;
    do {
        if (stream.total_out >= buffer.size()) buffer.resize(buffer.size() + half);
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(buffer.size() - stream.total_out);
        result = inflate(&stream, Z_SYNC_FLUSH);
    } while (result == Z_OK);
    const bool ended = inflateEnd(&stream) == Z_OK;
    if (!ended || result != Z_STREAM_END) return -1;
    buffer.resize(stream.total_out);
    *out = std::move(buffer);
    return 0;
}

std::string ZTA4QCHelper::getMacAddress() {
    auto interface = pf::NetworkInterfaces::named(kWiFiInterface);
    // The failure text takes the address's place, and events carry it under "mc" like an address.
    if (!interface) return "if_nametoindex failure";
    if (!interface->linkLevelAddress) return "sysctl mgmtInfoBase failure";
    return interface->linkLevelAddressText();
}

bool ZTA4QCHelper::isWiFiAvailable() {
    auto interface = pf::NetworkInterfaces::named(kWiFiInterface);
    return interface && interface->ipv4Address && !interface->loopback;
}
