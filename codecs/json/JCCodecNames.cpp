/*
 * Raises the exception for a failed precondition, putting only the condition's text in the
 * message.
 */
#include "codecs/json/JCCodecNames.h"

#include "platform/foundation/Exception.h"

void JCPreconditionFailed(const char* condition, const char* routine, const char* file, int line) {
    (void)routine;
    (void)file;
    (void)line;
    pf::raise(pf::kInternalInconsistencyException, "Invalid parameter not satisfying: %s", condition);
}
