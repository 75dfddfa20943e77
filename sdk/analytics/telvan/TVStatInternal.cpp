/*
 * Keeps the recorded statistics in memory, sends them in batches and moves them to and from the
 * cache file. beginPerformJob copies the lists into the job, commitJob queues it as a request, and
 * markJobDone removes what was delivered from the lists and the file. Until then the records stay
 * in the lists, so a batch that fails loses nothing from memory. The recursive store lock guards
 * the lists and the job, and gFileMutex guards the file and the count of pending saves. Code that
 * needs both at once takes gFileMutex first; the reverse order could deadlock.
 */
#include "sdk/analytics/telvan/TVStatInternal.h"

#include <strings.h>

#include "platform/base/Lock.h"
#include "platform/base/OperationQueue.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/analytics/telvan/TVANEkv.h"
#include "sdk/analytics/telvan/TVANEvent.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVANWorker.h"
#include "sdk/analytics/telvan/TVStat.h"

namespace {

// A limit of one operation at a time makes the queue run its work serially.
std::shared_ptr<pf::OperationQueue> serialQueue(const char* name) {
    auto queue = pf::OperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    queue->setName(name);
    return queue;
}

std::mutex gSavesMutex;
// Weak references let the queue of a finished save go away; waitForSaves only meets those still
// alive.
std::vector<std::weak_ptr<pf::OperationQueue>> gSaves;

// Guards the cache file, the saves not yet written and what was delivered meanwhile.
std::mutex gFileMutex;
// Raised when a save is announced and lowered once its write has been tried. Delivered records are
// remembered only while it is above zero.
int gPendingSaves = 0;
TVANRecordLists gDeliveredDuringSaves;

// Leaves out a missing value but keeps one that is present and empty, unlike putNonEmpty.
void putOptional(pf::MutableDictionary& header, const char* key, const std::optional<std::string>& value) {
    if (value) header.setObject(pf::str(*value), key);
}

void putNonEmpty(pf::MutableDictionary& header, const char* key, const std::string& value) {
    if (!value.empty()) header.setObject(pf::str(value), key);
}

} // namespace

TVStatInternal::TVStatInternal()
    : sendQueue(serialQueue("TVStat.sendQueue")), creatQueue(serialQueue("TVStat.creatQueue")),
      ekvSession(pf::MutableDictionary::create()), currentEkvArray(pf::MutableArray::create()) {}

TVStatInternal::~TVStatInternal() = default;

// The mutex has to be recursive because locked methods call each other: snapshot holds it while
// toDictionary takes it again.
std::recursive_mutex& TVStatInternal::lock() {
    return pf::ClassLock<TVStatInternal>::mutex();
}

// The member pointer picks the list, so one locked method serves them all, as in
// add(&TVANRecordLists::events, ...).
void TVStatInternal::add(std::vector<pf::Id> TVANRecordLists::*list, const pf::Id& attributes) {
    pf::LockGuard guard(lock());
    (lists.*list).push_back(attributes);
}

// --- Batch

void TVStatInternal::fillJobData() {
    // Set before anything is gathered, so an event recorded meanwhile sees a running batch and
    // does not prepare another.
    TVStat::setTelvanJobRunning(true);
    fillJobDataFromInstance();
}

// Copies the records into the job and leaves them in the lists, where they remain until
// removeInstanceDataInJobData finds them in a delivered job.
void TVStatInternal::fillJobDataFromInstance() {
    pf::LockGuard guard(lock());
    TVANRecordLists gathered = lists;
    gathered.ekv.clear(); // key-value maps follow below, once the current session's are in
    job.append(gathered);
    if (lists.ekv.empty() && currentEkvArray->count() == 0) return;
    if (ekvSession->count() > 0) {
        std::vector<std::pair<pf::Id, pf::Id>> copies = ekvSession->keyObjectPairs();
        // Each session gets a fresh array, since currentEkvArray is emptied below and may be the
        // very array the session map holds.
        for (auto& [sessionId, list] : copies)
            if (auto array = pf::as<pf::Array>(list)) list = pf::MutableArray::create(array->allObjects());
        lists.ekv.push_back(pf::MutableDictionary::create(std::move(copies)));
        ekvSession->removeAllObjects();
        currentEkvArray->removeAllObjects();
    }
    // Takes all the key-value maps, not just the new one: with one map left from an undelivered
    // batch and one made above, the job receives two.
    job.ekv.insert(job.ekv.end(), lists.ekv.begin(), lists.ekv.end());
}

