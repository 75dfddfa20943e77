#pragma once

#include <string>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace pf {

// The private font configuration text is laid out with: only the faces platform/ui/fonts/fonts.list names (Noto Sans
// regular and bold, Noto Sans CJK SC regular and bold, Noto Color Emoji for emoji, then a Noto Sans face in regular
// and bold for each further script people type, Hebrew and Arabic among them), never the machine's own fonts. The
// further faces are fallbacks: a character takes one only when none of the first faces has it.
class FontConfiguration {
public:
    struct Face {
        std::string sha256;
        int index = 0;
        std::string path;
    };

    // The family list every font description uses, so Chinese takes the SC face and never the JP one.
    static constexpr const char* kFamilies = "Noto Sans,Noto Sans CJK SC";

    // The folder of fonts.list: $KM_FONTS_DIR, else platform/ui/fonts of the source tree.
    static std::string fontsDirectory();
    static std::vector<Face> pinnedFaces();
    // Built once for the process; null when a pinned file is missing.
    static FcConfig* config();
    // The family names the configuration knows.
    static std::vector<std::string> families();
};

} // namespace pf
