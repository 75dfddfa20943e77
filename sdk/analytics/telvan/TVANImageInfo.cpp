/*
 * Collects the facts about an executable image into a dictionary, from either of two sources.
 * readMachOHeader walks the load commands of a Mach-O header held in memory. mainExecutableInfo
 * has dl_iterate_phdr call visit on the running ELF program, which fills a MainFacts, and then
 * writes those facts as text. Both use the same keys and share uuidText and cpuName, so a reader
 * of the dictionary need not know the source.
 */
#include "sdk/analytics/telvan/TVANImageInfo.h"

#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/foundation/Literals.h"
#include "sdk/analytics/telvan/TVStat.h"

namespace TVANImageInfo {

namespace {

constexpr uint32_t kMagic32 = 0xFEEDFACE;
constexpr uint32_t kCigam32 = 0xCEFAEDFE;
constexpr uint32_t kMagic64 = 0xFEEDFACF;
constexpr uint32_t kCigam64 = 0xCFFAEDFE;
constexpr uint32_t kLoadSegment = 1;
constexpr uint32_t kLoadUuid = 27;
constexpr uint32_t kLoadSegment64 = 25;

// A bounds-checked view of the header bytes that also undoes a foreign byte order. It borrows the
// bytes and does not own them.
struct Reader {
    const uint8_t* bytes;
    std::size_t length;
    bool swap;
    bool ok = true;

