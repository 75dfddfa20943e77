#pragma once

// The script half of the bridge: the global SendCmd, evaluated in the bridge's web view once the bridge is made.
// createClass makes one function per published entry, which URI-encodes its arguments as p0, p1, ..., loads
// zozirovjsbridge://<namespace>/<function>?<query> in a hidden frame and answers what setReturnValue stored
// meanwhile (null for nothing).
class ZozirovJSBootstrap {
public:
    ZozirovJSBootstrap() = delete;
    static const char* script();
};
