// Answering a server's 401 and a proxy's 407: the sources of credentials in their order (session stores, the URL,
// the main request, the request itself, the keychain), the delegate, its blocks or the login dialog, applying
// credentials through the platform's authentication object, resending, and remembering what worked.
#include "http/HTAuthenticationDialog.h"
#include "http/HTRequest.h"
#include "http/HTRequestGlobals.h"
#include "platform/base/SequenceChecker.h"
#include "platform/base/Thread.h"
#include "platform/foundation/AsciiText.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/MutableDictionary.h"
#include "platform/foundation/String.h"
#include "platform/net/CredentialStorage.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/net/HTTPResponse.h"
#include "platform/net/URL.h"

#include <algorithm>

namespace {

// A null dictionary and a missing key both come back as an empty string, so callers test one
// condition for "no value".
std::string field(const std::shared_ptr<pf::Dictionary>& d, const char* key) {
    auto v = d ? d->stringForKey(key) : nullptr;
    return v ? v->utf8() : std::string();
}

// Makes a new object at each call. The session stores compare dictionaries by pointer, so two
// dictionaries with the same user and password still count as different credentials there.
std::shared_ptr<pf::MutableDictionary> credentialDictionary(const std::string& user, const std::string& password) {
    auto d = pf::MutableDictionary::create();
    d->setObject(pf::str(user), pf::kCFHTTPAuthenticationUsername);
    d->setObject(pf::str(password), pf::kCFHTTPAuthenticationPassword);
    return d;
}

using Store = std::vector<std::shared_ptr<HTSessionCredentials>>;

// The caller passes a reference to one of the global vectors without holding the lock; reading and
// changing it happens here under sessionCredentialsLock, which guards both the server and the
// proxy store.
void storeEntry(Store& store, const std::shared_ptr<HTSessionCredentials>& entry) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCredentialsLock);
    // The entry holding the very same credential dictionary is replaced.
    store.erase(
        std::remove_if(store.begin(), store.end(), [&](const auto& e) { return e->credentials == entry->credentials; }),
        store.end());
    // The entry goes to the end while the searches run from the front, so among several entries
    // that match equally the oldest one wins.
    store.push_back(entry);
}

// Compares pointers, not user names, so the caller has to pass the dictionary that was stored. An
// unknown one changes nothing. Stopping at the first match is enough because storeEntry keeps a
// dictionary in at most one entry.
void removeEntry(Store& store, const std::shared_ptr<pf::Dictionary>& credentials) {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCredentialsLock);
    auto it = std::find_if(store.begin(), store.end(), [&](const auto& e) { return e->credentials == credentials; });
    if (it != store.end()) store.erase(it);
}

// Saving, reading and removing build their key here, so that they agree on it. A change to one
// field cuts off what was saved under the old key.
pf::ProtectionSpace serverSpace(const std::string& host, int port, const std::string& protocol,
                                const std::string& realm) {
    pf::ProtectionSpace s;
    s.host = host;
    s.port = port;
    s.protocol = protocol;
    s.realm = realm;
    return s;
}

pf::ProtectionSpace proxySpace(const std::string& host, int port, const std::string& realm) {
    pf::ProtectionSpace s;
    s.host = host;
    s.port = port;
    // Fixed, whatever mProxyType holds, so the keychain key of a proxy depends on host, port and
    // realm alone.
    s.proxyType = "http";
    s.realm = realm;
    return s;
}

// Gives null when the storage has no default credential for the space. The account domain is not
// part of what is stored; Found::dictionary adds it later from the request.
std::shared_ptr<pf::Dictionary> savedCredentials(const pf::ProtectionSpace& space) {
    auto c = pf::CredentialStorage::shared().defaultCredentialForProtectionSpace(space);
    return c ? credentialDictionary(c->user, c->password) : nullptr;
}