// The running flag, set by fillJobData, is taken back here if there is nothing to send. It stays
// set once commitJob has queued a request.
void TVStatInternal::beginPerformJob() {
    fillJobData();
    bool hasTask;
    {
        pf::LockGuard guard(lock());
        hasTask = job.hasTask();
    }
    if (hasTask)
        commitJob();
    else
        TVStat::setTelvanJobRunning(false);
}

void TVStatInternal::commitJob() {
    auto worker = TVANWorker::create();
    // Built before the lock is taken, so that only the serialization runs under it.
    auto freshHeader = header();
    std::optional<std::string> json;
    {
        pf::LockGuard guard(lock());
        json = job.toJsonWithHeader(freshHeader);
    }
    if (!json) {
        // Only the job is emptied; the records are still in the lists and will be gathered again
        // by the next batch.
        clearJobData();
        TVStat::setTelvanJobRunning(false);
        return;
    }
    tvanLog("(Request  Applog) content=%@", *json);
    // The JSON travels as a form field, so it is encoded to keep characters such as "&" and "="
    // from splitting it.
    worker->json = "content=" + TVANUtil::urlEncode(*json);
    sendQueue->addOperation(worker);
}

// Expects the job to hold exactly the batch that was sent, because its contents decide which
// records are removed from the lists and the file.
void TVStatInternal::markJobDone() {
    auto defaults = pf::UserDefaults::standard();
    defaults->setString(TVANUtil::dateString(), kTVLastPostDateKey);
    defaults->setDouble(TVANUtil::now1970(), kTVLastPostIntervalKey);
    {
        pf::LockGuard guard(lock());
        // "aid" and "pd" travel until a batch that carried them has been delivered.
        if (job.header && (job.header->objectForKey("aid") || job.header->objectForKey("pd")))
            defaults->setString("1", kTVFirstHeaderKey);
    }
    defaults->synchronize();
    // The file first, then the lists, in the order loading takes them, so that a record read back meanwhile is
    // still removed.
    std::lock_guard<std::mutex> fileGuard(gFileMutex);
    removeInstanceDataInJobData();
    // Under this policy the whole file goes, without comparing its records to the batch.
    if (TVStat::reportPolicy() == 2) {
        if (pf::FileUtil::exists(cacheFilePath())) pf::FileUtil::remove(cacheFilePath());
        return;
    }
    // Records saved while their batch was in flight leave the cache file (and the saves still to be written), so
    // that they are not sent twice.
    TVANRecordLists delivered;
    {
        pf::LockGuard guard(lock());
        delivered = job;
    }
    // A waiting save took its copy earlier and would write these records back, so they are noted
    // for it to leave out.
    if (gPendingSaves > 0) gDeliveredDuringSaves.append(delivered);
    if (!pf::FileUtil::exists(cacheFilePath())) return;
    // With A, B and C in the file and A and B delivered, only C is written back.
    TVANRecordLists kept = readFile();
    kept.removeEqual(delivered);
    // writeBody refuses an empty set and would leave the old file in place, so the file is removed
    // instead.
    if (kept.empty())
        pf::FileUtil::remove(cacheFilePath());
    else
        writeBody(kept);
}

// Records added after the batch was gathered are not in the job and stay in the lists.
void TVStatInternal::removeInstanceDataInJobData() {
    pf::LockGuard guard(lock());
    lists.removeEqual(job);
}

