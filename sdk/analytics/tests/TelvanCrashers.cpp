/*
 * Ends the process on purpose, by a signal or by an exception that nothing catches. The functions
 * share no state, and none is meant to return to its caller.
 */
#include "sdk/analytics/tests/TelvanCrashers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Literals.h"

namespace telvan_crash {

void nullDereference() {
    // Target and pointer are both volatile, so the compiler must keep the store and cannot reason
    // from the known null.
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

void callAbort() {
    std::abort();
}

void divideByZero() {
    volatile int zero = 0;
    volatile int numerator = 7;
    // Volatile operands leave the division to run time.
    volatile int result = numerator / zero;
    (void)result;
}

void busError(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0) std::abort();
    // MAP_SHARED ties the page to the file, so truncating the file to zero leaves the later write
    // without backing.
    auto* bytes = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (bytes == MAP_FAILED || ::ftruncate(fd, 0) != 0) std::abort();
    bytes[0] = 1; // the page no longer has a file behind it
}

void trap() {
    __builtin_trap();
}

void throwUncaught() {
    // An exception that leaves a thread's function ends the process through the terminate handler.
    std::thread([] { throw std::runtime_error("Telvan test exception"); }).join();
}

void throwUncaughtPlatformException() {
    std::thread([] {
        pf::raiseException(pf::kInvalidArgumentException, "Telvan platform exception",
                           pf::dict({{"UncaughtExceptionHandlerAddressesKey", pf::str("0x1000 0x2000")}}));
    }).join();
}

} // namespace telvan_crash
