#pragma once

#include "core/services/ZRCoreServices.h"
#include "core/services/ZRServiceSlot.h"

// The registrations of ZRCoreServices, one slot each; shared by the files that implement it by area.
struct ZRCoreServicesSlots {
    // Start-up values
    ZRServiceSlot<std::string> libraryPath;
    ZRServiceSlot<std::string> cachesPath;
    ZRServiceSlot<std::optional<std::string>> vendorIdentifier;
    ZRServiceSlot<std::optional<float>> screenScale;
    ZRServiceSlot<std::optional<pf::CGRect>> screenBounds;
    ZRServiceSlot<std::optional<float>> threeLineHeight;
    // The app and the media pipeline
    ZRServiceSlot<std::shared_ptr<ZRClientHubInterface>> hub;
    ZRServiceSlot<std::shared_ptr<ZRMusicManagerInterface>> music;
    ZRServiceSlot<std::shared_ptr<ZRAlertInterface>> alert;
    ZRServiceSlot<ZRCoreServices::RichTextFactory> richText;
    ZRServiceSlot<std::shared_ptr<ZRWebImageCacheInterface>> webImageCache;
    ZRServiceSlot<ZRCoreServices::NamedImageProvider> namedImages;
    // The connection to the app server
    ZRServiceSlot<std::shared_ptr<NFNetworkEnvironment>> networkEnvironment;
    // The client hub
    ZRServiceSlot<std::shared_ptr<ZRCloudSDKInterface>> cloud;
    ZRServiceSlot<std::shared_ptr<ZRDeviceTokenBindingInterface>> deviceToken;
    ZRServiceSlot<std::shared_ptr<ZRVideoTransferManagerInterface>> transfers;
    ZRServiceSlot<std::shared_ptr<ZRMessageDatabaseInterface>> messages;
    ZRServiceSlot<std::shared_ptr<ZRListModelFactoryInterface>> listModels;
    ZRServiceSlot<std::shared_ptr<ZRClientNetworkInterface>> network;
    ZRServiceSlot<ZRCoreServices::UserFactory> userFactory;
    // The command catalogue
    ZRServiceSlot<std::shared_ptr<ZRPositionSource>> position;
    ZRServiceSlot<std::shared_ptr<ZRRecordFactory>> records;
    ZRServiceSlot<ZRCoreServices::SignedInUserProvider> user;
    // The records
    ZRServiceSlot<ZRCoreServices::ClientProvider> client;
    // The chat
    ZRServiceSlot<std::shared_ptr<ZRMessageSoundInterface>> sound;
    ZRServiceSlot<std::shared_ptr<ZRVideoTransferItemFactory>> transferItems;
    ZRServiceSlot<std::shared_ptr<ZRPictureCodec>> pictureCodec;

    // The registry of the process (never destroyed: services may be read while the program ends).
    static ZRCoreServicesSlots& shared();
};
