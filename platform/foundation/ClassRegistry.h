#pragma once

#include <memory>
#include <string>

namespace pf {

// A class object a kit registers by name (module classes, message classes, platform handlers); whoever looks it up
// casts it to the interface it declares for that name.
class ClassObject {
public:
    virtual ~ClassObject() = default;
};

// The process-wide lookup of classes by name. Kits register their classes from an explicit start-up function
// (a static library may drop static initialisers); tests register fakes and remove them. Safe from any thread.
class ClassRegistry {
public:
    // Registers (or replaces) the class of the name.
    static void registerClass(const std::string& name, std::shared_ptr<ClassObject> classObject);
    static void removeClass(const std::string& name);
    // The class of the name; nothing for an absent name.
    static std::shared_ptr<ClassObject> classNamed(const std::string& name);
    // The class of the name as the interface T; nothing when absent or of another kind.
    template <class T> static std::shared_ptr<T> classNamedAs(const std::string& name) {
        return std::dynamic_pointer_cast<T>(classNamed(name));
    }
};

} // namespace pf
