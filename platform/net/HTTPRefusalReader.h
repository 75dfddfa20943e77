#pragma once

// Reading a proxy's refusal of CONNECT through to its end (the stream's handshake with a proxy).

#include "platform/net/HTTPReadStream.h"

#include <http_parser.h>

#include <algorithm>
#include <cstdint>

namespace pf {

// A proxy's refusal of CONNECT read through by the HTTP parser that reads responses, so the connection is kept
// exactly when that parser would keep it after a response, and the body's end is where it finds it.
struct HTTPReadStream::RefusalReader {
    // The longest body that is read to keep the connection.
    static constexpr uint64_t kMaxBody = 64 * 1024;

    http_parser parser;
    http_parser_settings settings;
    bool complete = false;
    uint64_t bodyBytes = 0;

    static RefusalReader& of(http_parser* p) { return *static_cast<RefusalReader*>(p->data); }

    RefusalReader() {
        http_parser_init(&parser, HTTP_RESPONSE);
        parser.data = this;
        http_parser_settings_init(&settings);
        settings.on_body = [](http_parser* p, const char*, size_t len) {
            of(p).bodyBytes += len;
            return 0;
        };
        settings.on_message_complete = [](http_parser* p) {
            of(p).complete = true;
            http_parser_pause(p, 1); // nothing past the refusal is its
            return 0;
        };
    }
    // Feeds what came; false when it breaks the framing or the body runs past the longest one dropped.
    bool feed(const char* data, size_t n) {
        http_parser_execute(&parser, &settings, data, n);
        auto error = HTTP_PARSER_ERRNO(&parser);
        return (error == HPE_OK || error == HPE_PAUSED) && bodyBytes <= kMaxBody;
    }
    // How much to read next without taking a byte past the body: a length's rest, or a byte at a time through chunks.
    size_t nextRead(size_t most) const {
        if (parser.flags & F_CHUNKED) return 1;
        return static_cast<size_t>(std::min<uint64_t>(most, std::max<uint64_t>(1, parser.content_length)));
    }
};

} // namespace pf
