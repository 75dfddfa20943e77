/*
 * Runs requests against a loopback server with a download cache in a temporary home folder, and
 * checks when an answer comes from the stored copy, from the network or from both. Each stored
 * copy is a header file and a body file, found through a key made from the URL. The server's
 * request count shows whether the network was used, and virtual time makes copies stale without
 * waiting. Several tests damage the stored files between two requests to see which source answers
 * then.
 */
#include "HTTestSupport.h"

#include "http/HTDownloadCache.h"
#include "platform/crypto/Digest.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/String.h"

#include <dirent.h>
#include <sys/stat.h>

using pf::FakeHttpServer;

// Reads the fetch date of a stored header file the moment the request reports its end, straight from the file (as
// anyone else may touch the store's files then, without the cache's lock).
class CopyAtTheEnd : public RecordingDelegate {
public:
    explicit CopyAtTheEnd(std::string headerPath) : mHeaderPath(std::move(headerPath)) {}
    // The base records the end first, so the usual delegate checks still work. A header file that
    // does not yield a dictionary with a date string gives "(no copy)", which cannot be mistaken
    // for a date.
    void requestFinished(HTRequest& request) override {
        RecordingDelegate::requestFinished(request);
        auto headers = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(mHeaderPath));
        auto date = headers ? pf::as<pf::String>(headers->objectForKey(HTDownloadCacheFetchDateHeader)) : nullptr;
        fetchDate = date ? date->utf8() : "(no copy)";
    }
    // Stays empty if the request never reports that it finished.
    std::string fetchDate;

private:
    std::string mHeaderPath;
};

// The route for /doc.txt reads etag, body and cacheControl at each request, so a test changes the
// document on the server by assigning to these fields between requests.
class HTDownloadCacheTest : public HTTestBase {
protected:
    void SetUp() override {
        HTTestBase::SetUp();
        root = home.caches() + "/TestCache";
        cache->setStoragePath(root);
        // A document with validators; 304 when the client's validator matches.
        server.route("*", "/doc.txt", [this](const FakeHttpServer::Request& q) {
            // Only the tag decides between 304 and 200; If-Modified-Since is sent by the client
            // but not looked at here.
            if (q.headers.get("If-None-Match") == etag) {
                FakeHttpServer::Response r;
                r.status = 304;
                r.headers.set("Etag", etag);
                return r;
            }
            auto r = FakeHttpServer::Response::text(200, body);
            r.headers.set("Etag", etag);
            r.headers.set("Last-Modified", "Wed, 01 Jan 2014 00:00:00 GMT");
            // An empty string leaves the header out altogether instead of sending it without a
            // value.
            if (!cacheControl.empty()) r.headers.set("Cache-Control", cacheControl);
            return r;
        });
    }
    // Replaces the fixture's delegate, so `delegate` describes only the request made last. Policy
    // 0 leaves the choice to the cache's default policy, and a maxAge of 0 asks for no lifetime.
    std::shared_ptr<HTRequest> get(const std::string& path, int policy = 0, double maxAge = 0) {
        delegate = std::make_shared<RecordingDelegate>();
        auto r = HTRequest::requestWithURL(pf::URL::create(server.url(path)), cache, policy);
        r->setDelegate(delegate);
        r->setSecondsToCache(maxAge);
        return r;
    }
    // Names starting with a dot are skipped, and a folder that cannot be opened looks like an
    // empty one. The order is whatever readdir gives, so callers expecting several names sort
    // first.
    std::vector<std::string> filesIn(const std::string& dir) {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            ::closedir(d);
        }
        return out;
    }
    std::string session() const { return root + "/SessionStore"; }

    // googletest builds a new fixture for each test, so each starts with its own cache object.
    std::shared_ptr<HTDownloadCache> cache = HTDownloadCache::create();
    std::string root;
    // The quotes belong to the tag's value and are compared along with it.
    std::string etag = "\"v1\"";
    std::string body = "document body";
    std::string cacheControl;
};

