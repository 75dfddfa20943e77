// What the QQ and QZone apps leave on the pasteboards is read back here: message archives, arrays of separately
// archived elements, large-data dictionaries and the Zozirov channel's requests. The input is either read as it
// stands by every reader, or builds an element array (good archives, bytes that are no archive, truncated
// archives, objects of other classes, deeply nested requests) whose outer archive may then be damaged. Reading must
// give an object or nothing; an undamaged array keeps every good element readable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/MutableArray.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQPasteboard.h"
#include "sdk/qq/ZozirovApi/ZozirovApiInterface.h"
#include "sdk/qq/ZozirovApi/ZozirovMessageObj.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // Texts as the apps write them: well-formed UTF-8.
    std::string text() {
        std::string out;
        for (int n = byte() % 12; n > 0 && more(); --n) {
            const uint8_t b = byte();
            out += b % 16 == 0 ? std::string("字") : std::string(1, static_cast<char>(' ' + b % 95));
        }
        return out;
    }
    std::string bytes() {
        std::string out;
        for (int n = byte() % 12; n > 0 && more(); --n)
            out += static_cast<char>(byte());
        return out;
    }
};

void readAll(const std::string& bytes) {
    if (auto object = QQArchive::unarchivedObject(bytes)) {
        if (auto array = std::dynamic_pointer_cast<QQDataArray>(object)) (void)array->objectArray();
        if (auto message = std::dynamic_pointer_cast<QQApiMessage>(object)) (void)message->object();
    }
    (void)QQArchive::unarchivedPlainObject(bytes);
    auto parsed = ZozirovMessageParse::unarchive(bytes);
    if (auto response = parsed.response()) (void)ZozirovMessagePack::messageVaild(response);
}

// A request nesting image-or-video messages in responses of requests, `depth` levels deep.
std::shared_ptr<pf::Coding> nestedRequest(Input& in, int depth) {
    auto request = std::make_shared<ZozirovApiReq>(in.byte(), in.byte() % 3, 1, in.byte());
    std::vector<std::shared_ptr<ZozirovBaseMessageObj>> messages;
    messages.push_back(std::make_shared<ZozirovTextMessageObjV1>(in.text()));
    messages.push_back(ZozirovImageAndVideoMessageObjV1::initWithMessage(in.bytes(), in.text()));
    request->setArrMessage(std::move(messages));
    std::shared_ptr<pf::Coding> root = request;
    for (int i = 0; i < depth; ++i) {
        auto response = ZozirovApiResp::respFromReq(request);
        response->setNRetCode(i);
        root = response;
    }
    return root;
}

pf::Id element(Input& in, std::vector<bool>& good) {
    switch (in.byte() % 6) {
    case 0: {
        QQPluginMetadata metadata;
        metadata.setBundleIdentifier(in.text());
        metadata.setIconFiles({{in.text(), in.bytes()}});
        good.push_back(true);
        return pf::Data::create(*QQArchive::archivedData(metadata));
    }
    case 1: {
        auto link = QQApiNewsObject::objectWithURLPreviewImageData(in.text(), in.text(), in.text(), in.bytes());
        good.push_back(true);
        return pf::Data::create(*QQArchive::archivedData(*QQApiMessage::messageWithObject(link, in.byte())));
    }
    case 2: {
        QQPluginMetadata metadata;
        auto bytes = *QQArchive::archivedData(metadata);
        good.push_back(false);
        return pf::Data::create(bytes.substr(0, (in.byte() * bytes.size()) / 256)); // truncated
    }
    case 3:
        good.push_back(false);
        return pf::Data::create(in.bytes()); // bytes that are no archive
    case 4:
        good.push_back(false);
        return pf::Data::create(pf::KeyedEncoder::archivedData(*nestedRequest(in, in.byte() % 80))->toString());
    default:
        good.push_back(false);
        return pf::Data::create(*QQArchive::archivedPlainData(pf::Data::create(in.bytes())));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    QQApiRegisterArchivableClasses();
    ZozirovRegisterChannelClasses();
    if (data[0] % 2 == 0) {
        readAll(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }
    Input in{data + 1, size - 1};
    const uint8_t edits = in.byte() % 4;
    auto array = std::make_shared<QQDataArray>();
    std::vector<bool> good;
    for (int n = in.byte() % 6; n > 0 && in.more(); --n)
        array->elements()->addObject(element(in, good));
    std::string bytes = *QQArchive::archivedData(*array);
    for (uint8_t e = 0; e < edits && in.more() && !bytes.empty(); ++e) {
        const size_t at = (static_cast<size_t>(in.byte()) << 8 | in.byte()) % bytes.size();
        bytes[at] = static_cast<char>(in.byte());
    }
    auto back = std::dynamic_pointer_cast<QQDataArray>(QQArchive::unarchivedObject(bytes));
    if (edits == 0) {
        if (!back || back->count() != static_cast<int>(good.size())) __builtin_trap();
        auto objects = back->objectArray();
        for (size_t i = 0; i < good.size(); ++i) {
            if (good[i] && !objects[i]) __builtin_trap();
        }
    } else if (back) {
        (void)back->objectArray();
    }
    readAll(bytes);
    return 0;
}
