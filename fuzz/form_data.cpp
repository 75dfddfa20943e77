// Feeds the demo media server's form-upload reader (multipart/form-data) in pieces of any size: it never fails, and
// whatever it reads it reads the same whatever the pieces. With the first byte's top bit set the rest of the input
// makes a whole form (a key, other fields, the file's bytes) under a boundary none of them holds, its parts' headers
// written in one of several ways the header's grammar allows (the seed picks): it reads as a whole form, the key and
// the file's bytes as sent.
//
// Input: a byte (top bit: build a form; low bits: the seed of the piece sizes), then the body, or what makes one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "demo/uploads/FormDataParser.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_form_data: %s\n%s\n", what, detail.substr(0, 2000).c_str());
    std::abort();
}

struct Read {
    std::string key;
    std::string file;
    bool whole = false;
    bool keyTooLong = false;
};

// The body read in pieces whose sizes follow from the seed (a piece of every size from 1 byte up).
Read readInPieces(const std::string& boundary, std::string_view body, unsigned seed) {
    demo::FormDataParser parser(boundary);
    Read read;
    std::size_t at = 0;
    unsigned state = seed * 2654435761u + 1;
    while (at < body.size()) {
        state = state * 1103515245u + 12345u;
        const std::size_t size = seed == 0 ? body.size() : 1 + (state >> 16) % 64;
        const std::string_view piece = body.substr(at, size);
        parser.take(piece, [&](std::string_view bytes) { read.file.append(bytes); });
        at += piece.size();
    }
    read.key = parser.key();
    read.whole = parser.isWholeForm();
    read.keyTooLong = parser.keyTooLong();
    return read;
}

void checkSame(const Read& a, const Read& b, std::string_view body) {
    if (a.key != b.key || a.file != b.file || a.whole != b.whole || a.keyTooLong != b.keyTooLong) {
        fail("the body read differently in other pieces", std::string(body));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * 1024) {
        return 0;
    }
    const unsigned mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned seed = mode & 0x7f;
    if (!(mode & 0x80)) {
        // Any body, under a boundary from its first line.
        const std::size_t line = rest.find('\n');
        const std::string boundary = rest.substr(0, std::min<std::size_t>(line, 70));
        if (boundary.empty()) {
            return 0;
        }
        const std::string_view body = std::string_view(rest).substr(line == std::string::npos ? rest.size() : line + 1);
        checkSame(readInPieces(boundary, body, 0), readInPieces(boundary, body, seed | 1), body);
        return 0;
    }
    // A whole form: the key (its first line, printable, up to 200 bytes) and the file's bytes (the rest).
    const std::size_t line = rest.find('\n');
    std::string key;
    for (char c : rest.substr(0, line == std::string::npos ? 0 : std::min<std::size_t>(line, 200))) {
        if (c >= 0x20 && c < 0x7f) key += c;
    }
    if (key.empty()) {
        key = "up/a.mp4";
    }
    const std::string file = line == std::string::npos ? rest : rest.substr(line + 1);
    std::string boundary = "form-boundary";
    while (file.find(boundary) != std::string::npos || key.find(boundary) != std::string::npos) {
        boundary += "x";
    }
    // The headers of the key's part, of another field's and of the file's, each way in turn.
    static const char* const kWays[][3] = {
        {"Content-Disposition: form-data; name=\"key\"", "Content-Disposition: form-data; name=\"token\"",
         "Content-Disposition: form-data; name=\"file\"; filename=\"a\""},
        {"content-disposition: FORM-DATA; Name=key",
         "Content-Type: text/plain; name=\"key\"\r\n"
         "Content-Disposition: form-data; name=token",
         "CONTENT-DISPOSITION: form-data; filename=\"key\"; NAME=\"file\""},
        {"Content-Disposition:form-data ; name = \"k\\ey\" ", "Content-Disposition: form-data; name=\"x; name=key\"",
         "Content-Disposition: form-data; name=\"fi\\le\"; filename=key"},
    };
    const auto& way = kWays[seed % std::size(kWays)];
    const std::string body = "--" + boundary + "\r\n" + way[0] + "\r\n\r\n" + key + "\r\n--" + boundary + "\r\n" +
                             way[1] + "\r\n\r\nt\r\n--" + boundary + "\r\n" + way[2] +
                             "\r\nContent-Type: application/octet-stream\r\n\r\n" + file + "\r\n--" + boundary +
                             "--\r\n";
    const Read read = readInPieces(boundary, body, seed);
    if (!read.whole || read.keyTooLong || read.key != key || read.file != file) {
        fail("a whole form did not read as sent", body);
    }
    return 0;
}
