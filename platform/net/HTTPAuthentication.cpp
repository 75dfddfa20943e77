/*
 * Reads the authentication challenges of 401 and 407 responses and writes the matching
 * Authorization or Proxy-Authorization field for Basic, Digest or NTLM. createFromResponse parses
 * the challenge fields and keeps the highest-ranked scheme it supports; applyCredentials then
 * builds the header value, and updateFromResponse judges the reply. The flag mApplied links the
 * last two: a new challenge after credentials were sent means refusal, except for a stale Digest
 * nonce or the next step of the NTLM handshake. The Base64 code, the challenge reader and the
 * little-endian message builders supply the pieces.
 */
#include "platform/net/HTTPAuthentication.h"

#include "platform/base/Clock.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Utf16.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/NetErrors.h"
#include "platform/net/URL.h"

#include <cctype>
#include <cstdio>

namespace pf {

// ---------------------------------------------------------------------------------------------------------------
// Base64

std::string base64Encode(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        // Missing bytes leave zero bits in v and an equals sign in the output. The single byte
        // 0x4D gives v = 0x4D0000, whose first two 6-bit values are 19 and 16, so the result is
        // TQ==.
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[v & 63] : '=';
    }
    return out;
}

bool base64Decode(const std::string& text, std::string* bytes) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // Padding is required and line breaks are not accepted. Empty text passes and decodes to no
    // bytes.
    if (text.size() % 4 != 0) return false;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts only in the last two places of the last group, and nothing may follow
            // it: TQ== decodes to one byte, while TQ=A fails at the A.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else {
                if (pad) return false;
                v[k] = value(c);
                if (v[k] < 0) return false;
            }
        }
        unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((n >> 16) & 255);
        if (pad < 2) out += static_cast<char>((n >> 8) & 255);
        if (pad < 1) out += static_cast<char>(n & 255);
    }
    *bytes = std::move(out);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Challenges

namespace {

bool isTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A cursor, i, moves over the text; each helper starts at i and leaves it after what it took, and
// read tries a reading by saving i and putting it back. Only a reference to the text is kept, so
// the string must outlive the reader.
class ChallengeReader {
public:
    explicit ChallengeReader(const std::string& text) : s(text) {}

    // Appends the challenges of one field value; false on text that cannot be read.
    bool read(std::vector<HTTPChallenge>* out) {
        for (;;) {
            skipSeparators();
            if (i >= s.size()) return true;
            HTTPChallenge c;
            c.scheme = token();
            if (c.scheme.empty()) return false;
            skipSpaces();
            // A bare token (token68) or a list of name=value pairs, up to the next scheme.
            size_t start = i;
            // A first guess that is undone below if it fails. In Basic realm="x" it takes realm=
            // and stops at the quote, which is neither a comma nor the end, so the text is read
            // again as parameters.
            std::string t68 = token68();
            skipSpaces();
            if (!t68.empty() && (i >= s.size() || s[i] == ',') && t68.find('=') == std::string::npos) {
                // A plain token: a parameter name needs "=", so this is a token unless followed by "=".
                c.token = t68;
            } else if (!t68.empty() && (i >= s.size() || s[i] == ',') && t68.back() == '=' &&
                       t68.find_first_not_of('=', t68.find('=')) == std::string::npos) {
                c.token = t68; // token68 with padding
            } else {
                i = start;
                while (i < s.size()) {
                    size_t before = i;
                    std::string name = token();
                    skipSpaces();
                    if (name.empty() || i >= s.size() || s[i] != '=') {
                        // The start of the next challenge (or garbage).
                        i = before;
                        break;
                    }
                    ++i;
                    skipSpaces();
                    std::string value;
                    if (i < s.size() && s[i] == '"') {
                        if (!quoted(&value)) return false;
                    } else {
                        value = token();
                    }
                    c.params[asciiLowercase(name)] = value;
                    skipSpaces();
                    if (i < s.size() && s[i] == ',') {
                        ++i;
                        skipSpaces();
                        // A comma followed by "name=" continues the list; a name then a space starts a challenge.
                        size_t look = i;
                        // Looks past the comma without consuming anything. In Basic realm="x",
                        // Digest nonce="y" the word after the comma is Digest, followed by n and
                        // not by an equals sign, so the Basic challenge ends there.
                        std::string next = token();
                        skipSpaces();
                        bool param = !next.empty() && i < s.size() && s[i] == '=';
                        i = look;
                        if (!param) break;
                    } else if (i < s.size()) {
                        return false;
                    }
                }
                // A scheme standing alone, as in a bare NTLM offer, is accepted with no token and
                // no parameters; NTLM abc def is refused, since abc is neither a token up to a
                // comma nor a name with a value.
                if (c.params.empty() && i == start && i < s.size() && s[i] != ',') return false;
            }
            out->push_back(std::move(c));
        }
    }

private:
    void skipSpaces() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    }
    void skipSeparators() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ','))
            ++i;
    }
    std::string token() {
        size_t b = i;
        while (i < s.size() && isTokenChar(s[i]))
            ++i;
        return s.substr(b, i - b);
    }
    std::string token68() {
        size_t b = i;
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '.' ||
                                s[i] == '_' || s[i] == '~' || s[i] == '+' || s[i] == '/'))
            ++i;
        while (i < s.size() && s[i] == '=')
            ++i;
        return s.substr(b, i - b);
    }
    // Expects i at the opening quote and leaves it after the closing one. A backslash makes the
    // next character literal, so an escaped quote does not end the string; text without a closing
    // quote fails.
    bool quoted(std::string* out) {
        ++i;
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\\' && i + 1 < s.size()) ++i;
            *out += s[i++];
        }
        if (i >= s.size()) return false;
        ++i;
        return true;
    }

    const std::string& s;
    size_t i = 0;
};