TEST_F(HTDownloadCacheTest, KeysAndFileNames) {
    auto key = HTDownloadCache::keyForURL(pf::URL::create("http://example.test/page"));
    // The key is the MD5 digest of the URL text in upper-case hexadecimal. A trailing slash does
    // not change it, but a query does.
    std::string expected = pf::hexString(pf::md5Digest("http://example.test/page"));
    for (auto& c : expected)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(key, expected);
    EXPECT_EQ(HTDownloadCache::keyForURL(pf::URL::create("http://example.test/page/")), key);
    EXPECT_NE(HTDownloadCache::keyForURL(pf::URL::create("http://example.test/page?q=1")), key);

    server.route("/page", FakeHttpServer::Response::text(200, "html body"));
    // The ".png" is part of the query, not of the path, so it must not become the extension of the
    // stored body.
    auto r = get("/page?x=1.png");
    ASSERT_TRUE(run(r));
    auto files = filesIn(session());
    std::sort(files.begin(), files.end());
    std::string k = HTDownloadCache::keyForURL(r->url());
    EXPECT_EQ(files, (std::vector<std::string>{k + ".cachedheaders", k + ".html"}));
    EXPECT_EQ(cache->storagePath(), root);
}

TEST_F(HTDownloadCacheTest, MaxAgeServesFromTheCacheUntilStaleThen304RenewsTheCopy) {
    auto first = get("/doc.txt", 0, 60);
    ASSERT_TRUE(run(first));
    ASSERT_TRUE(delegate->finished);
    auto stored = cache->cachedResponseHeadersForURL(first->url());
    ASSERT_TRUE(stored);
    // The server sent no Cache-Control, so this value comes from the 60 seconds the request asked
    // for. Keeping it in the stored headers lets later requests judge freshness without giving a
    // lifetime themselves.
    EXPECT_EQ(stored->get("Cache-Control"), "max-age=60");
    EXPECT_FALSE(stored->has("Expires"));
    EXPECT_TRUE(stored->has("X-HTRequest-Fetch-date"));

    auto fresh = get("/doc.txt");
    ASSERT_TRUE(run(fresh));
    EXPECT_TRUE(fresh->didUseCachedResponse());
    EXPECT_EQ(fresh->responseString(), body);
    // Still the first request only: the fresh copy answered without contact with the server.
    EXPECT_EQ(server.requestCount(), 1u);

    // 61 seconds later the copy is stale: the server is asked with the validators and answers 304.
    driver.advance(61);
    // With the tag unchanged the server answers 304, so the old text in the response proves that
    // the body came from the copy.
    body = "changed body, same tag";
    auto stale = get("/doc.txt");
    ASSERT_TRUE(run(stale));
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests().back().headers.get("If-None-Match"), etag);
    EXPECT_EQ(server.requests().back().headers.get("If-Modified-Since"), "Wed, 01 Jan 2014 00:00:00 GMT");
    EXPECT_TRUE(stale->didUseCachedResponse());
    EXPECT_EQ(stale->responseString(), "document body");
    // The caller sees the stored status, not the 304 that confirmed it.
    EXPECT_EQ(stale->responseStatusCode(), 200);
    // The 304 stored the copy again: a new fetch date makes it current for another 60 seconds.
    auto again = get("/doc.txt");
    ASSERT_TRUE(run(again));
    EXPECT_TRUE(again->didUseCachedResponse());
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(HTDownloadCacheTest, TheCopyA304RenewsIsStoredBeforeTheRequestEnds) {
    // A large copy takes a while to store again: whoever hears of the end must find it stored all the same.
    body = std::string(std::size_t{256} << 10, 'b');
    auto first = get("/doc.txt", 0, 60);
    ASSERT_TRUE(run(first));
    // Taken while a copy exists, since the path is empty when there is none.
    const std::string headerPath = cache->pathToCachedResponseHeadersForURL(first->url());
    ASSERT_FALSE(headerPath.empty());
    driver.advance(61);
    auto stale = get("/doc.txt");
    // This delegate takes the place of the one get() installed, and run() is given the same object
    // to follow.
    auto atTheEnd = std::make_shared<CopyAtTheEnd>(headerPath);
    stale->setDelegate(atTheEnd);
    ASSERT_TRUE(run(stale, atTheEnd));
    EXPECT_TRUE(stale->didUseCachedResponse());
    EXPECT_EQ(server.requestCount(), 2u);
    // The first copy was fetched at 00:00:00 and the clock moved on by 61 seconds. The earlier
    // date here would mean that the end was reported before the renewed copy was written.
    EXPECT_EQ(atTheEnd->fetchDate, "Wed, 01 Jan 2014 00:01:01 GMT");
}