std::shared_ptr<pf::Error> applyError(bool proxy) {
    return makeRequestError(HTInternalErrorWhileApplyingCredentialsType,
                            proxy ? "Failed to apply proxy credentials to request"
                                  : "Failed to apply credentials to request");
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Session stores and keychain

std::vector<std::shared_ptr<HTSessionCredentials>> HTRequest::sessionCredentialsStore() {
    // The vector is copied under the lock, so the caller may walk the result freely. The entries
    // themselves are shared with the store, and a change to one is seen by other requests.
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCredentialsLock);
    return g.sessionCredentialsStore;
}

std::vector<std::shared_ptr<HTSessionCredentials>> HTRequest::sessionProxyCredentialsStore() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCredentialsLock);
    return g.sessionProxyCredentialsStore;
}

void HTRequest::storeAuthenticationCredentialsInSessionStore(const std::shared_ptr<HTSessionCredentials>& entry) {
    storeEntry(HTRequestGlobals::get().sessionCredentialsStore, entry);
}

void HTRequest::storeProxyAuthenticationCredentialsInSessionStore(const std::shared_ptr<HTSessionCredentials>& entry) {
    storeEntry(HTRequestGlobals::get().sessionProxyCredentialsStore, entry);
}

void HTRequest::removeAuthenticationCredentialsFromSessionStore(const std::shared_ptr<pf::Dictionary>& credentials) {
    removeEntry(HTRequestGlobals::get().sessionCredentialsStore, credentials);
}

void HTRequest::removeProxyAuthenticationCredentialsFromSessionStore(
    const std::shared_ptr<pf::Dictionary>& credentials) {
    removeEntry(HTRequestGlobals::get().sessionProxyCredentialsStore, credentials);
}

void HTRequest::saveCredentials(const std::string& user, const std::string& password, const std::string& host, int port,
                                const std::string& protocol, const std::string& realm) {
    pf::CredentialStorage::shared().setDefaultCredential({user, password}, serverSpace(host, port, protocol, realm));
}

void HTRequest::saveCredentialsForProxy(const std::string& user, const std::string& password, const std::string& host,
                                        int port, const std::string& realm) {
    pf::CredentialStorage::shared().setDefaultCredential({user, password}, proxySpace(host, port, realm));
}

std::shared_ptr<pf::Dictionary> HTRequest::savedCredentialsForHost(const std::string& host, int port,
                                                                   const std::string& protocol,
                                                                   const std::string& realm) {
    return savedCredentials(serverSpace(host, port, protocol, realm));
}

std::shared_ptr<pf::Dictionary> HTRequest::savedCredentialsForProxy(const std::string& host, int port,
                                                                    const std::string&, const std::string& realm) {
    // The protocol parameter is ignored, since a proxy's protection space is built without one.
    return savedCredentials(proxySpace(host, port, realm));
}

void HTRequest::removeCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                         const std::string& realm) {
    auto space = serverSpace(host, port, protocol, realm);
    auto& storage = pf::CredentialStorage::shared();
    // The storage removes a given credential, not whatever lies under a space, so the current
    // default is looked up first. With none saved, nothing happens.
    if (auto c = storage.defaultCredentialForProtectionSpace(space)) storage.removeCredential(*c, space);
}

void HTRequest::removeCredentialsForProxy(const std::string& host, int port, const std::string& realm) {
    auto space = proxySpace(host, port, realm);
    auto& storage = pf::CredentialStorage::shared();
    if (auto c = storage.defaultCredentialForProtectionSpace(space)) storage.removeCredential(*c, space);
}

void HTRequest::saveCredentialsToKeychain(const std::shared_ptr<pf::Dictionary>& credentials) {
    auto u = url();
    std::string user = field(credentials, pf::kCFHTTPAuthenticationUsername);
    std::string password = field(credentials, pf::kCFHTTPAuthenticationPassword);
    if (!u || user.empty()) return; // no credential can be formed
    // Uses the URL's port and scheme and the realm exactly as findCredentials does when it reads
    // them back. The realm is empty for schemes that need an account domain, because authenticate
    // leaves it so.
    saveCredentials(user, password, u->host(), u->port(), u->scheme(), mAuthenticationRealm);
}

