#pragma once
#include <cstdint>
#include <memory>

#include "platform/av/core/AudioTypes.h"

// Audio files: opened through the backend, with their packet table read at open (so the maximum packet size is
// exact). A missing file gives -43; a file that is not audio gives 'typ?'.
namespace pf {

class URL;
struct OpaqueAudioFileID;
using AudioFileID = OpaqueAudioFileID*;
using AudioFilePropertyID = uint32_t;
using AudioFileTypeID = uint32_t;
using AudioFilePermissions = int8_t;

inline constexpr AudioFilePermissions kAudioFileReadPermission = 0x01;
inline constexpr OSStatus fnfErr = -43;
inline constexpr OSStatus kAudioFileUnspecifiedError = static_cast<OSStatus>(fourCharCode("wht?"));
inline constexpr OSStatus kAudioFileUnsupportedFileTypeError = static_cast<OSStatus>(fourCharCode("typ?"));
inline constexpr OSStatus kAudioFileUnsupportedPropertyError = static_cast<OSStatus>(fourCharCode("pty?"));
inline constexpr OSStatus kAudioFileBadPropertySizeError = static_cast<OSStatus>(fourCharCode("!siz"));
inline constexpr OSStatus kAudioFileInvalidPacketOffsetError = static_cast<OSStatus>(fourCharCode("pck?"));
inline constexpr OSStatus kAudioFileEndOfFileError = -39;
inline constexpr OSStatus kAudioFileInvalidFileError = static_cast<OSStatus>(fourCharCode("dta?"));

inline constexpr AudioFilePropertyID kAudioFilePropertyFileFormat = fourCharCode("ffmt");
inline constexpr AudioFilePropertyID kAudioFilePropertyDataFormat = fourCharCode("dfmt");
inline constexpr AudioFilePropertyID kAudioFilePropertyMaximumPacketSize = fourCharCode("psze");
inline constexpr AudioFilePropertyID kAudioFilePropertyPacketSizeUpperBound = fourCharCode("pkub");
inline constexpr AudioFilePropertyID kAudioFilePropertyMagicCookieData = fourCharCode("mgic");
inline constexpr AudioFilePropertyID kAudioFilePropertyChannelLayout = fourCharCode("cmap");
inline constexpr AudioFilePropertyID kAudioFilePropertyAudioDataPacketCount = fourCharCode("pcnt");
inline constexpr AudioFilePropertyID kAudioFilePropertyEstimatedDuration = fourCharCode("edur");

inline constexpr AudioFileTypeID kAudioFileWAVEType = fourCharCode("WAVE");
inline constexpr AudioFileTypeID kAudioFileMP3Type = fourCharCode("MPG3");
inline constexpr AudioFileTypeID kAudioFileM4AType = fourCharCode("m4af");
inline constexpr AudioFileTypeID kAudioFileCAFType = fourCharCode("caff");
inline constexpr AudioFileTypeID kAudioFileAAC_ADTSType = fourCharCode("adts");

OSStatus AudioFileOpenURL(const std::shared_ptr<URL>& url, AudioFilePermissions permissions,
                          AudioFileTypeID fileTypeHint, AudioFileID* outAudioFile);
OSStatus AudioFileClose(AudioFileID audioFile);
OSStatus AudioFileGetPropertyInfo(AudioFileID audioFile, AudioFilePropertyID propertyID, uint32_t* outDataSize,
                                  uint32_t* isWritable);
OSStatus AudioFileGetProperty(AudioFileID audioFile, AudioFilePropertyID propertyID, uint32_t* ioDataSize,
                              void* outPropertyData);
// Reads *ioNumPackets packets from inStartingPacket into outBuffer (which must hold them: packets × the maximum
// packet size); sets the byte count, the packet count read and the descriptions (when asked for).
OSStatus AudioFileReadPackets(AudioFileID audioFile, bool useCache, uint32_t* outNumBytes,
                              AudioStreamPacketDescription* outPacketDescriptions, int64_t inStartingPacket,
                              uint32_t* ioNumPackets, void* outBuffer);
// The same, bounded by the buffer's size in *ioNumBytes.
OSStatus AudioFileReadPacketData(AudioFileID audioFile, bool useCache, uint32_t* ioNumBytes,
                                 AudioStreamPacketDescription* outPacketDescriptions, int64_t inStartingPacket,
                                 uint32_t* ioNumPackets, void* outBuffer);

} // namespace pf