    // A read past the end answers 0 and clears ok for good, so a caller can make several reads and
    // test ok once. The value is copied out with memcpy because its offset need not be aligned for
    // T.
    template <class T> T read(std::size_t at) {
        if (at + sizeof(T) > length) {
            ok = false;
            return 0;
        }
        T v;
        std::memcpy(&v, bytes + at, sizeof(T));
        if (!swap) return v;
        if constexpr (sizeof(T) == 4)
            return __builtin_bswap32(v);
        else
            return __builtin_bswap64(v);
    }
    uint32_t u32(std::size_t at) { return read<uint32_t>(at); }
    uint64_t u64(std::size_t at) { return read<uint64_t>(at); }
    bool nameIs(std::size_t at, const char* name) {
        if (at + 16 > length) return false;
        // The name field is 16 bytes and may fill them all without a terminator; the seventeenth
        // byte, left zero, ends the text for strcmp.
        char text[17] = {};
        std::memcpy(text, bytes + at, 16);
        return std::strcmp(text, name) == 0;
    }
};

std::string hex(const char* format, unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::string uuidText(const uint8_t* bytes) {
    std::string out;
    char digits[3];
    for (int i = 0; i < 16; i++) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        out += digits;
    }
    // The positions count the dashes already inserted, so they must go in ascending order: after
    // the dash at 8, the next group of four digits fills 9 to 12 and its dash belongs at 13.
    for (std::size_t at : {8, 13, 18, 23})
        out.insert(at, "-");
    return out;
}

std::string cpuName(uint32_t cpuType, uint32_t cpuSubtype) {
    switch (cpuType) {
    case 7:
        return "i386";
    case 0x01000007:
        return "x86_64";
    case 12:
        switch (cpuSubtype) {
        case 6:
            return "armv6";
        case 9:
            return "armv7";
        case 11:
            return "armv7s";
        default:
            return "arm-unknown";
        }
    case 18:
        return "powerpc";
    default:
        return "???";
    }
}

std::string cpuNameOfElfMachine(unsigned machine) {
    switch (machine) {
    case EM_386:
        return cpuName(7, 0);
    case EM_X86_64:
        return cpuName(0x01000007, 0);
    case EM_ARM:
        return cpuName(12, 0);
    case EM_PPC:
        return cpuName(18, 0);
    default:
        return cpuName(0, 0);
    }
}

bool readMachOHeader(const uint8_t* bytes, std::size_t length, pf::MutableDictionary& info) {
    if (!bytes || length < 4) {
        tvanLog("Invalid Mach-O header magic value: %x", 0u);
        return false;
    }
    uint32_t magic;
    std::memcpy(&magic, bytes, 4);
    Reader r{bytes, length, false};
    bool is64;
    // The magic is read in the host's byte order, so a reversed constant means that every later
    // number must be swapped too.
    if (magic == kMagic32 || magic == kMagic64) {
        is64 = magic == kMagic64;
    } else if (magic == kCigam32 || magic == kCigam64) {
        is64 = magic == kCigam64;
        r.swap = true;
    } else {
        tvanLog("Invalid Mach-O header magic value: %x", magic);
        return false;
    }
    const uint32_t cpuType = r.u32(4);
    const uint32_t cpuSubtype = r.u32(8);
    const uint32_t commands = r.u32(16);
    // The load commands follow the header directly, which is 32 bytes long in the 64-bit form and
    // 28 in the other.
    std::size_t at = is64 ? 32 : 28;
    const uint8_t* uuid = nullptr;
    for (uint32_t i = 0; i < commands && r.ok; i++) {
        const uint32_t type = r.u32(at);
        const uint32_t size = r.u32(at + 4);
        // Each command's size includes its own 8 bytes of type and size. A smaller value is
        // malformed, and a size of 0 would keep the walk at the same place.
        if (!r.ok || size < 8) break;
        // 24 is the 8 bytes of type and size plus the 16 of the UUID. The end is checked here
        // because uuidText reads through the plain pointer, not through the Reader.
        if (type == kLoadUuid && size == 24 && at + 24 <= length) {
            uuid = bytes + at + 8;
        } else if (type == kLoadSegment && r.nameIs(at + 8, "__TEXT")) {
            // The address comes after type and size (8 bytes) and the segment name (16), hence
            // offset 24 in both forms; only its width differs.
            const uint32_t address = r.u32(at + 24);
            if (r.ok) info.setObject(pf::str(hex("0x%08x", address)), "slide_address");
        } else if (type == kLoadSegment64 && r.nameIs(at + 8, "__TEXT")) {
            const uint64_t address = r.u64(at + 24);
            if (r.ok) info.setObject(pf::str(hex("0x%08llx", address)), "slide_address");
        }
        at += size;
    }
    if (uuid) info.setObject(pf::str(uuidText(uuid)), "binary_uuid");
    info.setObject(pf::str(cpuName(cpuType, cpuSubtype)), "cpu_arch");
    return true;
}

namespace {

struct MainFacts {
    bool found = false;
    unsigned long base = 0;
    unsigned long long linkAddress = 0;
    unsigned machine = 0;
    uint8_t uuid[16] = {};
    bool hasUuid = false;
};

int visit(dl_phdr_info* image, size_t, void* data) {
    auto* facts = static_cast<MainFacts*>(data);
    // The first image reported is the executable itself.
    facts->found = true;
    facts->base = image->dlpi_addr;
    bool textFound = false;
    for (int i = 0; i < image->dlpi_phnum; i++) {
        const auto& ph = image->dlpi_phdr[i];
        // The segment that maps file offset 0 begins with the ELF header, so the machine number
        // can be read from memory.
        if (ph.p_type == PT_LOAD && ph.p_offset == 0) {
            const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image->dlpi_addr + ph.p_vaddr);
            facts->machine = header->e_machine;
        }
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) && !textFound) {
            // This is the address from the program header, without the load offset, which is kept
            // separately in base.
            facts->linkAddress = ph.p_vaddr;
            textFound = true;
        }
        if (ph.p_type == PT_NOTE && !facts->hasUuid) {
            const auto* at = reinterpret_cast<const uint8_t*>(image->dlpi_addr + ph.p_vaddr);
            const auto* end = at + ph.p_memsz;
            while (at + sizeof(ElfW(Nhdr)) <= end) {
                const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
                const uint8_t* name = at + sizeof(ElfW(Nhdr));
                // Name and descriptor are each padded to 4 bytes: a name of 4 takes 4, one of 5
                // takes 8.
                const uint8_t* desc = name + ((note->n_namesz + 3) & ~3u);
                if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0 &&
                    desc + note->n_descsz <= end) {
                    // A 20-byte build id keeps its first 16 bytes; a shorter one leaves the zeros
                    // already in uuid behind it.
                    std::memcpy(facts->uuid, desc, std::min<std::size_t>(16, note->n_descsz));
                    facts->hasUuid = true;
                    break;
                }
                at = desc + ((note->n_descsz + 3) & ~3u);
            }
        }
    }
    return 1; // only the executable
}

} // namespace

std::shared_ptr<pf::Dictionary> mainExecutableInfo() {
    MainFacts facts;
    dl_iterate_phdr(visit, &facts);
    if (!facts.found) return nullptr;
    char path[4096];
    // readlink writes no terminator, so the text is built from the count it returns. If it fails,
    // image_name is stored as an empty string.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string name = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    auto info = pf::MutableDictionary::create();
    info->setObject(pf::str(name), "image_name");
    info->setObject(pf::str(hex("0x%08lx", facts.base)), "image_base_address");
    info->setObject(pf::str(hex(sizeof(void*) == 8 ? "0x%08llx" : "0x%08x", facts.linkAddress)), "slide_address");
    if (facts.hasUuid) info->setObject(pf::str(uuidText(facts.uuid)), "binary_uuid");
    info->setObject(pf::str(cpuNameOfElfMachine(facts.machine)), "cpu_arch");
    return info;
}

} // namespace TVANImageInfo