TEST_F(HTDownloadCacheTest, WithoutFreshnessACopyIsNeverCurrentAndChangedValidatorsLoadAgain) {
    ASSERT_TRUE(run(get("/doc.txt")));
    auto second = get("/doc.txt");
    ASSERT_TRUE(run(second));
    EXPECT_EQ(server.requestCount(), 2u);        // policy 4 without max-age or Expires always asks
    EXPECT_TRUE(second->didUseCachedResponse()); // ... and the 304 answers from the copy

    // Policy 8 with a changed tag: the server's 200 is the answer, not the copy.
    etag = "\"v2\"";
    body = "new body";
    auto changed = get("/doc.txt", HTAskServerIfModifiedCachePolicy);
    ASSERT_TRUE(run(changed));
    EXPECT_FALSE(changed->didUseCachedResponse());
    EXPECT_EQ(changed->responseString(), "new body");
    // The new answer has also replaced the old copy in the store.
    EXPECT_EQ(*cache->cachedResponseDataForURL(changed->url()), "new body");
}

TEST_F(HTDownloadCacheTest, PoliciesAndCacheControl) {
    // The header is compared as a whole and without regard to case: "NO-STORE" prevents storing,
    // while "no-store, no-cache" equals neither single word and is stored.
    struct C {
        const char* cacheControl;
        bool stored;
    } cases[] = {
        {"no-store", false}, {"no-cache", false}, {"NO-STORE", false}, {"no-store, no-cache", true}, {"", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.cacheControl);
        // Empties the store so that a copy left by the previous case cannot pass for one stored by
        // this case.
        cache->clearCachedResponsesForStoragePolicy(HTCacheForSessionDurationCacheStoragePolicy);
        cacheControl = c.cacheControl;
        ASSERT_TRUE(run(get("/doc.txt")));
        EXPECT_EQ(!cache->pathToCachedResponseDataForURL(pf::URL::create(server.url("/doc.txt"))).empty(), c.stored);
    }
    // Without this, a later change to the last case could keep the requests below from being
    // stored.
    cacheControl.clear();
    // Never stored with policy 2; a permanent storage policy uses the other store.
    cache->clearCachedResponsesForStoragePolicy(HTCacheForSessionDurationCacheStoragePolicy);
    ASSERT_TRUE(run(get("/doc.txt", HTDoNotWriteToCacheCachePolicy | HTAskServerIfModifiedWhenStaleCachePolicy)));
    EXPECT_TRUE(filesIn(session()).empty());
    auto permanent = get("/doc.txt");
    permanent->setCacheStoragePolicy(HTCachePermanentlyCacheStoragePolicy);
    ASSERT_TRUE(run(permanent));
    // One copy makes two files, the headers and the body.
    EXPECT_EQ(filesIn(root + "/PermanentStore").size(), 2u);
    // Policy 16 answers from any copy without asking.
    size_t before = server.requestCount();
    // The session store is empty at this point, so the copy used is the permanent one: the lookup
    // is not limited to the store a request would write to.
    auto any = get("/doc.txt", HTOnlyLoadIfNotCachedCachePolicy);
    ASSERT_TRUE(run(any));
    EXPECT_TRUE(any->didUseCachedResponse());
    EXPECT_EQ(server.requestCount(), before);
    cache->clearCachedResponsesForStoragePolicy(HTCachePermanentlyCacheStoragePolicy);
    EXPECT_TRUE(filesIn(root + "/PermanentStore").empty());

    // Setting 0 restores the built-in default rather than leaving the cache without a policy.
    cache->setDefaultCachePolicy(0);
    EXPECT_EQ(cache->defaultCachePolicy(), HTAskServerIfModifiedWhenStaleCachePolicy);

    // Policy 32 with nothing stored still answers from the cache: no status and no body.
    auto none = get("/nothing", HTDontLoadCachePolicy);
    ASSERT_TRUE(run(none));
    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(none->responseStatusCode(), 0);
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(HTDownloadCacheTest, FallbackToTheCacheWhenLoadingFails) {
    ASSERT_TRUE(run(get("/doc.txt")));
    FakeHttpServer::Response closed;
    closed.action = FakeHttpServer::Action::Close;
    server.route("/doc.txt", closed);
    // The second flag makes the request go to the server although a copy exists; the first lets
    // that copy answer once the connection is closed.
    auto r = get("/doc.txt", HTFallbackToCacheIfLoadFailsCachePolicy | HTAskServerIfModifiedCachePolicy);
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(r->responseString(), body);

    // Without a readable copy the load's own error stands.
    std::string path = cache->pathToCachedResponseDataForURL(r->url());
    // A directory in place of the body file still exists at that path but cannot be read as a
    // file. Unlike removed permissions, this also works when the tests run as root.
    pf::FileUtil::remove(path);
    ::mkdir(path.c_str(), 0700);
    auto lost = get("/doc.txt", HTFallbackToCacheIfLoadFailsCachePolicy | HTAskServerIfModifiedCachePolicy);
    ASSERT_TRUE(run(lost));
    EXPECT_TRUE(delegate->failed);
    // The caller gets the connection error, not one about the copy that could not be read.
    EXPECT_EQ(errorCode(lost), HTConnectionFailureErrorType);
}

TEST_F(HTDownloadCacheTest, BadFilesInTheStoreMeanNoCopy) {
    // The copy stays fresh for 600 seconds, so an intact one would be served without a request.
    // Any request counted in the loop below therefore shows that the header file was refused.
    ASSERT_TRUE(run(get("/doc.txt", 0, 600)));
    auto u = pf::URL::create(server.url("/doc.txt"));
    std::string headers = cache->pathToCachedResponseHeadersForURL(u);
    std::string data = cache->pathToCachedResponseDataForURL(u);

    // A corrupt header file: no copy, the server answers.
    for (const char* bad : {"garbage", "<?xml version=\"1.0\"?><plist><array/></plist>", ""}) {
        SCOPED_TRACE(bad);
        ASSERT_TRUE(pf::FileUtil::writeFileAtomically(headers, bad));
        EXPECT_FALSE(cache->cachedResponseHeadersForURL(u));
        size_t before = server.requestCount();
        auto r = get("/doc.txt");
        ASSERT_TRUE(run(r));
        EXPECT_FALSE(r->didUseCachedResponse());
        EXPECT_EQ(server.requestCount(), before + 1);
        EXPECT_EQ(r->responseString(), body);
    }

    // An unreadable body the cache promised: nothing was sent yet, so the network answers.
    ASSERT_TRUE(run(get("/doc.txt", 0, 600)));
    pf::FileUtil::remove(data);
    ::mkdir(data.c_str(), 0700);
    size_t before = server.requestCount();
    // This policy accepts any copy, so the request first turns to the cache and only finds out
    // while reading that the body is unusable.
    auto r = get("/doc.txt", HTOnlyLoadIfNotCachedCachePolicy);
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(delegate->finished);
    EXPECT_EQ(server.requestCount(), before + 1);
    EXPECT_EQ(r->responseString(), body);
    EXPECT_NE(r->responseStatusCode(), 0);

    // The failed store of that answer took the header file away: the store holds no copy now.
    EXPECT_TRUE(cache->pathToCachedResponseHeadersForURL(u).empty());

    // After a 304 the copy must be read: it cannot be, so the request fails instead of finishing empty.
    ::rmdir(data.c_str());
    // Skips the copy when reading but still writes, which puts both files back in place.
    ASSERT_TRUE(run(get("/doc.txt", HTDoNotReadFromCacheCachePolicy)));
    ASSERT_FALSE(cache->pathToCachedResponseHeadersForURL(u).empty());
    pf::FileUtil::remove(data);
    ::mkdir(data.c_str(), 0700);
    // The headers are intact, so their tag is sent and the server answers 304. That answer has no
    // body, so nothing can stand in for the unreadable copy.
    auto validated = get("/doc.txt", HTAskServerIfModifiedCachePolicy);
    ASSERT_TRUE(run(validated));
    EXPECT_TRUE(delegate->failed);
    EXPECT_EQ(errorCode(validated), HTFileManagementError);
}

TEST_F(HTDownloadCacheTest, AFailedBodyWriteLeavesNoCopy) {
    ASSERT_TRUE(run(get("/doc.txt", 0, 600)));
    auto u = pf::URL::create(server.url("/doc.txt"));
    // The path has to be fetched now: once the copy is gone the cache returns an empty one.
    std::string data = cache->pathToCachedResponseDataForURL(u);
    // The body can no longer be put in place: the old header file must not outlive its body.
    pf::FileUtil::remove(data);
    ::mkdir(data.c_str(), 0700);
    ::mkdir((data + "/blocker").c_str(), 0700);
    // The directory in the body's place is not empty, so it can neither be replaced by a file nor
    // removed by a plain rmdir, and storing this answer has to fail.
    ASSERT_TRUE(run(get("/doc.txt", HTDoNotReadFromCacheCachePolicy)));
    EXPECT_TRUE(cache->pathToCachedResponseHeadersForURL(u).empty());
    // Even the policy that accepts a copy of any age finds nothing to use.
    EXPECT_FALSE(cache->canUseCachedDataForRequest(*get("/doc.txt", HTOnlyLoadIfNotCachedCachePolicy)));
}

TEST_F(HTDownloadCacheTest, NoURLPutsAFileOutsideItsStore) {
    server.setDefaultHandler([](const FakeHttpServer::Request&) { return FakeHttpServer::Response::text(200, "x"); });
    // Encoded slashes after a dot, in both letter cases, could turn an extension into a path;
    // plain ".." segments and an encoded null byte inside an extension are tried as well.
    for (const char* path : {"/a/%2F..%2F..%2Fescape.txt", "/x.%2F..%2F..%2Fescape", "/../../escape.txt",
                             "/dir/..%2f..%2fescape", "/f.t%00xt"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(run(get(path)));
    }
    auto top = filesIn(root);
    std::sort(top.begin(), top.end());
    // One of these paths climbing out of its store would show up as an extra name here or in the
    // folder above.
    EXPECT_EQ(top, (std::vector<std::string>{"PermanentStore", "SessionStore"}));
    auto caches = filesIn(home.caches());
    EXPECT_EQ(caches, std::vector<std::string>{"TestCache"});
    for (auto& f : filesIn(session()))
        EXPECT_EQ(f.find('/'), std::string::npos);
    // Five URLs with two files each: none shared a key with another, and none went missing.
    EXPECT_EQ(filesIn(session()).size(), 10u);
}

TEST_F(HTDownloadCacheTest, StorageFoldersAndTheirErrors) {
    std::string file = home.caches() + "/plain-file";
    ASSERT_TRUE(pf::FileUtil::writeFileAtomically(file, "x"));
    // A separate cache object, so the fixture's cache keeps its valid path for the second half of
    // the test.
    auto other = HTDownloadCache::create();
    try {
        other->setStoragePath(file);
        // Reached only if nothing was thrown; FAIL also returns from the test.
        FAIL() << "no exception";
    } catch (const pf::Exception& e) {
        EXPECT_EQ(e.name(), "FileExistsAtCachePath");
        EXPECT_EQ(e.reason(),
                  "Cannot create a directory for the cache at '" + file + "', because a file already exists");
    }
    // Setting a path empties its session store, not its permanent store.
    ASSERT_TRUE(run(get("/doc.txt")));
    auto permanent = get("/doc.txt");
    permanent->setCacheStoragePolicy(HTCachePermanentlyCacheStoragePolicy);
    // Otherwise the session copy stored just before could answer this request, while the test
    // needs a load that writes to the permanent store.
    permanent->setCachePolicy(HTDoNotReadFromCacheCachePolicy);
    ASSERT_TRUE(run(permanent));
    // Even setting the same path again clears the session store.
    cache->setStoragePath(root);
    EXPECT_TRUE(filesIn(session()).empty());
    EXPECT_EQ(filesIn(root + "/PermanentStore").size(), 2u);
    // Only the last 30 characters, the length of the expected ending, are compared, because the
    // home folder in front of them varies.
    EXPECT_EQ(
        HTDownloadCache::sharedCache()->storagePath().substr(HTDownloadCache::sharedCache()->storagePath().size() - 30),
        "/Library/Caches/HTRequestCache");
}
