/*
 * Defines the shared vocabulary of the asset classes as constants only: media and file type
 * identifiers, settings keys with some of their values, and the error domain with its codes. Being
 * inline constexpr, they need no source file and can be included from many places without
 * duplicate definitions.
 */
#pragma once
#include <string>

// Media type, file type and settings keys of the asset classes.
namespace pf {

// These are the four-character handler codes of QuickTime and MP4 files;
// addMutableTrackWithMediaType compares them by content, not by pointer.
inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";

// File types are uniform type identifiers, not file extensions or MIME types.
inline constexpr const char* AVFileTypeMPEG4 = "public.mpeg-4";
inline constexpr const char* AVFileTypeQuickTimeMovie = "com.apple.quicktime-movie";
inline constexpr const char* AVFileTypeAppleM4A = "com.apple.m4a-audio";

inline constexpr const char* AVURLAssetPreferPreciseDurationAndTimingKey =
    "AVURLAssetPreferPreciseDurationAndTimingKey";

// Video settings.
inline constexpr const char* AVVideoCodecKey = "AVVideoCodecKey";
// A value for the codec key, not a key itself; it is also the sample entry code of H.264 in MP4
// files.
inline constexpr const char* AVVideoCodecH264 = "avc1";
inline constexpr const char* AVVideoWidthKey = "AVVideoWidthKey";
inline constexpr const char* AVVideoHeightKey = "AVVideoHeightKey";
inline constexpr const char* AVVideoScalingModeKey = "AVVideoScalingModeKey";
// This and the next two are values for AVVideoScalingModeKey. In AVFoundation's sense, aspect fill
// crops the overflow, aspect fits the whole picture and plain resize stretches it.
inline constexpr const char* AVVideoScalingModeResizeAspectFill = "AVVideoScalingModeResizeAspectFill";
inline constexpr const char* AVVideoScalingModeResizeAspect = "AVVideoScalingModeResizeAspect";
inline constexpr const char* AVVideoScalingModeResize = "AVVideoScalingModeResize";
inline constexpr const char* AVVideoCompressionPropertiesKey = "AVVideoCompressionPropertiesKey";
// From here the strings differ from the constants' names, so a lookup must use the constant: the
// text "AVVideoAverageBitRateKey" would not match.
inline constexpr const char* AVVideoAverageBitRateKey = "AverageBitRate";
inline constexpr const char* AVVideoMaxKeyFrameIntervalKey = "MaxKeyFrameInterval";
inline constexpr const char* AVVideoProfileLevelKey = "ProfileLevel";
inline constexpr const char* AVVideoProfileLevelH264Baseline41 = "H264_Baseline_4_1";
inline constexpr const char* AVVideoExpectedSourceFrameRateKey = "ExpectedFrameRate";

// Audio settings.
inline constexpr const char* AVFormatIDKey = "AVFormatIDKey";
inline constexpr const char* AVSampleRateKey = "AVSampleRateKey";
inline constexpr const char* AVNumberOfChannelsKey = "AVNumberOfChannelsKey";
inline constexpr const char* AVEncoderBitRateKey = "AVEncoderBitRateKey";
inline constexpr const char* AVChannelLayoutKey = "AVChannelLayoutKey";
inline constexpr const char* AVLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
inline constexpr const char* AVLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
inline constexpr const char* AVLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
// Named without the Key suffix, yet a settings key like its neighbours.
inline constexpr const char* AVLinearPCMIsNonInterleaved = "AVLinearPCMIsNonInterleaved";

// Error domain and codes of the asset classes.
inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
// Codes are meaningful together with AVFoundationErrorDomain, as fail in AVComposition.cpp pairs
// them. The list is not in numeric order, so look through all of it before adding a number.
inline constexpr long AVErrorUnknown = -11800;
inline constexpr long AVErrorOutOfMemory = -11801;
inline constexpr long AVErrorFileAlreadyExists = -11823;
inline constexpr long AVErrorNoDataCaptured = -11805;
inline constexpr long AVErrorSessionNotRunning = -11803;
inline constexpr long AVErrorDiskFull = -11807;
inline constexpr long AVErrorOperationNotAllowed = -11862;
inline constexpr long AVErrorFileFormatNotRecognized = -11828;
inline constexpr long AVErrorFileFailedToParse = -11829;
inline constexpr long AVErrorEncoderNotFound = -11834;
inline constexpr long AVErrorDecodeFailed = -11821;
inline constexpr long AVErrorExportFailed = -11820;
inline constexpr long AVErrorInvalidSourceMedia = -11822;

} // namespace pf
