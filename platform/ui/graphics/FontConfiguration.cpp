#include "platform/ui/graphics/FontConfiguration.h"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/foundation/Utf16.h"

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
    bool fallbacks = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line == "[fallbacks]") {
            fallbacks = true;
            continue;
        }
        std::istringstream fields(line);
        Face face;
        if (fields >> face.sha256 >> face.index >> face.path) {
            face.fallback = fallbacks;
            faces.push_back(face);
        }
    }
    return faces;
}

namespace {

// A configuration of the faces; null when one of them cannot be read.
FcConfig* build(const std::vector<FontConfiguration::Face>& faces) {
    FcConfig* c = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kRules), FcTrue)) {
        FcConfigDestroy(c);
        return nullptr;
    }
    // The first file goes through fontconfig's own scan, which makes the configuration's set of application fonts;
    // every other face is read alone into that set. Scanning a collection reads every face in it (nine unpinned ones
    // beside each pinned CJK face), which cost most of a program's font set-up.
    const std::string scanned = faces.empty() ? std::string() : faces.front().path;
    if (!scanned.empty() && !FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(scanned.c_str()))) {
        FcConfigDestroy(c);
        return nullptr;
    }
    for (const FontConfiguration::Face& face : faces) {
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
            return nullptr;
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
        bool pinned = std::any_of(faces.begin(), faces.end(), [&](const FontConfiguration::Face& f) {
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
}

// The characters the faces of a configuration have.
FcCharSet* coverage(FcConfig* config) {
    FcCharSet* all = FcCharSetCreate();
    FcFontSet* set = config ? FcConfigGetFonts(config, FcSetApplication) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcCharSet* chars = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) == FcResultMatch && chars) {
            FcCharSetMerge(all, chars, nullptr);
        }
    }
    return all;
}

} // namespace

FcConfig* FontConfiguration::config() {
    static FcConfig* const config = [] {
        std::vector<Face> faces = pinnedFaces();
        faces.erase(std::remove_if(faces.begin(), faces.end(), [](const Face& f) { return f.fallback; }), faces.end());
        return build(faces);
    }();
    return config;
}

FcConfig* FontConfiguration::configWithFallbacks() {
    static FcConfig* const config = [] { return FontConfiguration::config() ? build(pinnedFaces()) : nullptr; }();
    return config;
}

bool FontConfiguration::needsFallbacks(std::string_view utf8) {
    static FcCharSet* const first = coverage(config());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const char32_t c = decodeUtf8(utf8, pos);
        if (!FcCharSetHasChar(first, c) && !g_unichar_iszerowidth(c)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> FontConfiguration::families(FcConfig* c) {
    std::vector<std::string> out;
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
