#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf
class NimbraAccount;

// An access-control list: the public rights and the rights per account key ("user:<id>", "role:<name>"). Rights
// are bits: 1 write, 2 read. The public rights travel under "role:*".
class NimbraACL {
public:
    static constexpr const char* kPublicKey = "role:*";

    NimbraACL();
    // From a list as received: "role:*" gives the public rights, the other entries the accounts'.
    explicit NimbraACL(const pf::Dictionary& dictionary);

    int publicAccess() const { return mPublicAccess; }
    void setPublicReadable(bool readable) { mPublicAccess = setRead(readable, mPublicAccess); }
    void setPublicWritable(bool writable) { mPublicAccess = setWrite(writable, mPublicAccess); }
    bool isPublicReadable() const { return checkReadable(mPublicAccess); }
    bool isPublicWritable() const { return checkWritable(mPublicAccess); }
    void setAccountReadable(const std::shared_ptr<NimbraAccount>& account, bool canRead);
    void setAccountWritable(const std::shared_ptr<NimbraAccount>& account, bool canWrite);
    bool isAccountReadable(const std::shared_ptr<NimbraAccount>& account) const;
    bool isAccountWritable(const std::shared_ptr<NimbraAccount>& account) const;
    static std::optional<std::string> getAccountId(const NimbraAccount& account);

    static int setRead(bool read, int oldValue);
    static int setWrite(bool write, int oldValue);
    static bool checkReadable(int rights) { return rights == 2 || rights == 3; }
    static bool checkWritable(int rights) { return rights == 1 || rights == 3; }

    const std::shared_ptr<pf::MutableDictionary>& role() const { return mRole; }
    // The accounts' rights, plus "role:*" when the public rights are not 0.
    std::shared_ptr<pf::MutableDictionary> toJSONObject() const;

private:
    int rightsOf(const NimbraAccount& account) const;
    int mPublicAccess = 0;
    std::shared_ptr<pf::MutableDictionary> mRole;
};
