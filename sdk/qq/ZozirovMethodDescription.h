#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One native method exposed to the script: the method's name (its colons give the argument count), the script
// function name, the argument type codes in order (none when the method takes no argument) and the return type code.
class ZozirovMethodDescription {
public:
    static std::shared_ptr<ZozirovMethodDescription> initWithSel(std::string methodSel, std::string methodKey,
                                                                 std::optional<std::vector<int>> attribute,
                                                                 int returnType);

    const std::string& methodSel() const { return mMethodSel; }
    const std::string& jsMethodKey() const { return mJsMethodKey; }
    const std::optional<std::vector<int>>& attribute() const { return mAttribute; }
    int returnType() const { return mReturnType; }
    void setMethodSel(std::string sel) { mMethodSel = std::move(sel); }
    void setJsMethodKey(std::string key) { mJsMethodKey = std::move(key); }
    void setAttribute(std::optional<std::vector<int>> attribute) { mAttribute = std::move(attribute); }
    void setReturnType(int type) { mReturnType = type; }

    // The number of ":" in the method name.
    int funcArgumentNumber() const;

private:
    std::string mMethodSel;
    std::string mJsMethodKey;
    std::optional<std::vector<int>> mAttribute;
    int mReturnType = 0;
};