void HTRequest::saveProxyCredentialsToKeychain(const std::shared_ptr<pf::Dictionary>& credentials) {
    std::string user = field(credentials, pf::kCFHTTPAuthenticationUsername);
    std::string password = field(credentials, pf::kCFHTTPAuthenticationPassword);
    // Without a user name there is nothing to save. An empty password alone does not stop the
    // save, but Found::take would later pass over such a credential.
    if (user.empty()) return;
    saveCredentialsForProxy(user, password, mProxyHost, mProxyPort, mProxyAuthenticationRealm);
}

// ---------------------------------------------------------------------------------------------------------------
// Finding credentials

std::shared_ptr<HTSessionCredentials> HTRequest::findSessionAuthenticationCredentials() {
    // Searches twice: first for an entry stored for exactly this URL, then for one with the same
    // host, port and scheme. With entries for /a and then /b, a request for /b gets the second
    // entry although the first would also fit the server. The lock covers both passes, and the
    // returned pointer keeps the entry alive if another thread removes it from the store
    // meanwhile.
    auto& g = HTRequestGlobals::get();
    auto u = url();
    if (!u) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(g.sessionCredentialsLock);
    auto realmMatches = [&](const HTSessionCredentials& e) {
        // Before a response has come (status 0) the realm is unknown, so any entry for the server
        // will do. After a challenge, an entry that names a realm must name this one; an entry
        // without a realm fits every realm.
        return mResponseStatusCode == 0 || !e.authenticationRealm || *e.authenticationRealm == mAuthenticationRealm;
    };
    for (auto& e : g.sessionCredentialsStore)
        if (e->url && *e->url == *u && realmMatches(*e)) return e;
    for (auto& e : g.sessionCredentialsStore)
        if (e->url && e->url->host() == u->host() && e->url->port() == u->port() && e->url->scheme() == u->scheme() &&
            realmMatches(*e))
            return e;
    return nullptr;
}

std::shared_ptr<HTSessionCredentials> HTRequest::findSessionProxyAuthenticationCredentials() {
    auto& g = HTRequestGlobals::get();
    std::lock_guard<std::recursive_mutex> lock(g.sessionCredentialsLock);
    // Host and port decide alone. The realm is not compared, and the first entry that fits is
    // taken.
    for (auto& e : g.sessionProxyCredentialsStore)
        if (e->host == mProxyHost && e->port == mProxyPort) return e;
    return nullptr;
}

namespace {

// Takes the first source that has both a user name and a password.
struct Found {
    // Set together or not at all, so an empty user means that nothing has been found yet.
    std::string user, password;
    // Tells whether a pair is held after the call, not whether this one was taken. A source with
    // only half a pair is passed over: a URL with user "ann" and no password leaves both fields
    // empty, and the next source gets its turn.
    bool take(const std::string& u, const std::string& p) {
        if (!user.empty() || u.empty() || p.empty()) return !user.empty();
        user = u;
        password = p;
        return true;
    }
    bool take(const std::shared_ptr<pf::Dictionary>& saved) {
        return saved &&
               take(field(saved, pf::kCFHTTPAuthenticationUsername), field(saved, pf::kCFHTTPAuthenticationPassword));
    }
    // The credential dictionary, with the account domain when the scheme needs one.
    std::shared_ptr<pf::Dictionary> dictionary(const std::shared_ptr<pf::HTTPAuthentication>& authentication,
                                               const std::string& domain) const {
        // Null tells authenticate that no source had a full pair and that someone has to be asked.
        if (user.empty()) return nullptr;
        auto d = credentialDictionary(user, password);
        // The domain is set even when it is empty, so a scheme that needs the key finds it.
        if (authentication && authentication->requiresAccountDomain())
            d->setObject(pf::str(domain), pf::kCFHTTPAuthenticationAccountDomain);
        return d;
    }
};

} // namespace