void TVStatInternal::clearJobData() {
    pf::LockGuard guard(lock());
    job.clear();
}

// Timed events that have begun but not ended are dropped as well; a later endEvent for one finds
// no start and returns.
void TVStatInternal::clearInstanceData() {
    pf::LockGuard guard(lock());
    lists.clear();
    ekvSession->removeAllObjects();
    currentEkvArray->removeAllObjects();
    eventBeginTimes.clear();
}

void TVStatInternal::clearInstanceAndJobData() {
    clearJobData();
    clearInstanceData();
}

std::shared_ptr<pf::MutableDictionary> TVStatInternal::header() {
    auto& facade = TVStat::sharedInstance();
    auto header = pf::MutableDictionary::create();
    header->setObject(pf::str(facade.appKey()), "appkey");
    header->setObject(pf::str(facade.channelId()), "channel");
    header->setObject(pf::str(TVANUtil::sdkTypeString()), "sdk_type");
    header->setObject(pf::str(TVANUtil::osString()), "os");
    header->setObject(pf::str(TVANUtil::osVersionString()), "os_version");
    header->setObject(pf::str(TVANUtil::sdkVersionString()), "sdk_version");
    header->setObject(pf::str(TVANUtil::appVersionString()), "app_version");
    header->setObject(pf::str(TVANUtil::appShortVersionString()), "sv");
    header->setObject(pf::str(TVANUtil::deviceModelString()), "device_model");
    // Descriptors that may give nothing are left out of the header then.
    putOptional(*header, "mc", TVANUtil::deviceMacAddressString());
    putOptional(*header, "device_id", TVANUtil::slotUDIDString());
    header->setObject(pf::str(TVANUtil::resolutionString()), "resolution");
    header->setObject(pf::str(TVANUtil::accessString()), "access");
    header->setObject(pf::str(TVANUtil::carrierString()), "carrier");
    header->setObject(pf::str(TVANUtil::countryString()), "country");
    header->setObject(pf::str(TVANUtil::timezoneString()), "timezone");
    header->setObject(pf::str(TVANUtil::languageString()), "language");
    header->setObject(pf::str(TVANUtil::appPackageNameString()), "package_name");
    header->setObject(pf::str(TVANUtil::appDisplayNameString()), "display_name");
    putOptional(*header, "wrapper_type", facade.wrapperType());
    putOptional(*header, "wrapper_version", facade.wrapperVersion());
    // These two are sent until markJobDone sets the key, after a batch that carried either of them
    // was delivered.
    if (!pf::UserDefaults::standard()->objectForKey(kTVFirstHeaderKey)) {
        putOptional(*header, "aid", TVANUtil::itemIdString());
        putOptional(*header, "pd", TVANUtil::pDateString());
    }
    putNonEmpty(*header, "idfa", TVANUtil::deviceIDAdverString());
    putNonEmpty(*header, "idfv", TVANUtil::deviceIDVendorString());
    return header;
}

// Gives null, not an empty body, when the lists hold no records; snapshot turns that into empty
// lists.
std::shared_ptr<pf::MutableDictionary> TVStatInternal::toDictionary(bool withHeader) {
    pf::LockGuard guard(lock());
    if (lists.empty()) return nullptr;
    auto out = pf::MutableDictionary::create();
    out->setObject(lists.body(), "body");
    if (withHeader) out->setObject(header(), "header");
    return out;
}

// --- Cache file

std::string TVStatInternal::cacheFilePath() {
    // For a package named com.example.app the file is ".com.example.app_telvan.plist"; the crash
    // file's path is this one with ".crash" added.
    return pf::FileUtil::join(pf::Paths::cachesDirectory(), "." + TVANUtil::appPackageNameString() + "_telvan.plist");
}

