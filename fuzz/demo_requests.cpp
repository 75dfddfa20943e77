// Feeds the demo's app server frames of any command and body through what answers and keeps them: the state's own
// answer (or, where a seed rule would answer, a plain success), then the state's reply filter, which makes the
// frame's change or refuses it. Each change goes first to a recorder, as the servers' journal takes it, which keeps
// it or (for a command byte with its top bit set) refuses it. After every frame: a refused change left the state as
// it was, the size every state keeps of its snapshot is the snapshot's, and the state file the server would write
// reads back, with no entry left out, to a state equal to the one in memory. After the frames: the journal of the
// changes kept reads back whole and, made on the first state, gives the state in memory; cut anywhere it reads as
// the records before the cut.
// The input itself, read as a state file, as a journal and as a record, never breaks the state's rules: every state
// it makes writes a file that reads back whole.
//
// The input is a run of frames: a command byte, a body length (two bytes, little-endian), then the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "demo/servers/DemoServers.h"
#include "demo/state/JournalRecord.h"
#include "demo/state/DemoState.h"
#include "fuzz/DemoFuzzing.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PlatformJson.h"

namespace {

using demo_fuzzing::kMedia;
using demo_fuzzing::seedText;
constexpr std::size_t kMaxFrames = 24;
constexpr const char* kSuccess = R"({"response_header":{"status":0,"errorInfo":""},"response":{}})";


[[noreturn]] void fail(const char* what, const std::string& detail) {
    demo_fuzzing::fail("fuzz_demo_requests", what, detail);
}

bool refused(const std::string& reply) {
    auto envelope = pf::as<pf::Dictionary>(pf::PlatformJson::JSONObjectWithData(reply));
    auto header = envelope ? envelope->dictionaryForKey("response_header") : nullptr;
    return header && header->longLongForKey("status") != 0;
}

// The state's snapshot, checked against the size the state keeps of it.
std::string snapshotOf(const demo::DemoState& state) {
    std::string snapshot = state.snapshot();
    if (state.snapshotBytes() != snapshot.size()) {
        fail("the state's size is not its snapshot's", std::to_string(state.snapshotBytes()) + "\n" + snapshot);
    }
    return snapshot;
}

// The file the server writes for the snapshot reads back to the same snapshot, nothing left out.
void checkReadsBack(demo::DemoState& reader, const std::string& snapshot) {
    if (snapshot.empty()) {
        fail("the state could not be written", "");
    }
    demo::StateFile file;
    file.shift = 0;
    file.snapshot = snapshot;
    const std::string text = demo::stateFileText(file, kMedia);
    if (text.size() > demo::kMaxStateFileBytes) {
        return; // the server refuses a change that makes a file this large
    }
    std::string why;
    std::vector<std::string> skipped;
    auto read = demo::readStateFile(text, kMedia, why, &skipped);
    if (!read || !skipped.empty() || !reader.restore(read->state, &why, &skipped) || !skipped.empty()) {
        fail("the written state does not read back whole", why + (skipped.empty() ? "" : skipped[0]) + "\n" + text);
    }
    if (snapshotOf(reader) != snapshot) {
        fail("the written state reads back different", snapshot + "\n" + reader.snapshot());
    }
}

// The journal of the changes kept reads back whole; cut at `cut`, it reads as the records before the cut.
void checkJournal(const std::vector<std::string>& changes, const std::string& initial, demo::DemoState& replayer,
                  const std::string& expected, std::size_t cut) {
    std::string journal;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        demo::JournalRecord record;
        record.number = 7 + i;
        record.change = changes[i];
        journal += demo::journalLine(record, kMedia);
    }
    const auto read = demo::readJournal(journal, kMedia);
    if (read.records.size() != changes.size() || !read.problem.empty() || !read.leftOut.empty()) {
        fail("the journal does not read back whole", read.problem + "\n" + journal);
    }
    replayer.restore(initial);
    for (const auto& record : read.records) {
        std::vector<std::string> skipped;
        if (!replayer.apply(record.change, nullptr, &skipped) || !skipped.empty()) {
            fail("a record does not apply whole", record.change + (skipped.empty() ? "" : "\n" + skipped[0]));
        }
    }
    if (snapshotOf(replayer) != expected) {
        fail("the journal gives another state", expected + "\n" + replayer.snapshot());
    }
    cut = journal.empty() ? 0 : cut % journal.size();
    const auto part = demo::readJournal(journal.substr(0, cut), kMedia);
    const std::size_t whole = static_cast<std::size_t>(std::count(journal.begin(), journal.begin() + cut, '\n'));
    if (part.records.size() != whole || part.torn != (cut > 0 && journal[cut - 1] != '\n') ||
        (!part.torn && !part.problem.empty())) {
        fail("a journal cut off does not read as the records before the cut", journal.substr(0, cut));
    }
}

// The input read as a state file, as a journal and as a record, each made on the first state: whatever it takes
// keeps the state's rules.
void checkFiles(const std::string& input, const std::string& initial, demo::DemoState& scratch,
                demo::DemoState& reader) {
    std::string why;
    std::vector<std::string> skipped;
    if (auto file = demo::readStateFile(input, kMedia, why, &skipped)) {
        scratch.restore(file->state, &why, &skipped);
        checkReadsBack(reader, snapshotOf(scratch));
    }
    scratch.restore(initial);
    for (const auto& record : demo::readJournal(input, kMedia).records) {
        scratch.apply(record.change, &why, &skipped);
    }
    scratch.apply(input, &why, &skipped);
    checkReadsBack(reader, snapshotOf(scratch));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string seed = seedText();
    static demo::DemoState state(seed);
    static demo::DemoState reader(seed);
    static demo::DemoState scratch(seed);
    static const std::string initial = state.snapshot();
    // The changes kept, in order; a frame whose command byte has its top bit set has its change refused.
    static std::vector<std::string> changes;
    static bool refusing = false;
    static const bool recording = [] {
        state.setRecorder([](const std::string& change, const std::function<std::string()>&, std::uint64_t,
                             std::uint64_t) -> std::optional<std::string> {
            if (refusing) {
                return std::string("The change could not be saved");
            }
            changes.push_back(change);
            return std::nullopt;
        });
        return true;
    }();
    (void)recording;
    if (!state.restore(initial)) {
        fail("the initial state does not restore", initial);
    }
    changes.clear();
    std::size_t at = 0;
    for (std::size_t frames = 0; frames < kMaxFrames && at + 3 <= size; ++frames) {
        pf::AppFrame frame;
        frame.command = data[at] % 100;
        const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        frame.body.assign(reinterpret_cast<const char*>(data + at + 3), length);
        frame.rid = static_cast<std::uint32_t>(frames + 1);
        frame.time = demo::DemoServers::kSeedTime + static_cast<double>(frames);
        refusing = (data[at] & 0x80) != 0;
        at += 3 + length;

        const std::string before = state.snapshot();
        const std::string reply = state.answer(frame).value_or(kSuccess);
        const std::optional<std::string> shown = state.filter(frame, reply);
        const std::string after = snapshotOf(state);
        if (shown && refused(*shown) && after != before) {
            fail("a refused change changed the state", std::to_string(frame.command) + " " + frame.body);
        }
        checkReadsBack(reader, after);
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkJournal(changes, initial, scratch, snapshotOf(state), size > 0 ? data[0] * 131u + size : 0);
    checkFiles(input, initial, scratch, reader);
    return 0;
}
