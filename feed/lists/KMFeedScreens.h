#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ZRMovie;
class ZRUser;
class ZRViewController;

// The screens the feed's cells open that are built further up: the comment screen and the praiser list. Those
// register theirs at start-up (setShared); tests register recorders. Without one, nothing opens. Main thread only.
class KMFeedScreens {
public:
    virtual ~KMFeedScreens() = default;

    // The comment screen of a user's video.
    virtual std::shared_ptr<ZRViewController> makeCommentScreen(const std::shared_ptr<ZRUser>& user,
                                                                const std::shared_ptr<ZRMovie>& movie) = 0;
    // The comment screen of a video known by its id only.
    virtual std::shared_ptr<ZRViewController> makeCommentScreenForMovieId(std::uint32_t movieId) = 0;
    // The list of the users who praised (or, negative, disliked) the video.
    virtual std::shared_ptr<ZRViewController> makePraiserList(const std::shared_ptr<ZRMovie>& movie,
                                                              bool isNegative) = 0;
    // When the host is a comment screen, opens its input box with the placeholder and answers true; otherwise
    // answers false and does nothing.
    virtual bool beginCommentInput(ZRViewController& host, const std::string& placeholder) = 0;

    // The registered screens; null when none.
    static std::shared_ptr<KMFeedScreens> shared();
    // Registers them; nullptr removes them.
    static void setShared(std::shared_ptr<KMFeedScreens> screens);
};
