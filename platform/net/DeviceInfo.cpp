#include "platform/net/DeviceInfo.h"

#include <sys/utsname.h>

namespace pf {

DeviceInfo DeviceInfo::current() {
    // The machine, system and kernel release stay the same for the life of the process: asked once.
    static const DeviceInfo info = [] {
        DeviceInfo i;
        utsname u{};
        if (uname(&u) == 0) {
            i.model = u.machine;
            i.systemName = u.sysname;
            i.systemVersion = u.release;
        }
        return i;
    }();
    return info;
}

} // namespace pf