// The order of the take calls is the order of precedence, since Found keeps the first full pair.
// The realm and the authentication object must be set before the call: the realm is part of the
// keychain key, and the object decides whether the domain is added.
std::shared_ptr<pf::Dictionary> HTRequest::findCredentials() {
    Found found;
    auto u = url();
    auto main = mainRequest();
    if (u) found.take(u->user(), u->password());
    if (main) found.take(main->mUsername, main->mPassword);
    found.take(mUsername, mPassword);
    // The check for an empty user spares the keychain lookup when an earlier source has already
    // supplied a pair.
    if (mUseKeychainPersistence && u && found.user.empty())
        found.take(savedCredentialsForHost(u->host(), u->port(), u->scheme(), mAuthenticationRealm));
    return found.dictionary(mRequestAuthentication, mDomain);
}

std::shared_ptr<pf::Dictionary> HTRequest::findProxyCredentials() {
    // The URL's user is never the proxy's; the keychain is asked whatever useKeychainPersistence says.
    Found found;
    if (auto main = mainRequest()) found.take(main->mProxyUsername, main->mProxyPassword);
    found.take(mProxyUsername, mProxyPassword);
    if (found.user.empty()) found.take(savedCredentialsForProxy(mProxyHost, mProxyPort, "", mProxyAuthenticationRealm));
    return found.dictionary(mProxyAuthentication, mProxyDomain);
}

// ---------------------------------------------------------------------------------------------------------------
// Applying credentials

// The request target Digest signs: the one the request line carries to whom asks.
std::string HTRequest::authorizationTargetFor(bool proxy) const {
    // The value depends on who reads the request line. A proxy asked to open a tunnel sees host
    // and port, a proxy that forwards plain http sees the whole URL, and a server reached directly
    // or through a tunnel sees path and query. If the signed target differed from the one sent, a
    // Digest answer would be refused.
    auto u = mRequest ? mRequest->url() : nullptr;
    if (!u) return {};
    bool https = pf::asciiLowercase(u->scheme()) == "https";
    // A SOCKS proxy passes bytes on without reading the request line, so the target stays the one
    // a direct connection would use.
    bool viaProxy = !mProxyHost.empty() && mProxyPort != 0 && pf::asciiLowercase(mProxyType) != "socks";
    if (proxy && https) return u->host() + ":" + std::to_string(u->effectivePort());
    if (viaProxy && !https) {
        std::string s = u->absoluteString();
        auto hash = s.find('#');
        // A fragment is not sent in a request, so it must not be signed either: a URL ending in
        // /a?b#c is signed up to /a?b.
        return hash == std::string::npos ? s : s.substr(0, hash);
    }
    return u->requestTarget();
}

bool HTRequest::applyCredentials(const std::shared_ptr<pf::Dictionary>& credentials) {
    return applyCredentialsFor(false, credentials);
}

bool HTRequest::applyProxyCredentials(const std::shared_ptr<pf::Dictionary>& credentials) {
    return applyCredentialsFor(true, credentials);
}

