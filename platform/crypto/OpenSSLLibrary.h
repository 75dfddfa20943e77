#pragma once

namespace pf {

// Initialises OpenSSL for the rest of the process, without its clean-up at exit: threads that live for the whole
// program (pool workers, SDK dispatchers) may still be hashing, enciphering or reading TLS while exit runs, and
// OpenSSL's clean-up would free the locks and tables under them. Every entry into OpenSSL calls this first; it
// costs one check after the first call.
void initializeOpenSSL();

} // namespace pf