std::string quote(const std::string& v) {
    std::string out = "\"";
    for (char c : v) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The caller must know that two bytes exist at this position. The casts to unsigned char keep a
// byte such as 0xFF from being sign-extended; the bytes 0x34, 0x12 give 0x1234.
uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t le32(const std::string& b, size_t at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}
void put16(std::string& b, uint16_t v) {
    b += static_cast<char>(v & 255);
    b += static_cast<char>(v >> 8);
}
void put32(std::string& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v & 0xffff));
    put16(b, static_cast<uint16_t>(v >> 16));
}
void put64(std::string& b, uint64_t v) {
    put32(b, static_cast<uint32_t>(v & 0xffffffffu));
    put32(b, static_cast<uint32_t>(v >> 32));
}

// A security buffer of a message: length, length, offset.
bool securityBuffer(const std::string& m, size_t at, std::string* out) {
    if (m.size() < at + 8) return false;
    uint16_t len = le16(m, at);
    uint32_t offset = le32(m, at + 4);
    // Subtracting instead of adding avoids wrap-around: an offset of 0xFFFFFFFF plus a length of 2
    // would be 1 in 32 bits and seem to fit.
    if (offset > m.size() || len > m.size() - offset) return false;
    *out = m.substr(offset, len);
    return true;
}

// Seven letters and the terminating zero make the eight-byte signature, which is why the messages
// copy 8 bytes of it explicitly.
const char kSignature[] = "NTLMSSP";

constexpr uint32_t kNegotiateUnicode = 0x1;
constexpr uint32_t kNegotiateOEM = 0x2;
constexpr uint32_t kRequestTarget = 0x4;
constexpr uint32_t kNegotiateNTLM = 0x200;
constexpr uint32_t kAlwaysSign = 0x8000;
constexpr uint32_t kTargetTypeDomain = 0x10000;
constexpr uint32_t kExtendedSessionSecurity = 0x80000;
constexpr uint32_t kTargetInfo = 0x800000;

std::string fromUtf16le(const std::string& bytes) {
    std::u16string u;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        u += static_cast<char16_t>(le16(bytes, i));
    return utf16ToUtf8(u);
}

} // namespace