// Signs the request with the credentials and, if that works, remembers them in the keychain, the
// session store and the request itself, as far as persistence is switched on. A true result means
// that the header could be made, not that the other side has accepted it.
bool HTRequest::applyCredentialsFor(bool proxy, const std::shared_ptr<pf::Dictionary>& credentials) {
    auto& authentication = proxy ? mProxyAuthentication : mRequestAuthentication;
    // Counted before the checks, so an attempt that fails here counts too. The NTLM limit in
    // authenticate relies on this number.
    ++(proxy ? mProxyAuthenticationRetryCount : mAuthenticationRetryCount);
    if (!credentials || !authentication || !mRequest) return false;
    // A proxy's credentials for an https URL answer its challenge to CONNECT.
    bool tunnel = proxy && mRequest->url() && pf::asciiLowercase(mRequest->url()->scheme()) == "https";
    if (!authentication->applyCredentials(*mRequest, *credentials, authorizationTargetFor(proxy),
                                          tunnel ? "CONNECT" : "")) {
        // Credentials that cannot be applied are dropped from the session store, so that other
        // requests do not pick them up again. The credentials the request holds are left as they
        // were.
        if (proxy)
            removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        else
            removeAuthenticationCredentialsFromSessionStore(credentials);
        return false;
    }
    if (mUseKeychainPersistence) {
        if (proxy)
            saveProxyCredentialsToKeychain(credentials);
        else
            saveCredentialsToKeychain(credentials);
    }
    if (mUseSessionPersistence) {
        auto entry = std::make_shared<HTSessionCredentials>();
        // The object is kept along with the credentials so that a later request can sign before it
        // is challenged; applyAuthorizationHeader picks it up from here.
        entry->authentication = authentication;
        entry->credentials = credentials;
        if (proxy) {
            entry->host = mProxyHost;
            entry->port = mProxyPort;
            entry->authenticationScheme = mProxyAuthenticationScheme;
            storeProxyAuthenticationCredentialsInSessionStore(entry);
        } else {
            entry->url = url();
            entry->authenticationScheme = mAuthenticationScheme;
            // Left unset rather than stored as an empty string, because the session search takes
            // an unset realm as fitting every realm, while an empty one would have to match
            // exactly.
            if (!mAuthenticationRealm.empty()) entry->authenticationRealm = mAuthenticationRealm;
            storeAuthenticationCredentialsInSessionStore(entry);
        }
    }
    (proxy ? mProxyCredentials : mRequestCredentials) = credentials;
    // With the credentials now held by the request, another challenge makes authenticate take step
    // 7 instead of searching again.
    return true;
}

void HTRequest::applyAuthorizationHeader() {
    // This switch covers the proxy part below as well.
    if (!mShouldPresentCredentialsBeforeChallenge) return;
    auto entry = mUseSessionPersistence ? findSessionAuthenticationCredentials() : nullptr;
    // The request's own user and password go first when there is no session entry or that entry is
    // Basic too. An entry for another scheme wins over them, since the server is then known to
    // have asked for something other than Basic. A domain also rules out Basic here.
    bool ownBasic = !mUsername.empty() && !mPassword.empty() && mDomain.empty() &&
                    (!entry || entry->authenticationScheme == pf::kCFHTTPAuthenticationSchemeBasic);
    if (ownBasic) {
        addBasicAuthenticationHeaderWithUsername(mUsername, mPassword);
        // The message gets the header as well as mRequestHeaders, because it may already have been
        // built from them.
        if (mRequest) mRequest->setHeaderField("Authorization", mRequestHeaders.get("Authorization"));
    } else if (entry) {
        if (entry->authentication) {
            // Object, scheme and realm must be in place before applyCredentials, which signs with
            // the object and writes all three into the renewed session entry.
            mRequestAuthentication = entry->authentication;
            mAuthenticationScheme = entry->authenticationScheme;
            if (entry->authenticationRealm) mAuthenticationRealm = *entry->authenticationRealm;
            // The result is not looked at, so a failure to sign does not end the request at this
            // point.
            applyCredentials(entry->credentials);
        } else {
            // Entries without an authentication object are those left by
            // storeBasicCredentialsAfterSuccess, so a plain Basic header is made from them.
            addBasicAuthenticationHeaderWithUsername(field(entry->credentials, pf::kCFHTTPAuthenticationUsername),
                                                     field(entry->credentials, pf::kCFHTTPAuthenticationPassword));
            if (mRequest) mRequest->setHeaderField("Authorization", mRequestHeaders.get("Authorization"));
        }
    }
    if (auto proxyEntry = mUseSessionPersistence ? findSessionProxyAuthenticationCredentials() : nullptr) {
        if (proxyEntry->authentication) {
            mProxyAuthentication = proxyEntry->authentication;
            mProxyAuthenticationScheme = proxyEntry->authenticationScheme;
            applyProxyCredentials(proxyEntry->credentials);
        }
    }
}

