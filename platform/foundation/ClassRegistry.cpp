#include "platform/foundation/ClassRegistry.h"

#include <map>
#include <mutex>

namespace pf {
namespace {

std::mutex gMutex;
// Never destroyed: threads that live for the whole program may still reach it while exit runs.
std::map<std::string, std::shared_ptr<ClassObject>>& gClasses =
    *new std::map<std::string, std::shared_ptr<ClassObject>>;

} // namespace

void ClassRegistry::registerClass(const std::string& name, std::shared_ptr<ClassObject> classObject) {
    if (name.empty() || !classObject) return;
    std::lock_guard<std::mutex> lock(gMutex);
    gClasses[name] = std::move(classObject);
}

void ClassRegistry::removeClass(const std::string& name) {
    std::lock_guard<std::mutex> lock(gMutex);
    gClasses.erase(name);
}

std::shared_ptr<ClassObject> ClassRegistry::classNamed(const std::string& name) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gClasses.find(name);
    return it == gClasses.end() ? nullptr : it->second;
}

} // namespace pf