// Stops at the first field value that cannot be read, but keeps the challenges gathered up to that
// point, including earlier ones from the same field.
std::vector<HTTPChallenge> parseHTTPChallenges(const std::vector<std::string>& fieldValues) {
    std::vector<HTTPChallenge> out;
    for (auto& v : fieldValues) {
        ChallengeReader reader(v);
        if (!reader.read(&out)) break;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// NTLM

namespace ntlm {

std::u16string upper(const std::u16string& text) {
    std::u16string out = text;
    for (auto& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return out;
}

std::string utf16le(const std::string& utf8) {
    std::string out;
    for (char16_t c : utf8ToUtf16(utf8))
        put16(out, static_cast<uint16_t>(c));
    return out;
}

// The user name is upper-cased but the domain is used as given, so authenticateMessage and verify
// agree only when both see the domain in the same case. The 16-byte result is the key for the
// responses.
std::string ntowfv2(const std::string& user, const std::string& password, const std::string& domain) {
    std::string ntHash = md4Digest(utf16le(password));
    std::string id;
    for (char16_t c : upper(utf8ToUtf16(user)))
        put16(id, static_cast<uint16_t>(c));
    id += utf16le(domain);
    return hmacMD5Digest(ntHash, id);
}

// The header is 8 + 4 + 4 + 8 + 8 = 32 bytes, so both empty fields point at offset 32, the end of
// the message.
std::string negotiateMessage() {
    std::string m(kSignature, 8);
    put32(m, 1);
    put32(m,
          kNegotiateUnicode | kNegotiateOEM | kRequestTarget | kNegotiateNTLM | kAlwaysSign | kExtendedSessionSecurity);
    put16(m, 0), put16(m, 0), put32(m, 32); // domain
    put16(m, 0), put16(m, 0), put32(m, 32); // workstation
    return m;
}

// The fixed part is 48 bytes: signature 8, type 4, target field 8, flags 4, challenge 8, zeros 8,
// info field 8. For the domain AB the target takes 4 bytes at 48 and the info list 4 + 4 + 4 = 12
// bytes at 52. serverChallenge must supply at least 8 bytes, or the later offsets are wrong.
std::string challengeMessage(const std::string& serverChallenge, const std::string& domain) {
    std::string target = utf16le(domain);
    std::string info;
    put16(info, 2); // the NetBIOS domain name
    put16(info, static_cast<uint16_t>(target.size()));
    info += target;
    put16(info, 0), put16(info, 0); // end of list
    std::string m(kSignature, 8);
    put32(m, 2);
    put16(m, static_cast<uint16_t>(target.size())), put16(m, static_cast<uint16_t>(target.size())), put32(m, 48);
    put32(m, kNegotiateUnicode | kRequestTarget | kNegotiateNTLM | kAlwaysSign | kTargetTypeDomain |
                 kExtendedSessionSecurity | kTargetInfo);
    m += serverChallenge.substr(0, 8);
    m += std::string(8, '\0');
    put16(m, static_cast<uint16_t>(info.size())), put16(m, static_cast<uint16_t>(info.size()));
    put32(m, static_cast<uint32_t>(48 + target.size()));
    return m + target + info;
}

bool parseChallengeMessage(const std::string& m, Challenge* out) {
    // Offset 24 plus the 8 challenge bytes makes 32 the least length. The target info field ends
    // at 48, so a shorter message is accepted with empty target info.
    if (m.size() < 32 || m.compare(0, 8, std::string(kSignature, 8)) != 0 || le32(m, 8) != 2) return false;
    out->flags = le32(m, 20);
    out->serverChallenge = m.substr(24, 8);
    out->targetInfo.clear();
    if (m.size() >= 48 && !securityBuffer(m, 40, &out->targetInfo)) return false;
    return true;
}

std::string authenticateMessage(const Challenge& challenge, const std::string& user, const std::string& password,
                                const std::string& domain, uint64_t timestamp, const std::string& clientNonce) {
    std::string key = ntowfv2(user, password, domain);
    std::string blob;
    put32(blob, 0x00000101);
    put32(blob, 0);
    put64(blob, timestamp);
    blob += clientNonce;
    put32(blob, 0);
    blob += challenge.targetInfo;
    put32(blob, 0);
    // Each response is a 16-byte keyed digest followed by the data it covers, apart from the
    // server's challenge, which the server already knows. With an 8-byte nonce the LM response is
    // 24 bytes long.
    std::string ntResponse = hmacMD5Digest(key, challenge.serverChallenge + blob) + blob;
    std::string lmResponse = hmacMD5Digest(key, challenge.serverChallenge + clientNonce) + clientNonce;
    std::string d = utf16le(domain), u = utf16le(user), w = utf16le("WORKSTATION");
    std::string m(kSignature, 8);
    put32(m, 3);
    // Signature 8, type 4, six fields of 8 and flags 4 add up to 64. field advances the offset by
    // each payload's size, so the NT response starts at 64 + 24 = 88, and the payloads must be
    // appended in the order of the field calls.
    uint32_t offset = 64;
    auto field = [&](const std::string& f) {
        put16(m, static_cast<uint16_t>(f.size())), put16(m, static_cast<uint16_t>(f.size())), put32(m, offset);
        offset += static_cast<uint32_t>(f.size());
    };
    field(lmResponse);
    field(ntResponse);
    field(d);
    field(u);
    field(w);
    field(std::string()); // no session key
    put32(m, kNegotiateUnicode | kRequestTarget | kNegotiateNTLM | kAlwaysSign | kExtendedSessionSecurity);
    return m + lmResponse + ntResponse + d + u + w;
}

bool parseAuthenticateMessage(const std::string& m, Authenticate* out) {
    // The fifth field ends at 44 + 8 = 52, the least length. Flags sit at 60, so a message under
    // 64 bytes has none and its names are read as UTF-16.
    if (m.size() < 52 || m.compare(0, 8, std::string(kSignature, 8)) != 0 || le32(m, 8) != 3) return false;
    std::string domain, user, workstation;
    if (!securityBuffer(m, 12, &out->lmResponse) || !securityBuffer(m, 20, &out->ntResponse) ||
        !securityBuffer(m, 28, &domain) || !securityBuffer(m, 36, &user) || !securityBuffer(m, 44, &workstation))
        return false;
    out->flags = m.size() >= 64 ? le32(m, 60) : 0;
    bool unicode = (out->flags & kNegotiateUnicode) != 0 || m.size() < 64;
    out->domain = unicode ? fromUtf16le(domain) : domain;
    out->user = unicode ? fromUtf16le(user) : user;
    out->workstation = unicode ? fromUtf16le(workstation) : workstation;
    return true;
}

bool verify(const Authenticate& message, const std::string& serverChallenge, const std::string& password) {
    // The response is a 16-byte digest and then the blob, which is hashed again here as received.
    // A response of 24 bytes or fewer is refused; authenticateMessage makes at least 16 + 32 = 48
    // with an 8-byte nonce.
    if (message.ntResponse.size() <= 24) return false;
    std::string key = ntowfv2(message.user, password, message.domain);
    std::string blob = message.ntResponse.substr(16);
    return hmacMD5Digest(key, serverChallenge + blob) == message.ntResponse.substr(0, 16);
}

} // namespace ntlm

// ---------------------------------------------------------------------------------------------------------------
// The authentication object

namespace {

std::vector<std::string> challengeFields(int status, const HTTPHeaders& lines) {
    std::string_view name = status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
    std::vector<std::string> out;
    for (auto& f : lines)
        if (HTTPHeaders::equalNames(f.first, name)) out.push_back(f.second);
    return out;
}

int rank(const std::string& scheme) {
    std::string s = asciiLowercase(scheme);
    if (s == "ntlm") return 3;
    if (s == "digest") return 2;
    if (s == "basic") return 1;
    return 0;
}

std::string canonicalScheme(const std::string& scheme) {
    switch (rank(scheme)) {
    case 3:
        return kCFHTTPAuthenticationSchemeNTLM;
    case 2:
        return kCFHTTPAuthenticationSchemeDigest;
    default:
        return kCFHTTPAuthenticationSchemeBasic;
    }
}

std::string credential(const Dictionary& d, const char* key, bool* present) {
    auto v = d.stringForKey(key);
    if (present) *present = v != nullptr;
    return v ? v->utf8() : std::string();
}

} // namespace

std::shared_ptr<HTTPAuthentication> HTTPAuthentication::createFromResponse(const HTTPResponse& response) {
    return createFromResponse(response.statusCode(), response.headerLines());
}

std::shared_ptr<HTTPAuthentication> HTTPAuthentication::createFromResponse(int status, const HTTPHeaders& lines) {
    if (status != 401 && status != 407) return nullptr;
    auto challenges = parseHTTPChallenges(challengeFields(status, lines));
    const HTTPChallenge* best = nullptr;
    for (auto& c : challenges) {
        int r = rank(c.scheme);
        // A Digest challenge must carry its nonce and ask for MD5.
        if (r == 2) {
            auto alg = c.params.find("algorithm");
            if (!c.params.count("nonce") || (alg != c.params.end() && asciiLowercase(alg->second) != "md5")) r = 0;
        }
        // Strictly greater, so the first of equal schemes wins. With Basic first and a Digest
        // asking for SHA-256, the Digest drops to 0 and Basic is kept.
        if (r > 0 && (!best || r > rank(best->scheme))) best = &c;
    }
    if (!best) return nullptr;
    auto a = std::shared_ptr<HTTPAuthentication>(new HTTPAuthentication());
    // Set before takeChallenge, which chooses what to read by the scheme.
    a->mScheme = canonicalScheme(best->scheme);
    a->mProxy = status == 407;
    if (!a->takeChallenge(*best)) return nullptr;
    return a;
}

bool HTTPAuthentication::takeChallenge(const HTTPChallenge& c) {
    auto param = [&](const char* name) {
        auto it = c.params.find(name);
        return it == c.params.end() ? std::string() : it->second;
    };
    if (mScheme != kCFHTTPAuthenticationSchemeNTLM) mRealm = param("realm");
    if (mScheme == kCFHTTPAuthenticationSchemeDigest) {
        mNonce = param("nonce");
        mOpaque = param("opaque");
        mAlgorithm = param("algorithm");
        mQopAuth = false;
        // The qop value is a comma-separated list compared item by item: auth-int, auth sets the
        // flag, while auth-int alone does not.
        std::string qop = asciiLowercase(param("qop"));
        for (size_t at = 0; at < qop.size();) {
            size_t comma = qop.find(',', at);
            if (comma == std::string::npos) comma = qop.size();
            if (trimAsciiWhitespace(qop.substr(at, comma - at)) == "auth") mQopAuth = true;
            at = comma + 1;
        }
        // The count belongs to the nonce, so a new challenge starts it over.
        mNonceCount = 0;
    } else if (mScheme == kCFHTTPAuthenticationSchemeNTLM) {
        mHaveNTLMChallenge = false;
        if (!c.token.empty()) {
            std::string bytes;
            if (!base64Decode(c.token, &bytes) || !ntlm::parseChallengeMessage(bytes, &mNTLMChallenge)) return false;
            mHaveNTLMChallenge = true;
        }
    }
    return true;
}

void HTTPAuthentication::invalidate(long code) {
    mValid = false;
    mErrorCode = code;
}

bool HTTPAuthentication::isValid(std::shared_ptr<Error>* error) const {
    if (!mValid && error) *error = networkError(kCFStreamErrorDomainHTTP, mErrorCode, "The credentials were refused.");
    return mValid;
}

void HTTPAuthentication::updateFromResponse(const HTTPResponse& response) {
    updateFromResponse(response.statusCode(), response.headerLines());
}

void HTTPAuthentication::updateFromResponse(int status, const HTTPHeaders& lines) {
    // Other statuses leave the state as it is, and so does the challenge status of the other side:
    // a 401 does not affect a proxy object.
    if (!mValid || status != (mProxy ? 407 : 401)) return;
    // The reply settles the last attempt, so the mark is cleared; a second challenge without new
    // credentials in between is then not taken as a refusal.
    bool applied = mApplied;
    mApplied = false;
    const HTTPChallenge* mine = nullptr;
    auto challenges = parseHTTPChallenges(challengeFields(status, lines));
    for (auto& c : challenges)
        if (rank(c.scheme) == rank(mScheme)) mine = &c;
    if (!mine) {
        invalidate(kCFStreamErrorHTTPAuthenticationTypeUnsupported);
        return;
    }
    if (mScheme == kCFHTTPAuthenticationSchemeDigest) {
        // stale=true says that only the nonce has expired, so the same credentials may be tried
        // with the new one.
        auto stale = mine->params.find("stale");
        bool isStale = stale != mine->params.end() && asciiLowercase(stale->second) == "true";
        if (applied && !isStale) {
            invalidate(kCFStreamErrorHTTPAuthenticationBadPassword);
            return;
        }
    } else if (mScheme == kCFHTTPAuthenticationSchemeNTLM) {
        // The challenge message continues the handshake; a bare offer after credentials refuses them.
        if (applied && mine->token.empty()) {
            invalidate(kCFStreamErrorHTTPAuthenticationBadPassword);
            return;
        }
    } else if (applied) {
        invalidate(kCFStreamErrorHTTPAuthenticationBadPassword);
        return;
    }
    if (!takeChallenge(*mine)) invalidate(kCFStreamErrorHTTPAuthenticationTypeUnsupported);
}

bool HTTPAuthentication::applyCredentials(HTTPMessage& message, const Dictionary& credentials,
                                          const std::string& requestTarget, const std::string& requestMethod) {
    if (!mValid) return false;
    bool hasUser = false, hasPassword = false;
    std::string user = credential(credentials, kCFHTTPAuthenticationUsername, &hasUser);
    std::string password = credential(credentials, kCFHTTPAuthenticationPassword, &hasPassword);
    // Both keys must be there, though either value may be empty. On failure the message is
    // unchanged.
    if (!hasUser || !hasPassword) return false;
    std::string value;
    if (mScheme == kCFHTTPAuthenticationSchemeBasic) {
        value = "Basic " + base64Encode(user + ":" + password);
    } else if (mScheme == kCFHTTPAuthenticationSchemeDigest) {
        std::string uri = requestTarget.empty() && message.url() ? message.url()->requestTarget() : requestTarget;
        std::string ha1 = hexString(md5Digest(user + ":" + mRealm + ":" + password));
        std::string method = requestMethod.empty() ? message.method() : requestMethod;
        std::string ha2 = hexString(md5Digest(method + ":" + uri));
        value = "Digest username=" + quote(user) + ", realm=" + quote(mRealm) + ", nonce=" + quote(mNonce) +
                ", uri=" + quote(uri);
        if (mQopAuth) {
            char nc[16];
            // Incremented before use: the first request with a nonce sends 00000001. The digest
            // covers the same text of nc and cnonce as the header carries.
            std::snprintf(nc, sizeof nc, "%08x", ++mNonceCount);
            std::string cnonce = hexString(randomBytes(8));
            std::string response = hexString(md5Digest(ha1 + ":" + mNonce + ":" + nc + ":" + cnonce + ":auth:" + ha2));
            value += ", response=" + quote(response) + ", qop=auth, nc=" + nc + ", cnonce=" + quote(cnonce);
        } else {
            ++mNonceCount;
            value += ", response=" + quote(hexString(md5Digest(ha1 + ":" + mNonce + ":" + ha2)));
        }
        if (!mAlgorithm.empty()) value += ", algorithm=" + mAlgorithm;
        if (!mOpaque.empty()) value += ", opaque=" + quote(mOpaque);
    } else {
        std::string domain = credential(credentials, kCFHTTPAuthenticationAccountDomain, nullptr);
        // The NTLM exchange takes two rounds: without a server challenge the opening message goes
        // out, updateFromResponse stores the challenge from the reply, and the next call answers
        // it.
        if (!mHaveNTLMChallenge) {
            value = "NTLM " + base64Encode(ntlm::negotiateMessage());
        } else {
            // Tenths of microseconds since 1601.
            double unix = Clock::currentTime() + kTimeIntervalBetween1970AndReferenceDate;
            // 11644473600 is the number of seconds from 1601 to 1970, so Unix time 0 becomes
            // 116444736000000000.
            uint64_t stamp = static_cast<uint64_t>((unix + 11644473600.0) * 10000000.0);
            value = "NTLM " + base64Encode(ntlm::authenticateMessage(mNTLMChallenge, user, password, domain, stamp,
                                                                     randomBytes(8)));
            // A server challenge is answered once; another call without a new one starts the
            // handshake again.
            mHaveNTLMChallenge = false;
        }
    }
    message.setHeaderField(mProxy ? "Proxy-Authorization" : "Authorization", value);
    mApplied = true;
    return true;
}

} // namespace pf