void HTRequest::storeBasicCredentialsAfterSuccess() {
    // When an authentication object exists, applyCredentialsFor is the one that stores the entry.
    // This covers the request that succeeded with its own user and password and never needed such
    // an object.
    if (mRequestAuthentication || mUsername.empty() || mPassword.empty() || !mUseSessionPersistence) return;
    auto entry = std::make_shared<HTSessionCredentials>();
    entry->credentials = credentialDictionary(mUsername, mPassword);
    entry->url = url();
    entry->authenticationScheme = pf::kCFHTTPAuthenticationSchemeBasic;
    storeAuthenticationCredentialsInSessionStore(entry);
}

// ---------------------------------------------------------------------------------------------------------------
// The flow

void HTRequest::attemptToApplyCredentialsAndResume() {
    if (error() || isCancelled()) return;
    // The value 2 leads to the proxy's half of the flow; every other value leads to the server's.
    if (mAuthenticationNeeded == 2) {
        attemptToApplyProxyCredentialsAndResume();
        return;
    }
    authenticate(false);
}

void HTRequest::attemptToApplyProxyCredentialsAndResume() {
    if (error() || isCancelled()) return;
    authenticate(true);
}

// One pass through the flow for one challenge. It ends in one of three ways: the request is
// resent, it fails, or someone has been asked and it waits. In the last case
// retryUsingSuppliedCredentials starts a new pass, and cancelAuthentication ends the request.
void HTRequest::authenticate(bool proxy) {
    // One pass through the flow for one challenge. It ends in one of three ways: the request is
    // resent, it fails, or someone has been asked and it waits. In the last case
    // retryUsingSuppliedCredentials starts a new pass, and cancelAuthentication ends the request.
    auto& g = HTRequestGlobals::get();
    // Keeps the request alive to the end of the function, even if a callback on the way lets go of
    // its last other owner.
    auto me = self();
    // References to the members, not copies: applyCredentialsFor changes the same fields, and the
    // code below has to see the new count and credentials.
    auto& authentication = proxy ? mProxyAuthentication : mRequestAuthentication;
    auto& credentials = proxy ? mProxyCredentials : mRequestCredentials;
    auto& scheme = proxy ? mProxyAuthenticationScheme : mAuthenticationScheme;
    auto& realm = proxy ? mProxyAuthenticationRealm : mAuthenticationRealm;
    int& retryCount = proxy ? mProxyAuthenticationRetryCount : mAuthenticationRetryCount;
    // For failures while the response is still loading. After step 6 has cancelled the load,
    // failWithError is called by itself.
    auto failNow = [&](const std::shared_ptr<pf::Error>& e) {
        cancelLoad();
        failWithError(e);
    };
    // The session entry for this server or proxy, applied and resent.
    auto resendFromSession = [&](std::unique_lock<std::recursive_mutex>& lock) {
        if (!mUseSessionPersistence) return false;
        auto entry = proxy ? findSessionProxyAuthenticationCredentials() : findSessionAuthenticationCredentials();
        if (!entry || !applyCredentialsFor(proxy, entry->credentials)) return false;
        // Released before sending, so that other requests waiting to authenticate are not held up
        // by this one's network work. When the result is false the lock is still held and the
        // caller goes on under it.
        lock.unlock();
        startRequest();
        return true;
    };
    // The delegate, its block or the dialog; while they are asked, the request is not complete, so a cancel
    // still ends it.
    auto askSomeone = [&] {
        // The dialog is considered only when neither delegate, queue nor block will answer.
        if (!willAskDelegateFor(proxy) && !(proxy ? showProxyAuthenticationDialog() : showAuthenticationDialog()))
            return false;
        mComplete = false;
        return true;
    };

    // 3. The authentication object, made from the challenge or told of it.
    auto response = mReadStream ? mReadStream->responseHeader() : nullptr;
    if (!authentication) {
        // Without a response header no object can be made, and the request fails just below.
        if (response) authentication = pf::HTTPAuthentication::createFromResponse(*response);
        if (!authentication) {
            failNow(makeRequestError(HTInternalErrorWhileApplyingCredentialsType,
                                     "Failed to get authentication object from response headers"));
            return;
        }
        scheme = authentication->method();
    } else if (response && response.get() != mLastChallengeSeen) {
        // The object is told of each challenge once. A new pass after someone has supplied
        // credentials may still see the response of the previous pass, which the pointer
        // comparison recognises.
        authentication->updateFromResponse(*response);
    }
    mLastChallengeSeen = response.get();
    // 4.
    realm.clear();
    if (!authentication->requiresAccountDomain()) realm = authentication->realm();
    // 5. Credentials applied through the object were refused (or the object failed otherwise).
    std::shared_ptr<pf::Error> invalid;
    if (!authentication->isValid(&invalid)) {
        // A refused object cannot be used again. The next pass makes a new one from the response
        // header, which is why the load is not cancelled before someone is asked.
        authentication.reset();
        // Only a bad user name or password can be mended by other credentials; any other reason
        // ends the request.
        bool refused = invalid && invalid->domain() == pf::kCFStreamErrorDomainHTTP &&
                       (invalid->code() == pf::kCFStreamErrorHTTPAuthenticationBadUserName ||
                        invalid->code() == pf::kCFStreamErrorHTTPAuthenticationBadPassword);
        if (!refused) {
            failNow(g.authenticationError);
            return;
        }
        std::unique_lock<std::recursive_mutex> lock(g.delegateAuthenticationLock);
        if (proxy)
            removeProxyAuthenticationCredentialsFromSessionStore(credentials);
        else
            removeAuthenticationCredentialsFromSessionStore(credentials);
        // Comes after the removal, which needs the pointer to find the entry. If the request kept
        // the refused credentials, the next pass would apply them again in step 7.
        credentials.reset();
        // The wait for the lock may have been long, and the request may have failed or been
        // cancelled during it.
        if (error() || isCancelled()) return;
        if (resendFromSession(lock)) return;
        mLastActivityTime = 0;
        if (askSomeone()) return;
        lock.unlock();
        failNow(g.authenticationError);
        return;
    }
    // 6. The object is valid: the partial response is dropped (a reusable connection stays for the resend).
    cancelLoad();
    bool ntlm = scheme == pf::kCFHTTPAuthenticationSchemeNTLM;
    // 7. Challenged again after credentials were applied.
    if (credentials) {
        // NTLM takes two rounds. Counting from 0, the first apply makes the count 1; the next
        // challenge passes the test and makes it 2; a third one finds 2, skips applying and fails
        // with the authentication error, as the credentials were refused. A failure to sign with
        // another scheme gives the apply error instead.
        if ((ntlm && retryCount > 1) || !applyCredentialsFor(proxy, credentials)) {
            failWithError(ntlm && retryCount == 2 ? g.authenticationError : applyError(proxy));
            return;
        }
        startRequest();
        return;
    }
    // 8. A scheme that needs no credentials cannot be answered here.
    if (!authentication->requiresUserNameAndPassword()) {
        failWithError(g.authenticationError);
        return;
    }
    // 9.
    std::unique_lock<std::recursive_mutex> lock(g.delegateAuthenticationLock);
    if (error() || isCancelled()) return;
    // 10. What another request obtained meanwhile.
    if (resendFromSession(lock)) return;
    // 11.
    auto found = proxy ? findProxyCredentials() : findCredentials();
    if (!found) {
        // Returning releases the lock, so it is not held while the answer is awaited.
        if (askSomeone()) return;
        lock.unlock();
        failWithError(g.authenticationError);
        return;
    }
    // 12.
    bool applied = applyCredentialsFor(proxy, found);
    lock.unlock();
    if (applied)
        startRequest();
    else
        failWithError(applyError(proxy));
}

