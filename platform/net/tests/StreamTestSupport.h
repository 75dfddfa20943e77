/*
 * Carries one HTTP read stream through to its end and keeps what came of it. Starting an exchange
 * attaches a client callback, schedules the stream on the current run loop and opens it. The
 * callback gathers body, response header, end and error from the events that arrive while finish()
 * drives the main loop, after which a test inspects the fields.
 */
#pragma once

#include "platform/base/RunLoop.h"
#include "platform/foundation/Error.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/URL.h"
#include "platform/testing/RunLoopDriver.h"

#include <memory>
#include <string>

// One exchange on an HTTPReadStream scheduled on the test's main run loop.
struct StreamExchange {
    std::string body;
    bool ended = false;
    std::shared_ptr<pf::Error> error;
    std::shared_ptr<pf::HTTPResponse> response;
    std::shared_ptr<pf::HTTPReadStream> stream;
    bool done() const { return ended || error; }

    bool opened = false; // what open() answered

    // Takes a stream made and set up by the caller, schedules it on the main run loop and opens it.
    static std::shared_ptr<StreamExchange> start(std::shared_ptr<pf::HTTPReadStream> stream) {
        auto x = std::make_shared<StreamExchange>();
        x->stream = std::move(stream);
        // The callback gets a plain pointer because the exchange owns the stream; a shared one
        // would let the two keep each other alive. The exchange must therefore outlive the events
        // of its stream.
        StreamExchange* raw = x.get();
        x->stream->setClient(pf::HTTPReadStream::kEventHasBytesAvailable | pf::HTTPReadStream::kEventEndEncountered |
                                 pf::HTTPReadStream::kEventErrorOccurred,
                             [raw](pf::HTTPReadStream& s, pf::HTTPReadStream::Event e) {
                                 if (e == pf::HTTPReadStream::kEventHasBytesAvailable) {
                                     uint8_t buf[4096];
                                     long n;
                                     // A result of zero or less just stops the loop; the end and
                                     // failures are recorded from events of their own.
                                     while ((n = s.read(buf, sizeof buf)) > 0)
                                         raw->body.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
                                 } else if (e == pf::HTTPReadStream::kEventEndEncountered) {
                                     raw->ended = true;
                                 } else {
                                     raw->error = s.error();
                                 }
                                 // Taken on every event, so a reply without a body still leaves
                                 // its header here when the end arrives.
                                 raw->response = s.responseHeader();
                             });
        x->stream->scheduleInRunLoop(pf::RunLoop::current(), pf::kDefaultRunLoopMode);
        x->opened = x->stream->open();
        return x;
    }

    // A GET of the URL, with TLS and proxy settings when given.
    static std::shared_ptr<StreamExchange> start(const std::string& url, const pf::TLSSettings* tls = nullptr,
                                                 const pf::ProxySettings* proxy = nullptr) {
        auto m = pf::HTTPMessage::createRequest("GET", pf::URL::create(url), pf::HTTPMessage::kHTTPVersion1_1);
        auto stream = pf::HTTPReadStream::create(m);
        if (tls) stream->setTLSSettings(*tls);
        if (proxy) stream->setProxy(*proxy);
        return start(std::move(stream));
    }
    bool finish(pf::RunLoopDriver& driver) {
        // An error counts as done too, so a true result does not mean success; callers check ended
        // or error next.
        return driver.runMainUntil([this] { return done(); }, 0);
    }
};
