#pragma once

#include <memory>
#include <string>

namespace pf {

class Object;
class Dictionary;
using Id = std::shared_ptr<Object>;

// A posted notification: a name, the object that posted it (may be null) and a user-info dictionary (may be null).
class Notification {
public:
    Notification(std::string name, Id object, std::shared_ptr<Dictionary> userInfo);

    const std::string& name() const { return mName; }
    const Id& object() const { return mObject; }
    const std::shared_ptr<Dictionary>& userInfo() const { return mUserInfo; }

private:
    std::string mName;
    Id mObject;
    std::shared_ptr<Dictionary> mUserInfo;
};

} // namespace pf
