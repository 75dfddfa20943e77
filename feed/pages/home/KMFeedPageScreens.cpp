/*
 * Answers the feed's requests for screens by forwarding each call to the comment or praiser
 * screen's own static function, keeping no state, so feed code can open these screens through the
 * base interface without including their headers.
 */
#include "feed/pages/home/KMFeedPageScreens.h"

#include "feed/pages/comments/CommentListViewController.h"
#include "feed/pages/praisers/AppraisementListViewController.h"

std::shared_ptr<ZRViewController> KMFeedPageScreens::makeCommentScreen(const std::shared_ptr<ZRUser>& user,
                                                                       const std::shared_ptr<ZRMovie>& movie) {
    // A missing user or video gives null here, passed on as it is, so the caller must check before
    // showing the screen.
    return CommentListViewController::createWithUserMovie(user, movie);
}

std::shared_ptr<ZRViewController> KMFeedPageScreens::makeCommentScreenForMovieId(std::uint32_t movieId) {
    return CommentListViewController::createWithMovieId(movieId);
}

std::shared_ptr<ZRViewController> KMFeedPageScreens::makePraiserList(const std::shared_ptr<ZRMovie>& movie,
                                                                     bool isNegative) {
    return AppraisementListViewController::createWithMovie(movie, isNegative);
}

bool KMFeedPageScreens::beginCommentInput(ZRViewController& host, const std::string& placeholder) {
    return CommentListViewController::beginCommentInput(host, placeholder);
}
