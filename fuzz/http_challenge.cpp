// Authentication challenges come from any server or proxy: WWW-Authenticate and Proxy-Authenticate fields, NTLM
// messages inside them, and the answers the test server reads back.
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/URL.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)pf::parseHTTPChallenges({text});
    pf::ntlm::Challenge challenge;
    (void)pf::ntlm::parseChallengeMessage(text, &challenge);
    pf::ntlm::Authenticate answer;
    if (pf::ntlm::parseAuthenticateMessage(text, &answer)) (void)pf::ntlm::verify(answer, "12345678", "pw");
    std::string decoded;
    (void)pf::base64Decode(text, &decoded);
    // As a challenge, then as the next answer to credentials applied through it.
    for (int status : {401, 407}) {
        pf::HTTPHeaders lines;
        lines.add(status == 401 ? "WWW-Authenticate" : "Proxy-Authenticate", text);
        auto auth = pf::HTTPAuthentication::createFromResponse(status, lines);
        if (!auth) continue;
        auto message = pf::HTTPMessage::createRequest("GET", pf::URL::create("http://127.0.0.1/x"), "HTTP/1.1");
        auto credentials = pf::MutableDictionary::create();
        credentials->setObject(pf::str("user"), pf::kCFHTTPAuthenticationUsername);
        credentials->setObject(pf::str("pw"), pf::kCFHTTPAuthenticationPassword);
        credentials->setObject(pf::str("D"), pf::kCFHTTPAuthenticationAccountDomain);
        (void)auth->applyCredentials(*message, *credentials);
        auth->updateFromResponse(status, lines);
        (void)auth->applyCredentials(*message, *credentials);
    }
    return 0;
}
