/*
 * Extends the base record with two optional texts and overrides the dictionary conversion in both
 * directions, so code holding a Behavior still saves them.
 */
#pragma once

#include "sdk/cloud/stats/Behavior.h"

// The record of one SDK API call: a behaviour with texts describing the request and the answer.
class ApiBehavior : public Behavior {
public:
    ApiBehavior() = default;
    // Filling happens in this constructor, after the base and both texts exist. Passing the
    // dictionary to Behavior's constructor instead would run only Behavior's version and leave the
    // two texts unset.
    explicit ApiBehavior(const pf::Dictionary& dictionary) { ApiBehavior::initWithDictionary(dictionary); }
    static std::shared_ptr<ApiBehavior> create() { return std::make_shared<ApiBehavior>(); }

    void initWithDictionary(const pf::Dictionary& dictionary) override;
    std::shared_ptr<pf::MutableDictionary> toDictionary() const override;

    const std::optional<std::string>& requestParam() const { return mRequestParam; }
    void setRequestParam(std::optional<std::string> value) { mRequestParam = std::move(value); }
    const std::optional<std::string>& responseParam() const { return mResponseParam; }
    void setResponseParam(std::optional<std::string> value) { mResponseParam = std::move(value); }

private:
    std::optional<std::string> mRequestParam;
    std::optional<std::string> mResponseParam;
};
