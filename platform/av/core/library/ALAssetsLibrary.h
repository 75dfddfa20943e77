#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/av/core/library/ALAssetsGroup.h"

namespace pf {

class Error;
class URL;

inline constexpr const char* ALAssetsLibraryChangedNotification = "ALAssetsLibraryChangedNotification";

enum ALAuthorizationStatus {
    ALAuthorizationStatusNotDetermined = 0,
    ALAuthorizationStatusRestricted = 1,
    ALAuthorizationStatusDenied = 2,
    ALAuthorizationStatusAuthorized = 3,
};

// The photo library. Calls are taken on any thread; enumerations, look-ups, saves and album creation answer on the
// main run loop. A group enumeration ends with a call without a group. Writes post the library-changed
// notification (on the main queue).
class ALAssetsLibrary {
public:
    using GroupsBlock = std::function<void(const std::shared_ptr<ALAssetsGroup>& group, bool* stop)>;
    using FailureBlock = std::function<void(const std::shared_ptr<Error>& error)>;
    using AssetBlock = std::function<void(const std::shared_ptr<ALAsset>& asset)>;
    using GroupBlock = std::function<void(const std::shared_ptr<ALAssetsGroup>& group)>;
    using WriteBlock = std::function<void(const std::shared_ptr<URL>& assetURL, const std::shared_ptr<Error>& error)>;

    static std::shared_ptr<ALAssetsLibrary> create();
    static ALAuthorizationStatus authorizationStatus();
    // Tests: what authorizationStatus answers (authorized by default); a denied library fails every call.
    static void setAuthorizationStatus(ALAuthorizationStatus status);
    // Tests: the calls that can be made to fail on their own (failing until set back; none by default). A failing
    // call answers its failure block on the main run loop: the group enumeration and the asset look-up with
    // ALAssetsLibraryUnknownError, the album creation with ALAssetsLibraryWriteFailedError (creating nothing).
    enum class Call { GroupEnumeration, AssetLookup, AlbumCreation };
    static void setCallFailing(Call call, bool failing);
    static bool isCallFailing(Call call);

    void enumerateGroupsWithTypes(ALAssetsGroupType types, GroupsBlock enumerationBlock, FailureBlock failureBlock);
    void assetForURL(const std::shared_ptr<URL>& assetURL, AssetBlock resultBlock, FailureBlock failureBlock);
    // A nil group when an album of that name exists already.
    void addAssetsGroupAlbumWithName(const std::string& name, GroupBlock resultBlock, FailureBlock failureBlock);
    // H.264 (with AAC) movies the backend reads.
    bool videoAtPathIsCompatibleWithSavedPhotosAlbum(const std::shared_ptr<URL>& videoPathURL) const;
    // Copies the movie into the library and Saved Photos.
    void writeVideoAtPathToSavedPhotosAlbum(const std::shared_ptr<URL>& videoPathURL, WriteBlock completionBlock);
    // Stores the bitmap (as it is, with the orientation it is to be shown in) in the library and Saved Photos.
    void writeImageToSavedPhotosAlbum(const CGImageRef& imageRef, ALAssetOrientation orientation,
                                      WriteBlock completionBlock);

    static void postLibraryChanged();

private:
    ALAssetsLibrary() = default;
};

} // namespace pf
