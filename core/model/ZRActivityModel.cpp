/*
 * Keeps a video list in step with deletions and comments made elsewhere. didCreate subscribes to
 * the notifications, and the handlers for a deletion and a new comment pass their work to the main
 * queue, where records are removed or delegates told. Subscriptions and queued blocks hold the
 * model weakly, so neither keeps it alive, and the destructor gives the tokens back.
 */
#include "core/model/ZRActivityModel.h"

#include "core/commands/ZRCommandNotifications.h"
#include "core/commands/ZRPacketDeleteVideoRecv.h"
#include "core/model/ZRMovie.h"
#include "core/model/ZRUser.h"
#include "platform/base/DispatchQueue.h"

namespace {

// The id of the video a record stands for; false when it stands for none.
bool videoIdOfRecord(const pf::Id& record, std::uint32_t& movieId) {
    if (auto movie = pf::as<ZRMovie>(record)) {
        movieId = movie->movieId();
        return true;
    }
    if (auto user = pf::as<ZRUser>(record)) {
        const auto& videos = user->aryVideos();
        if (videos.empty() || !videos.front()) return false;
        movieId = videos.front()->movieId();
        return true;
    }
    return false;
}

} // namespace

// Subscribing needs self(), which works only once a shared pointer owns the model, so it is done
// here and not in the constructor.
void ZRActivityModel::didCreate() {
    auto& center = pf::NotificationCenter::defaultCenter();
    std::weak_ptr<ZRActivityModel> weak = std::static_pointer_cast<ZRActivityModel>(self());
    mTokens.push_back(
        center.addObserver(weak, ZRNotificationName::kDeleteMovieOK, nullptr, [weak](const pf::Notification& n) {
            if (auto model = weak.lock()) model->onDeleteActivityOK(n);
        }));
    mTokens.push_back(
        center.addObserver(weak, ZRNotificationName::kDeleteMovieFailed, nullptr, [weak](const pf::Notification& n) {
            if (auto model = weak.lock()) model->onDeleteActivityFailed(n);
        }));
    mTokens.push_back(
        center.addObserver(weak, ZRNotificationName::kSubmitCommentOK, nullptr, [weak](const pf::Notification& n) {
            if (auto model = weak.lock()) model->onSubmitCommentSucceeded(n);
        }));
}

ZRActivityModel::~ZRActivityModel() {
    for (const auto& token : mTokens)
        pf::NotificationCenter::defaultCenter().removeObserver(token);
}

void ZRActivityModel::onDeleteActivityOK(const pf::Notification& notification) {
    std::weak_ptr<ZRActivityModel> weak = std::static_pointer_cast<ZRActivityModel>(self());
    pf::Id reply = notification.object();
    // Records and delegates belong to the main thread, so the work is queued there wherever the
    // notification was posted. If the model is gone by then, nothing happens.
    pf::DispatchQueue::main()->async([weak, reply] {
        if (auto model = weak.lock()) model->handleDeletingMovieResponse(reply);
    });
}

void ZRActivityModel::onSubmitCommentSucceeded(const pf::Notification& /*notification*/) {
    std::weak_ptr<ZRActivityModel> weak = std::static_pointer_cast<ZRActivityModel>(self());
    pf::DispatchQueue::main()->async([weak] {
        // The list itself is unchanged; the notice lets the delegates show the records afresh.
        if (auto model = weak.lock()) model->notifyDelegatesForRecords();
    });
}

void ZRActivityModel::handleDeletingMovieResponse(const pf::Id& response) {
    auto reply = pf::as<ZRPacketDeleteVideoRecv>(response);
    if (!reply) return;
    const auto deleted = static_cast<std::uint32_t>(reply->movieId());
    bool removed = false;
    // Goes backwards so that an erase moves only records already checked: after erasing index 3 of
    // 5, index 2 is still in place. The test comes before the decrement, so the unsigned index
    // stops at 0 and an empty list is skipped.
    for (std::size_t i = mRecords.size(); i-- > 0;) {
        std::uint32_t movieId = 0;
        if (videoIdOfRecord(mRecords[i], movieId) && movieId == deleted) {
            mRecords.erase(mRecords.begin() + static_cast<std::ptrdiff_t>(i));
            // The search goes on, since the same video may stand in several records.
            removed = true;
        }
    }
    // Lists that did not hold the video stay quiet.
    if (removed) notifyDelegates();
}
