#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Dictionary;
class MutableDictionary;
} // namespace pf

// The facts that symbolicate a crash of the app image: "image_name", "image_base_address", "slide_address",
// "binary_uuid" and "cpu_arch".
namespace TVANImageInfo {

// Reads a Mach-O header and its load commands (the bytes of the mapped header) into a dictionary that already holds
// the image's name and base address. False (the reason written to the log) for a header it cannot read.
bool readMachOHeader(const uint8_t* bytes, std::size_t length, pf::MutableDictionary& info);

// "00112233-4455-6677-8899-AABBCCDDEEFF" from 16 bytes.
std::string uuidText(const uint8_t* bytes);
// The processor name of a CPU type and subtype.
std::string cpuName(uint32_t cpuType, uint32_t cpuSubtype);
// The processor name of an ELF machine number.
std::string cpuNameOfElfMachine(unsigned machine);

// The facts of the running executable, read from its ELF program headers; null when they cannot be read.
std::shared_ptr<pf::Dictionary> mainExecutableInfo();

} // namespace TVANImageInfo
