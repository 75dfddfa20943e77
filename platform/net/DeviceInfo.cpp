#include "platform/net/DeviceInfo.h"

#include <sys/utsname.h>

namespace pf {

DeviceInfo DeviceInfo::current() {
    DeviceInfo info;
    utsname u{};
    if (uname(&u) == 0) {
        info.model = u.machine;
        info.systemName = u.sysname;
        info.systemVersion = u.release;
    }
    return info;
}

} // namespace pf