// ---------------------------------------------------------------------------------------------------------------
// Asking

bool HTRequest::willAskDelegateForCredentials() {
    return willAskDelegateFor(false);
}

bool HTRequest::willAskDelegateForProxyCredentials() {
    return willAskDelegateFor(true);
}

// Tells whether there is someone to ask and, if so, arranges the call; the answer comes later. The
// queue stands in only when there is no delegate at all, not when the delegate does not answer
// this question.
bool HTRequest::willAskDelegateFor(bool proxy) {
    // Tells whether there is someone to ask and, if so, arranges the call; the answer comes later.
    // The queue stands in only when there is no delegate at all, not when the delegate does not
    // answer this question.
    auto target = delegate();
    if (!target) target = queue();
    bool answers =
        target && (proxy ? target->respondsToProxyAuthenticationNeeded() : target->respondsToAuthenticationNeeded());
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        if (proxy ? mProxyAuthenticationNeededBlock : mAuthenticationNeededBlock) answers = true;
    }
    if (!answers) return false;
    auto me = self();
    // Holding the shared pointer keeps the request alive until the main thread gets to the call.
    pf::performOnMainThread([me, proxy] { me->askDelegateFor(proxy); }, false);
    return true;
}

void HTRequest::askDelegateForCredentials() {
    askDelegateFor(false);
}

