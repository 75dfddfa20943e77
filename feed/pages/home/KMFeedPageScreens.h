#pragma once

#include "feed/lists/KMFeedScreens.h"

// The screens the feed's cells open: the comment screen and the praiser list. Registered at start-up.
class KMFeedPageScreens : public KMFeedScreens {
public:
    std::shared_ptr<ZRViewController> makeCommentScreen(const std::shared_ptr<ZRUser>& user,
                                                        const std::shared_ptr<ZRMovie>& movie) override;
    std::shared_ptr<ZRViewController> makeCommentScreenForMovieId(std::uint32_t movieId) override;
    std::shared_ptr<ZRViewController> makePraiserList(const std::shared_ptr<ZRMovie>& movie, bool isNegative) override;
    bool beginCommentInput(ZRViewController& host, const std::string& placeholder) override;
};
