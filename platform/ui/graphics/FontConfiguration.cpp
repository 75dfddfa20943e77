#include "platform/ui/graphics/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace pf {
namespace {

// The configuration's two rules. Pango sets emoji (pictographs, and signs followed by the emoji selector) in the
// family "emoji": that is the colour emoji face. A face of bitmaps alone (the colour emoji) has its bitmaps made at
// one pixel size, which a font matched to it keeps: a matrix scales them to the pixel size asked for, so they are
// measured and drawn at the text's size at any scale. (The face's own "no antialiasing" stays: with it Cairo draws
// the colour bitmaps, scaled smoothly; turned on, with hinting off, Cairo looks for outlines and draws nothing.)
constexpr const char* kRules = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same">
    <family>emoji</family>
    <prefer><family>Noto Color Emoji</family></prefer>
  </alias>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="pixelsizefixupfactor" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="matrix" mode="assign">
      <matrix><name>pixelsizefixupfactor</name><double>0</double><double>0</double><name>pixelsizefixupfactor</name></matrix>
    </edit>
  </match>
</fontconfig>
)";

} // namespace

std::string FontConfiguration::fontsDirectory() {
    const char* dir = std::getenv("KM_FONTS_DIR");
    return dir && *dir ? dir : KM_FONTS_DIR;
}

std::vector<FontConfiguration::Face> FontConfiguration::pinnedFaces() {
    std::vector<Face> faces;
    std::ifstream in(fontsDirectory() + "/fonts.list");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Face face;
        if (fields >> face.sha256 >> face.index >> face.path) {
            faces.push_back(face);
        }
    }
    return faces;
}

FcConfig* FontConfiguration::config() {
    static FcConfig* config = [] {
        std::vector<Face> faces = pinnedFaces();
        FcConfig* c = FcConfigCreate();
        if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kRules), FcTrue)) {
            FcConfigDestroy(c);
            return static_cast<FcConfig*>(nullptr);
        }
        // The first file goes through fontconfig's own scan, which makes the configuration's set of application
        // fonts; every other pinned face is read alone into that set. Scanning a collection reads every face in it
        // (nine unpinned ones beside each pinned CJK face), which cost most of a program's font set-up.
        const std::string scanned = faces.empty() ? std::string() : faces.front().path;
        if (!scanned.empty() && !FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(scanned.c_str()))) {
            FcConfigDestroy(c);
            return static_cast<FcConfig*>(nullptr);
        }
        for (const Face& face : faces) {
            if (face.path == scanned) {
                continue;
            }
            const auto* path = reinterpret_cast<const FcChar8*>(face.path.c_str());
            int count = 0;
            FcPattern* pattern = FcFreeTypeQuery(path, static_cast<unsigned>(face.index), nullptr, &count);
            FcFontSet* set = FcConfigGetFonts(c, FcSetApplication);
            if (pattern == nullptr || set == nullptr || !FcFontSetAdd(set, pattern)) {
                if (pattern != nullptr) {
                    FcPatternDestroy(pattern);
                }
                FcConfigDestroy(c);
                return static_cast<FcConfig*>(nullptr);
            }
        }
        // The scanned file brings all its faces; keep only the pinned ones.
        FcFontSet* set = FcConfigGetFonts(c, FcSetApplication);
        int kept = 0;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            bool pinned = std::any_of(faces.begin(), faces.end(), [&](const Face& f) {
                return file && f.path == reinterpret_cast<const char*>(file) && f.index == index;
            });
            if (pinned) {
                set->fonts[kept++] = set->fonts[i];
            } else {
                FcPatternDestroy(set->fonts[i]);
            }
        }
        if (set) {
            set->nfont = kept;
        }
        return c;
    }();
    return config;
}

std::vector<std::string> FontConfiguration::families() {
    std::vector<std::string> out;
    FcConfig* c = config();
    FcFontSet* set = c ? FcConfigGetFonts(c, FcSetApplication) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family) {
            std::string name(reinterpret_cast<const char*>(family));
            if (std::find(out.begin(), out.end(), name) == out.end()) {
                out.push_back(name);
            }
        }
    }
    return out;
}

} // namespace pf