void HTRequest::askDelegateForProxyCredentials() {
    askDelegateFor(true);
}

void HTRequest::askDelegateFor(bool proxy) {
    PF_CHECK_MAIN_THREAD();
    // Looked up again, because the delegate may have changed since the call was arranged. A
    // delegate that answers comes before the block, and then the block is not run.
    auto target = delegate();
    if (!target) target = queue();
    if (target && (proxy ? target->respondsToProxyAuthenticationNeeded() : target->respondsToAuthenticationNeeded())) {
        if (proxy)
            target->proxyAuthenticationNeededForRequest(*this);
        else
            target->authenticationNeededForRequest(*this);
        return;
    }
    Block b;
    {
        std::lock_guard<std::mutex> l(mBlocksLock);
        // Copied under the lock and run outside it, so that the block may set the request's blocks
        // without locking the same mutex twice.
        b = proxy ? mProxyAuthenticationNeededBlock : mAuthenticationNeededBlock;
    }
    if (b) b();
}

bool HTRequest::showAuthenticationDialog() {
    return showDialogFor(mShouldPresentAuthenticationDialog);
}

bool HTRequest::showProxyAuthenticationDialog() {
    return showDialogFor(mShouldPresentProxyAuthenticationDialog);
}

bool HTRequest::showDialogFor(bool allowed) {
    if (!allowed) return false;
    auto me = self();
    pf::performOnMainThread([me] { HTAuthenticationDialog::presentAuthenticationDialogForRequest(me); },
                            pf::Thread::isMainThread());
    // True means that the dialog was requested, not that the user has answered.
    return true;
}

// To be called once new credentials are set on the request. With a message already built, the flow
// goes on from the challenge; without one, the request starts from the beginning.
void HTRequest::retryUsingSuppliedCredentials() {
    // To be called once new credentials are set on the request. With a message already built, the
    // flow goes on from the challenge; without one, the request starts from the beginning.
    auto me = self();
    performOnRequestThread([me] {
        if (me->mRequest)
            me->attemptToApplyCredentialsAndResume();
        else
            me->main();
    });
}

void HTRequest::cancelAuthentication() {
    auto me = self();
    // Moved to the request's thread, where the flow itself runs when it is retried.
    performOnRequestThread([me] { me->failAuthentication(); });
}

void HTRequest::failAuthentication() {
    // A request that has already ended keeps its first outcome.
    if (error() || isCancelled()) return;
    cancelLoad();
    failWithError(HTRequestGlobals::get().authenticationError);
}