// Callers hold gFileMutex. The new records replace the file's whole content, and the atomic write
// means a reader finds either the old file or the complete new one. Returns false, with the file
// untouched, for empty records.
bool TVStatInternal::writeBody(const TVANRecordLists& records) {
    if (records.empty()) return false;
    auto dictionary = pf::dict({{"body", records.body()}});
    auto bytes = pf::PropertyList::bytesWithPropertyList(dictionary, pf::PropertyList::Format::Xml);
    if (!bytes) return false;
    pf::FileUtil::createDirectories(pf::FileUtil::directoryOf(cacheFilePath()));
    return pf::FileUtil::writeFileAtomically(cacheFilePath(), *bytes);
}

// Leaves the file where it is, unlike takeFile. A missing file gives empty lists.
TVANRecordLists TVStatInternal::readFile() {
    if (!pf::FileUtil::exists(cacheFilePath())) return {};
    auto stored = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(cacheFilePath()));
    return TVANRecordLists::fromBody(stored ? stored->dictionaryForKey("body") : nullptr);
}

TVANRecordLists TVStatInternal::snapshot() {
    pf::LockGuard guard(lock());
    auto current = toDictionary(false);
    if (!current) return {};
    // The deep copy detaches the snapshot from containers the store may still change once the lock
    // is released.
    return TVANRecordLists::fromBody(pf::as<pf::Dictionary>(tvanDeepCopy(current->objectForKey("body"))));
}

// Writes the lists, not the job, over whatever the file held. The snapshot comes first so that the
// store lock is free again before gFileMutex is taken.
bool TVStatInternal::jobToFile() {
    TVANRecordLists records = snapshot();
    std::lock_guard<std::mutex> guard(gFileMutex);
    return writeBody(records);
}

// Returns before the file is written; waitForSaves waits for the result.
void TVStatInternal::saveJobAndClean(bool clean) {
    auto& store = TVStat::sharedInternal();
    // The records are taken as they are now; with cleaning they leave memory at once, so that records made while
    // the file is written are neither saved twice nor wiped. A batch in flight keeps its lists: they tell what
    // was delivered, and delivered records are kept out of the file (see markJobDone).
    auto taken = std::make_shared<TVANRecordLists>();
    {
        // Copying and clearing share one lock, so no record can be added between them and be wiped
        // unsaved.
        pf::LockGuard guard(lock());
        *taken = store.snapshot();
        if (clean) {
            store.clearInstanceData();
            if (!TVStat::hasTelvanJobRunning()) store.clearJobData();
        }
    }
    {
        std::lock_guard<std::mutex> guard(gFileMutex);
        // Counted before the save is queued, so a batch delivered while it waits is remembered in
        // gDeliveredDuringSaves.
        ++gPendingSaves;
    }
    auto queue = pf::OperationQueue::create();
    {
        std::lock_guard<std::mutex> guard(gSavesMutex);
        std::erase_if(gSaves, [](const auto& q) { return q.expired(); });
        gSaves.push_back(queue);
    }
    // The block holds its own queue, because gSaves has only a weak reference and the queue must
    // outlive this function until the save has run.
    queue->addOperationWithBlock([taken, clean, queue] {
        bool written;
        {
            std::lock_guard<std::mutex> guard(gFileMutex);
            taken->removeEqual(gDeliveredDuringSaves);
            if (clean) {
                // Records of an earlier save not read back yet are only in the file: keep them.
                TVANRecordLists onFile = readFile();
                // Earlier records stay in front: A in the file and B taken now are written as A,
                // B.
                onFile.append(*taken);
                written = writeBody(onFile);
            } else {
                // Without cleaning, the records are still in memory, so the file is simply
                // replaced.
                written = writeBody(*taken);
            }
            // Other waiting saves may still need the delivered records. With two pending, the
            // first lowers the count to 1 and keeps them, and the second reaches 0 and clears
            // them.
            if (--gPendingSaves == 0) gDeliveredDuringSaves.clear();
        }
        // A failed write puts the records back ahead of those made since. The emptiness test is
        // needed because writeBody also returns false when there is nothing to write. gFileMutex
        // is already released here, before the store lock is taken.
        if (clean && !written && !taken->empty()) {
            pf::LockGuard guard(lock());
            TVStat::sharedInternal().lists.prepend(*taken);
        }
    });
}

