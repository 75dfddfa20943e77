// Feeds the demo's app server frames of any command and body through what answers and keeps them: the state's own
// answer (or, where a seed rule would answer, a plain success), then the state's reply filter, which makes the
// frame's change or refuses it. After every frame: a refused change left the state as it was, and the state file
// the server would write reads back, with no entry left out, to a state equal to the one in memory.
//
// The input is a run of frames: a command byte, a body length (two bytes, little-endian), then the body.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/fixture/DemoServers.h"
#include "demo/fixture/DemoState.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"

namespace {

constexpr const char* kMedia = "http://127.0.0.1:9";
constexpr std::size_t kMaxFrames = 24;
constexpr const char* kSuccess = R"({"response_header":{"status":0,"errorInfo":""},"response":{}})";

std::string seedText() {
    std::string seed = pf::FileUtil::readFile(KM_DEMO_SEED).value_or("");
    for (auto at = seed.find("${MEDIA}"); at != std::string::npos; at = seed.find("${MEDIA}", at)) {
        seed.replace(at, 8, kMedia);
    }
    return seed;
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_demo_requests: %s\n%s\n", what, detail.substr(0, 4000).c_str());
    std::abort();
}

bool refused(const std::string& reply) {
    auto envelope = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(reply));
    auto header = envelope ? envelope->dictionaryForKey("response_header") : nullptr;
    return header && header->longLongForKey("status") != 0;
}

// The file the server writes for the snapshot reads back to the same snapshot, nothing left out.
void checkReadsBack(demo::DemoState& reader, const std::string& snapshot) {
    if (snapshot.empty()) {
        fail("the state could not be written", "");
    }
    demo::DemoServers::StateFile file;
    file.shift = 0;
    file.snapshot = snapshot;
    const std::string text = demo::DemoServers::stateFileText(file, kMedia);
    if (text.size() > demo::DemoServers::kMaxStateFileBytes) {
        return; // the server refuses a change that makes a file this large
    }
    std::string why;
    std::vector<std::string> skipped;
    auto read = demo::DemoServers::readStateFile(text, kMedia, why, &skipped);
    if (!read || !skipped.empty() || !reader.restore(*read->state, &why, &skipped) || !skipped.empty()) {
        fail("the written state does not read back whole", why + (skipped.empty() ? "" : skipped[0]) + "\n" + text);
    }
    if (reader.snapshot() != snapshot) {
        fail("the written state reads back different", snapshot + "\n" + reader.snapshot());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string seed = seedText();
    static demo::DemoState state(seed);
    static demo::DemoState reader(seed);
    static const std::string initial = state.snapshot();
    if (!state.restore(initial)) {
        fail("the initial state does not restore", initial);
    }
    std::size_t at = 0;
    for (std::size_t frames = 0; frames < kMaxFrames && at + 3 <= size; ++frames) {
        pf::FakeAppServer::Frame frame;
        frame.command = data[at] % 100;
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        frame.body.assign(reinterpret_cast<const char*>(data + at + 3), length);
        frame.rid = static_cast<std::uint32_t>(frames + 1);
        frame.time = demo::DemoServers::kSeedTime + static_cast<double>(frames);
        at += 3 + length;

        const std::string before = state.snapshot();
        const std::string reply = state.answer(frame).value_or(kSuccess);
        const std::optional<std::string> shown = state.filter(frame, reply);
        const std::string after = state.snapshot();
        if (shown && refused(*shown) && after != before) {
            fail("a refused change changed the state", std::to_string(frame.command) + " " + frame.body);
        }
        checkReadsBack(reader, after);
    }
    return 0;
}
