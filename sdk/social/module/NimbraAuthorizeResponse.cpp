/*
 * Checks only that the fields are filled in, not whether the expiry has passed.
 */
#include "sdk/social/module/NimbraAuthorizeResponse.h"

bool NimbraAuthorizeResponse::isValid() const {
    return accessToken && !accessToken->empty() && expiresDate && platform && !platform->empty();
}
