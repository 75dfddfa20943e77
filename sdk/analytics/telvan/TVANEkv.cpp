/*
 * Turns a caller's key-value event into a flat dictionary, with the caller's entries beside the
 * event's own id, ts and du. The moment of creation is kept in ts, and updateDu measures from it.
 */
#include "sdk/analytics/telvan/TVANEkv.h"

#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVANUtil.h"
#include "sdk/analytics/telvan/TVStat.h"

TVANEkv::TVANEkv(std::string id, std::optional<std::string> key, std::shared_ptr<pf::Dictionary> values)
    : id(std::move(id)), key(std::move(key)), values(std::move(values)), ts(TVANUtil::now1970()) {}

std::shared_ptr<pf::MutableDictionary> TVANEkv::attributes() const {
    auto out = pf::MutableDictionary::create();
    out->setObject(pf::str(id), "id");
    out->setObject(pf::num(ts), "ts");
    if (values) {
        int taken = 0;
        for (const auto& [k, v] : values->keyObjectPairs()) {
            // The count is tested before it is raised: ten pairs pass with taken at 0 to 9, and
            // the eleventh ends the loop.
            if (taken++ >= kMaxEntries) break;
            auto keyText = pf::as<pf::String>(k);
            auto valueText = pf::as<pf::String>(v);
            if (keyText && valueText) {
                out->setObject(pf::str(TVANUtil::getString(valueText->utf8(), kMaxValueBytes)),
                               pf::str(TVANUtil::getString(keyText->utf8(), kMaxKeyBytes)));
            } else {
                tvanLog("(Warning) Telvan event's keys and values must be string ,key's max length 64 and value's "
                        "max length 256");
                // A pair that is not text on both sides is still stored, as it came and without
                // shortening.
                out->setObject(v, k);
            }
        }
    }
    if (du > 0) out->setObject(pf::num(du), "du");
    return out;
}

void TVANEkv::updateDu() {
    // With ts at 100.0 and the clock at 101.5 this gives 1500. Until it is called du stays 0, and
    // attributes() leaves it out.
    du = static_cast<int>(TVANUtil::now1970() * 1000 - ts * 1000);
}
