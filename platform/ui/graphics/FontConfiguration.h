#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct _FcConfig FcConfig;

namespace pf {

// The private font configuration text is laid out with: only the faces platform/ui/fonts/fonts.list names (Noto Sans
// regular and bold, Noto Sans CJK SC regular and bold, Noto Color Emoji for emoji, then a Noto Sans face in regular
// and bold for each further script people type, Hebrew and Arabic among them), never the machine's own fonts. The
// further faces are fallbacks: a character takes one only when none of the first faces has it. Reading them costs a
// program's start-up a quarter more font set-up, so they are read only once a text needs them: each thread lays out
// in the first faces alone until it meets a character they lack (fallbacks()), and from then on in all the faces.
class FontConfiguration {
public:
    struct Face {
        std::string sha256;
        int index = 0;
        std::string path;
        bool fallback = false; // listed after the "[fallbacks]" line
    };

    // The family list every font description uses, so Chinese takes the SC face and never the JP one.
    static constexpr const char* kFamilies = "Noto Sans,Noto Sans CJK SC";

    // The folder of fonts.list: $KM_FONTS_DIR, else platform/ui/fonts of the source tree.
    static std::string fontsDirectory();
    static std::vector<Face> pinnedFaces();
    // The first faces, built once for the process; null when a pinned file of theirs is missing.
    static FcConfig* config();
    // The first faces and the fallbacks, built once for the process when first asked for; null when a pinned file is
    // missing.
    static FcConfig* configWithFallbacks();
    // Whether the text holds a character the first faces lack (one that takes no room, such as a joiner or the
    // emoji selector, aside).
    static bool needsFallbacks(std::string_view utf8);
    // The family names a configuration knows, in the order of the list.
    static std::vector<std::string> families(FcConfig* config);
};

} // namespace pf