// Writes on the calling thread and clears memory only after a successful write, so a failure keeps
// the records.
void TVStatInternal::internalSaveJobToFileAndClean(bool clean) {
    const bool written = jobToFile();
    if (clean && written) clearInstanceAndJobData();
}

// Waits for the saves registered so far, not for later ones. The caller must hold neither
// gFileMutex nor the store lock, since a save may need both to finish.
void TVStatInternal::waitForSaves() {
    std::vector<std::shared_ptr<pf::OperationQueue>> queues;
    {
        std::lock_guard<std::mutex> guard(gSavesMutex);
        // Strong references are collected under the mutex and waited on outside it, so new saves
        // can still register meanwhile.
        for (auto& weak : gSaves)
            if (auto queue = weak.lock()) queues.push_back(queue);
    }
    for (auto& queue : queues)
        queue->waitUntilAllOperationsAreFinished();
}

// Consumes the file: a second call finds nothing and returns an empty dictionary.
std::shared_ptr<pf::Dictionary> TVStatInternal::loadJobDataFromFile() {
    std::lock_guard<std::mutex> guard(gFileMutex);
    return takeFile();
}

std::shared_ptr<pf::Dictionary> TVStatInternal::takeFile() {
    const std::string path = cacheFilePath();
    std::shared_ptr<pf::Dictionary> out;
    if (pf::FileUtil::exists(path))
        out = pf::as<pf::Dictionary>(pf::PropertyList::propertyListWithContentsOfFile(path));
    // Removed even if it could not be parsed, so an unreadable file is not met again at the next
    // load.
    if (pf::FileUtil::exists(path)) pf::FileUtil::remove(path);
    return out ? out : pf::Dictionary::create();
}

// Adds the records read from the file behind those already in the lists. A null dictionary counts
// as one without records.
void TVStatInternal::fillJobDataFromDictionary(const std::shared_ptr<pf::Dictionary>& dictionary) {
    auto body = dictionary ? pf::as<pf::Dictionary>(dictionary->objectForKey("body")) : nullptr;
    TVANRecordLists read = TVANRecordLists::fromBody(body);
    auto defaults = pf::UserDefaults::standard();
    auto crashedVersion = defaults->stringForKey(kTVAppVersionKey);
    pf::LockGuard guard(lock());
    lists.launches.insert(lists.launches.end(), read.launches.begin(), read.launches.end());
    lists.terminates.insert(lists.terminates.end(), read.terminates.begin(), read.terminates.end());
    lists.events.insert(lists.events.end(), read.events.begin(), read.events.end());
    // The file's errors are taken only if the version noted at the crash matches the running one,
    // ignoring case, so "1.2B" matches "1.2b"; the note is then removed. With another version they
    // are left out and the note stays. Without a note, the errors already in memory are cleared
    // too, so one added before this call does not survive it.
    if (crashedVersion) {
        if (strcasecmp(crashedVersion->UTF8String(), TVANUtil::appVersionString().c_str()) == 0) {
            lists.errors.insert(lists.errors.end(), read.errors.begin(), read.errors.end());
            defaults->removeObjectForKey(kTVAppVersionKey);
            defaults->synchronize();
        }
    } else {
        lists.errors.clear();
    }
    // Key-value maps come back as containers the store may change.
    for (auto& entry : read.ekv)
        lists.ekv.push_back(entry->mutableCopy());
}

void TVStatInternal::loadJobFromFileAndInstance() {
    auto& store = TVStat::sharedInternal();
    // Under the file's lock until the records are in the lists: a batch delivered meanwhile finds them there.
    std::lock_guard<std::mutex> guard(gFileMutex);
    // Calls takeFile directly because loadJobDataFromFile would lock gFileMutex a second time, and
    // that mutex is not recursive.
    store.fillJobDataFromDictionary(store.takeFile());
}
