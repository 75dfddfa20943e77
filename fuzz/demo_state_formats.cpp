// Reads the input as the demo's state file and as the body of a journal record, writes what was read and reads it
// again: every value, every entry left out and every upload survives. For the state file: the text written parses;
// read again, every upload named is still named (taken or left out), and the state is the same unless an entry left
// out for want of its place was taken; written and read once more, it gives the same date shift, uploads, numbers,
// state and entries left out (as a set: an entry put back in its place and left out again comes back in another
// order). For the record: its line reads back to the same
// number, change, uploads, entries left out and next upload number.
//
// Input: any text; the record is the input with a checksum put before it, as the journal's writer does.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "demo/state/DemoState.h"
#include "fuzz/DemoFuzzing.h"
#include "demo/state/JournalRecord.h"
#include "demo/state/StateFile.h"
#include "demo/state/StateJson.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"

namespace {

using demo_fuzzing::kMedia;
using demo_fuzzing::seedText;

[[noreturn]] void fail(const char* what, const std::string& detail) {
    demo_fuzzing::fail("fuzz_demo_state_formats", what, detail);
}

// The entries as sorted texts ("place value"), each once, to be compared as sets.
std::vector<std::string> entryTexts(const std::vector<demo::DemoState::LeftOut>& entries) {
    std::vector<std::string> texts;
    for (const auto& [place, value] : entries) {
        // An object of several values of the account, a published video, the state or the file goes back in its
        // place and is left out again value by value: the values are what is kept.
        auto values = pf::as<pf::Dictionary>(value);
        const bool byValue = place == "account" || place == "state" || place == "file" || place == "published";
        const pf::Id videoId = values && place == "published" ? values->objectForKey("videoId") : nullptr;
        if (!values || !byValue || values->count() <= (videoId ? 2u : 1u)) {
            texts.push_back(place + " " + demo::stateJsonText(pf::Array::create({value})));
            continue;
        }
        for (const auto& [key, item] : values->keyObjectPairs()) {
            if (videoId && pf::stringValue(key) == "videoId") {
                continue;
            }
            auto one = pf::MutableDictionary::create();
            if (videoId) {
                one->setObject(videoId, "videoId");
            }
            one->setObject(item, key);
            texts.push_back(place + " " + demo::stateJsonText(pf::Array::create({one})));
        }
    }
    // An id twice in a list is one id of the set the list stands for: kept once.
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

struct Taken {
    demo::StateFile file;
    std::string snapshot;
    std::vector<demo::DemoState::LeftOut> leftOut; // the file's and the state's
};

// The text as a start takes it: the file read, its state restored.
std::optional<Taken> take(const std::string& text, demo::DemoState& state) {
    std::string why;
    std::vector<std::string> skipped;
    auto file = demo::readStateFile(text, kMedia, why, &skipped);
    if (!file) {
        return std::nullopt;
    }
    Taken taken;
    taken.leftOut = file->leftOut;
    if (!state.restore(file->state, &why, &skipped, &taken.leftOut)) {
        return std::nullopt;
    }
    taken.snapshot = state.snapshot();
    taken.file = std::move(*file);
    return taken;
}

// The state file a start writes for what it took.
std::string written(const Taken& taken, const std::string& input) {
    demo::StateFile file = taken.file;
    file.snapshot = taken.snapshot;
    file.leftOut = taken.leftOut;
    file.state = nullptr;
    const std::string text = demo::stateFileText(file, kMedia);
    if (text.empty() || !pf::PlatformJson::JSONObjectWithData(text, pf::PlatformJson::kReadingLoneSurrogates)) {
        fail("the state file written does not parse", input + "\n---\n" + text);
    }
    return text;
}

// Every upload named, taken or left out, as a set of texts.
std::set<std::string> uploadTexts(const Taken& taken) {
    std::set<std::string> texts;
    for (const auto& [path, name] : taken.file.files) {
        texts.insert(demo::stateJsonText(demo::uploadList({{path, name}})));
    }
    for (const auto& [place, value] : taken.leftOut) {
        // An entry that is no object names no upload (a number may be written back in another form: -0.0 as -0).
        if (place == "uploads" && pf::as<pf::Dictionary>(value)) {
            texts.insert(demo::stateJsonText(pf::Array::create({value})));
        }
    }
    return texts;
}

void checkStateFile(const std::string& input, demo::DemoState& state) {
    auto first = take(input, state);
    if (!first) {
        return;
    }
    // The first write may take what was left out only for want of its place (a list the file lacked, which the
    // written file holds): nothing is lost, and an upload named stays named.
    const std::string text = written(*first, input);
    auto second = take(text, state);
    if (!second) {
        fail("the state file written does not read", input + "\n---\n" + text);
    }
    const auto before = uploadTexts(*first);
    const auto after = uploadTexts(*second);
    if (!std::includes(after.begin(), after.end(), before.begin(), before.end())) {
        fail("an upload named is lost", input + "\n---\n" + text);
    }
    if (second->leftOut.size() >= first->leftOut.size() && second->snapshot != first->snapshot) {
        fail("the state read back differs", first->snapshot + "\n---\n" + second->snapshot);
    }
    // From then on what is read, written and read again is the same.
    const std::string again = written(*second, input);
    auto third = take(again, state);
    if (!third) {
        fail("the state file written again does not read", text + "\n---\n" + again);
    }
    if (third->snapshot != second->snapshot) {
        fail("the state read back differs", second->snapshot + "\n---\n" + third->snapshot);
    }
    if (third->file.files != second->file.files || third->file.shift != second->file.shift ||
        third->file.nextUpload != second->file.nextUpload || third->file.nextRecord != second->file.nextRecord) {
        fail("the uploads, the shift or the numbers read back differ", text + "\n---\n" + again);
    }
    if (entryTexts(third->leftOut) != entryTexts(second->leftOut)) {
        std::string detail;
        for (const auto& t : entryTexts(second->leftOut)) detail += "< " + t + "\n";
        for (const auto& t : entryTexts(third->leftOut)) detail += "> " + t + "\n";
        fail("the entries left out read back differ", detail + "---\n" + again);
    }
}

std::string recordLine(const std::string& body) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx",
                  ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()),
                          static_cast<uInt>(body.size())));
    return std::string(hex) + " " + body + "\n";
}

void checkRecord(const std::string& input) {
    if (input.find('\n') != std::string::npos) {
        return;
    }
    const auto first = demo::readJournal(recordLine(input), kMedia);
    if (first.records.size() != 1) {
        return;
    }
    const demo::JournalRecord& record = first.records[0];
    const std::string line = demo::journalLine(record, kMedia);
    const auto second = demo::readJournal(line, kMedia);
    if (second.records.size() != 1 || !second.problem.empty()) {
        fail("the record written does not read back", input + "\n---\n" + line);
    }
    const demo::JournalRecord& again = second.records[0];
    // An upload left out is not written with the record (the state file keeps it): the rest reads back the same.
    if (again.number != record.number || again.change != record.change || again.files != record.files ||
        again.nextUpload != record.nextUpload || !again.leftOut.empty()) {
        fail("the record read back differs", input + "\n---\n" + line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static demo::DemoState state(seedText());
    if (size > 256 * 1024) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkStateFile(input, state);
    checkRecord(input);
    return 0;
}
