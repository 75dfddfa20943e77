// Reads the input as the demo's state file and as the body of a journal record, writes what was read and reads it
// again: every value, every entry left out and every upload survives. For the state file: the text written parses, and
// read again it gives the same date shift, uploads, numbers, state and entries left out (as a set: an entry put back
// in its place and left out again comes back in another order). For the record: its line reads back to the same
// number, change, uploads, entries left out and next upload number.
//
// Input: any text; the record is the input with a checksum put before it, as the journal's writer does.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/fixture/DemoState.h"
#include "fuzz/DemoFuzzing.h"
#include "demo/fixture/JournalRecord.h"
#include "demo/fixture/StateFile.h"
#include "demo/fixture/StateJson.h"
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

void checkStateFile(const std::string& input, demo::DemoState& state) {
    auto first = take(input, state);
    if (!first) {
        return;
    }
    demo::StateFile written = first->file;
    written.snapshot = first->snapshot;
    written.leftOut = first->leftOut;
    written.state = nullptr;
    const std::string text = demo::stateFileText(written, kMedia);
    if (text.empty() || !pf::PlatformJson::JSONObjectWithData(text, pf::PlatformJson::kReadingLoneSurrogates)) {
        fail("the state file written does not parse", input + "\n---\n" + text);
    }
    auto second = take(text, state);
    if (!second) {
        fail("the state file written does not read", input + "\n---\n" + text);
    }
    if (second->snapshot != first->snapshot) {
        fail("the state read back differs", first->snapshot + "\n---\n" + second->snapshot);
    }
    if (second->file.files != first->file.files || second->file.shift.value_or(0) != first->file.shift.value_or(0) ||
        second->file.nextUpload != first->file.nextUpload || second->file.nextRecord != first->file.nextRecord) {
        fail("the uploads, the shift or the numbers read back differ", input + "\n---\n" + text);
    }
    if (entryTexts(second->leftOut) != entryTexts(first->leftOut)) {
        const auto a = entryTexts(first->leftOut);
        const auto b = entryTexts(second->leftOut);
        std::string detail;
        for (const auto& t : a) detail += "< " + t + "\n";
        for (const auto& t : b) detail += "> " + t + "\n";
        fail("the entries left out read back differ", detail + "---\n" + text);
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
