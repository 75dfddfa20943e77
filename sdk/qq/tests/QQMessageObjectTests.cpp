/*
 * Checks what messages, their content objects and plugin records keep when they are archived and
 * read back, and how the pasteboard wrappers store them. QQArchive::archivedData writes the bytes
 * and unarchivedObject rebuilds an object from the class name in them; the tests cast it to the
 * class they expect and assert on the pointer before using it. Fields that the archive leaves out,
 * or that a version makes the reader skip, come back empty, so losses are checked as well as
 * survivals. The pasteboard tests rest on the same archive: an array pasteboard stores one
 * QQDataArray whose elements are archives of their own, so one can break alone.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/device/Pasteboard.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/MutableArray.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "sdk/qq/QQApi/QQApiObject.h"
#include "sdk/qq/QQApi/QQPasteboard.h"
#include "sdk/qq/tests/QQMessagingFixture.h"

namespace {

// Makes a new array on each call, so no test can see another's changes; the tests count on its two
// elements.
std::shared_ptr<pf::Array> images() {
    return pf::Array::create({pf::Data::create("img-1"), pf::Data::create("img-2")});
}

// Returns null when the bytes rebuild into something other than a message, so callers assert on
// the result.
std::shared_ptr<QQApiMessage> roundTrip(const std::shared_ptr<QQApiMessage>& message) {
    auto bytes = QQArchive::archivedData(*message);
    // EXPECT is used because ASSERT returns without a value and so compiles only in void
    // functions. The value_or below keeps a failed archive from dereferencing an empty optional.
    EXPECT_TRUE(bytes);
    return std::dynamic_pointer_cast<QQApiMessage>(QQArchive::unarchivedObject(bytes.value_or("")));
}

// A hand-written object record: what another writer of the archive may leave.
class RawCoderRecord : public pf::Coding {
public:
    // The name decides which class the reader builds. By default the record passes for the wrapper
    // that carries a content object inside a message.
    explicit RawCoderRecord(std::function<void(pf::KeyedEncoder&)> write, std::string name = "QQApiObjectCoderImpl")
        : mWrite(std::move(write)), mName(std::move(name)) {}
    // The archive records this chain, own class first and root last, so a reader sees the borrowed
    // name and not RawCoderRecord.
    std::vector<std::string> classChain() const override { return {mName, "NSObject"}; }
    // Writes just the fields the test's function encodes, which makes it possible to leave keys
    // out or pair them with an old version.
    void encodeWithCoder(pf::KeyedEncoder& coder) const override { mWrite(coder); }

private:
    std::function<void(pf::KeyedEncoder&)> mWrite;
    std::string mName;
};

// Null means either that no wrapper was rebuilt or that the wrapper holds no object; a test that
// expects null cannot tell the two apart.
std::shared_ptr<QQApiObject> decodeRaw(const RawCoderRecord& record) {
    auto bytes = QQArchive::archivedData(record);
    auto wrapper = std::dynamic_pointer_cast<QQApiObjectCoderImpl>(QQArchive::unarchivedObject(bytes.value_or("")));
    return wrapper ? wrapper->obj() : nullptr;
}

struct ArchiveCase {
    const char* name;
    // Returning the base pointer lets lambdas that build different content classes share one
    // table.
    std::function<std::shared_ptr<QQApiObject>()> make;
    // Returns void so that ASSERT can be used inside; a failed one ends this check alone and the
    // loop goes on to the next case.
    std::function<void(const std::shared_ptr<QQApiObject>&)> check;
};

TEST(QQMessageObjects, ArchiveRoundTrips) {
    const ArchiveCase cases[] = {
        {"image keeps class and preview, loses the array",
         [] {
             auto image = QQApiImageObject::objectWithData(std::string("jpeg"), std::string("prev"), "T", "D");
             image->setImageDataArray(images());
             // Set to a value other than zero, so that the zero read back proves the flag is not
             // archived.
             image->setCflag(7);
             return image;
         },
         [](const std::shared_ptr<QQApiObject>& object) {
             auto image = std::dynamic_pointer_cast<QQApiImageObject>(object);
             ASSERT_TRUE(image);
             // className() is compared as text; EXPECT_EQ on C strings would compare pointers.
             EXPECT_STREQ(image->className(), "QQApiImageObject");
             EXPECT_EQ(image->title(), "T");
             EXPECT_EQ(image->description(), "D");
             EXPECT_EQ(image->data(), std::optional<std::string>("jpeg"));
             EXPECT_EQ(image->previewImageData(), std::optional<std::string>("prev"));
             EXPECT_EQ(image->imageDataArray(), nullptr);
             EXPECT_EQ(image->cflag(), 0u);
         }},
        {"news keeps type 3 and loses the preview address",
         [] {
             return QQApiNewsObject::objectWithURLPreviewImageURL("https://e.x/n", "News", "Body", "https://e.x/p.jpg");
         },
         [](const std::shared_ptr<QQApiObject>& object) {
             auto news = std::dynamic_pointer_cast<QQApiNewsObject>(object);
             ASSERT_TRUE(news);
             // The factory set the 3; nothing in this test sets it, so its return shows that the
             // content type is archived.
             EXPECT_EQ(news->targetContentType(), 3);
             EXPECT_EQ(news->url(), "https://e.x/n");
             EXPECT_EQ(news->previewImageURL(), "");
         }},
        {"pay comes back a plain object",
         [] {
             auto pay = QQApiPayObject::objectWithOrderNo("42");
             // Title and description are filled in because they can still be read from the plain
             // object that comes back.
             pay->setTitle("Pay");
             pay->setDescription("Order");
             return pay;
         },
         [](const std::shared_ptr<QQApiObject>& object) {
             ASSERT_TRUE(object);
             EXPECT_STREQ(object->className(), "QQApiObject");
             EXPECT_EQ(object->title(), "Pay");
             EXPECT_EQ(object->description(), "Order");
         }},
        {"text", [] { return QQApiTextObject::objectWithText("hello \"quoted\""); },
         [](const std::shared_ptr<QQApiObject>& object) {
             auto text = std::dynamic_pointer_cast<QQApiTextObject>(object);
             ASSERT_TRUE(text);
             EXPECT_EQ(text->text(), "hello \"quoted\"");
         }},
        {"result keeps error and description, loses the extension",
         [] {
             auto result = std::make_shared<QQApiResultObject>();
             result->setError("-4");
             result->setErrorDescription("gave up");
             // Filled in so that its absence after reading is a loss and not just a field that was
             // never set.
             result->setExtendInfo("more");
             return result;
         },
         [](const std::shared_ptr<QQApiObject>& object) {
             auto result = std::dynamic_pointer_cast<QQApiResultObject>(object);
             ASSERT_TRUE(result);
             EXPECT_EQ(result->error(), std::optional<std::string>("-4"));
             EXPECT_EQ(result->errorDescription(), std::optional<std::string>("gave up"));
             EXPECT_EQ(result->extendInfo(), std::nullopt);
         }},
        {"audio keeps type 1 and loses the flash address",
         [] {
             auto audio = QQApiAudioObject::objectWithURLPreviewImageData("https://e.x/a", "A", "", std::nullopt);
             audio->setFlashURL("https://e.x/f");
             return audio;
         },
         [](const std::shared_ptr<QQApiObject>& object) {
             auto audio = std::dynamic_pointer_cast<QQApiAudioObject>(object);
             ASSERT_TRUE(audio);
             EXPECT_EQ(audio->targetContentType(), 1);
             EXPECT_EQ(audio->flashURL(), "");
             // The preview was unset from the start, so this checks that absence is kept, unlike
             // the flash address above, which had a value and lost it.
             EXPECT_EQ(audio->previewImageData(), std::nullopt);
         }},
    };
    for (const ArchiveCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The content travels inside a message, as it does on a pasteboard, so the wrapper and the
        // choice of class are exercised too.
        auto message = roundTrip(QQApiMessage::messageWithObject(entry.make()));
        ASSERT_TRUE(message);
        // 5 is the type messageWithObject gives when no second argument is passed.
        EXPECT_EQ(message->type(), 5u);
        entry.check(message->object());
    }
}

TEST(QQMessageObjects, VersionZeroAndUnknownNamesGiveEmptyObjects) {
    // An object archive of version 0: the named class, every field empty.
    auto empty = decodeRaw(RawCoderRecord([](pf::KeyedEncoder& coder) {
        coder.encodeObject(pf::String::create("QQApiNewsObject"), "objectType");
        // With version 0 the reader takes the class name and skips the rest. The title and the
        // type 3 are written all the same, so finding "" and 0 afterwards proves the skip.
        coder.encodeInt32(0, "ApiVersion");
        coder.encodeObject(pf::String::create("ignored"), "title");
        coder.encodeInt32(3, "targetContentType");
    }));
    auto news = std::dynamic_pointer_cast<QQApiNewsObject>(empty);
    ASSERT_TRUE(news);
    EXPECT_EQ(news->title(), "");
    EXPECT_EQ(news->targetContentType(), 0);

    // No "objectType": an empty text object; a name not in the table: no object.
    EXPECT_TRUE(std::dynamic_pointer_cast<QQApiTextObject>(
        decodeRaw(RawCoderRecord([](pf::KeyedEncoder& coder) { coder.encodeInt32(1, "ApiVersion"); }))));
    // The name differs from QQApiTextObject in letter case alone, so the lookup is case-sensitive,
    // and an unknown name does not fall back to a text object as a missing one does.
    EXPECT_EQ(decodeRaw(RawCoderRecord([](pf::KeyedEncoder& coder) {
                  coder.encodeObject(pf::String::create("qqapitextobject"), "objectType");
              })),
              nullptr);

    // A message archive of version 0: type 0, no object.
    RawCoderRecord oldMessage(
        [](pf::KeyedEncoder& coder) {
            coder.encodeInt32(0, "ApiVersion");
            // Type 5 is in the archive, yet 0 is read back, because version 0 hides it.
            coder.encodeInt32(5, "type");
        },
        "QQApiMessage");
    // decodeRaw cannot be used here: it casts to the content wrapper, and this record is a
    // message.
    auto message = std::dynamic_pointer_cast<QQApiMessage>(
        QQArchive::unarchivedObject(QQArchive::archivedData(oldMessage).value_or("")));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->type(), 0u);
    EXPECT_EQ(message->object(), nullptr);
}

TEST(QQMessageObjects, FactoriesAndCommonContentDictionary) {
    // A message may be made without content; its type does not depend on having any.
    EXPECT_EQ(QQApiMessage::messageWithObject(nullptr)->type(), 5u);
    auto extend =
        QQApiExtendObject::objectWithDataImageDataArray(std::string("d"), std::string("preview"), "t", "", images());
    // A preview was passed in, but an extend object does not keep it.
    EXPECT_EQ(extend->previewImageData(), std::nullopt);
    EXPECT_EQ(extend->imageDataArray()->count(), 2u);
    // Each factory sets its own content type: 2 for video here, and 0 for a plain address below.
    EXPECT_EQ(QQApiVideoObject::objectWithURLImageUrlArray("u", "", "", "p", nullptr)->targetContentType(), 2);
    EXPECT_EQ(QQApiURLObject::objectWithURL("u")->targetContentType(), 0);

    auto onlyPictures =
        QQApiCommonContentObject::objectWithDictionary(pf::Dictionary::create({{"pictureArray", images()}}));
    ASSERT_TRUE(onlyPictures);
    // A missing text key gives a null array, not an empty one, so callers must check before
    // counting.
    EXPECT_EQ(onlyPictures->textArray(), nullptr);
    EXPECT_EQ(onlyPictures->layoutType(), 0u);
    // A layout number alone is not content, so no object is made, whereas the pictures alone were
    // enough above.
    EXPECT_EQ(QQApiCommonContentObject::objectWithDictionary(
                  pf::Dictionary::create({{"layoutType", pf::Number::numberWithInt(2)}})),
              nullptr);
    // The parameter accepts objects of other classes; one that is not a dictionary gives null.
    EXPECT_EQ(QQApiCommonContentObject::objectWithDictionary(pf::String::create("not a dictionary")), nullptr);

    auto content = QQApiCommonContentObject::objectWithLayoutType(4, pf::Array::create({pf::String::create("a")}),
                                                                  images(), std::string("p"));
    // Goes through the dictionary form and not the archive, so layout, preview and pictures have
    // to survive under the keys that objectWithDictionary reads.
    auto back = QQApiCommonContentObject::objectWithDictionary(content->toDictionary());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->layoutType(), 4u);
    EXPECT_EQ(back->previewImageData(), std::optional<std::string>("p"));
    EXPECT_EQ(back->pictureDataArray()->count(), 2u);
}

TEST(QQMessageObjects, AdItemsReadOnlyVersionOne) {
    // Done before the first read, which has to find QQApiAdItem by its archived name.
    QQApiRegisterArchivableClasses();
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        QQApiAdItem item;
        item.setTitle("Ad");
        item.setDescription("Desc");
        item.setImageData(std::string("png"));
        item.setTarget("https://e.x/ad");
        // Both rounds fill in the same fields, so any difference after reading comes from the
        // version alone.
        item.setVersionForArchive(version);
        auto back = std::dynamic_pointer_cast<QQApiAdItem>(
            QQArchive::unarchivedObject(QQArchive::archivedData(item).value_or("")));
        // Version 2 still gives an item, but an empty one: the reader accepts exactly version 1,
        // not 1 and later.
        ASSERT_TRUE(back);
        EXPECT_EQ(back->title(), version == 1 ? "Ad" : "");
        EXPECT_EQ(back->target(), version == 1 ? "https://e.x/ad" : "");
        EXPECT_EQ(back->imageData().has_value(), version == 1);
    }
}

// Adds nothing to its base; it gives the pasteboard tests a suite name of their own.
class QQPasteboardTest : public QQMessagingFixture {};

std::shared_ptr<QQPluginMetadata> plugin(const std::string& bundle) {
    auto metadata = std::make_shared<QQPluginMetadata>();
    metadata->setBundleIdentifier(bundle);
    // Derived from the bundle, so plugin("a") has the scheme "scheme-a" and no two test plugins
    // share one.
    metadata->setScheme("scheme-" + bundle);
    return metadata;
}

// An absent array and an empty one both give an empty list; tests that care about the difference
// ask objectArray() itself.
std::vector<std::string> bundlesOn(QQArrayPasteboard& board) {
    std::vector<std::string> names;
    // value_or returns a vector by value, so the loop's list outlives the temporary optional it
    // came from.
    for (const auto& entry : board.objectArray().value_or(std::vector<std::shared_ptr<pf::Coding>>{})) {
        auto metadata = std::dynamic_pointer_cast<QQPluginMetadata>(entry);
        names.push_back(metadata ? metadata->bundleIdentifier() : "<none>");
    }
    return names;
}

TEST_F(QQPasteboardTest, WrapperKindsAreExclusiveAndArraysKeepOrder) {
    auto& manager = QQPasteboardMgr::instance();
    EXPECT_EQ(manager.getObjectPasteboardByName(""), nullptr);
    auto object = manager.getObjectPasteboardByName("test.kinds.object");
    ASSERT_TRUE(object);
    // The manager hands out the same wrapper for a repeated name, not a second one over the same
    // pasteboard.
    EXPECT_EQ(manager.getObjectPasteboardByName("test.kinds.object"), object);
    // A name first taken by an object wrapper is refused for arrays, and the other way round
    // below, so one pasteboard is never read in both formats.
    EXPECT_EQ(manager.getArrayPasteboardByName("test.kinds.object"), nullptr);
    auto array = manager.getArrayPasteboardByName("test.kinds.array");
    ASSERT_TRUE(array);
    EXPECT_EQ(manager.getObjectPasteboardByName("test.kinds.array"), nullptr);

    // An unset result means that nothing is stored yet; removal then reports false.
    EXPECT_EQ(array->objectArray(), std::nullopt);
    EXPECT_FALSE(array->removeObjectAtIndex(0));
    array->addObject(plugin("a"));
    array->addObject(plugin("b"));
    // Adding null is ignored and leaves no gap, as the list of two shows.
    array->addObject(nullptr);
    EXPECT_EQ(bundlesOn(*array), (std::vector<std::string>{"a", "b"}));
    // With two elements the valid indexes are 0 and 1; these are the nearest ones outside on
    // either side.
    for (int index : {-1, 2})
        EXPECT_FALSE(array->removeObjectAtIndex(index)) << index;
    // Index 2 is one past the end, and replacing there does not append.
    array->replaceObjectAtIndex(2, plugin("x"));
    array->replaceObjectAtIndex(1, plugin("c"));
    EXPECT_EQ(bundlesOn(*array), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(array->removeObjectAtIndex(0));
    // The same index works twice because "c" moves down to 0 once "a" is gone.
    EXPECT_TRUE(array->removeObjectAtIndex(0));
    array->replaceObjectAtIndex(0, plugin("y")); // an empty array changes nothing
    EXPECT_EQ(bundlesOn(*array), std::vector<std::string>{});

    // clear empties the named pasteboard and the general pasteboard's entry of the same type.
    object->setObject(QQApiMessage::messageWithObject(QQApiTextObject::objectWithText("t")));
    // A message of another type and without content goes to the general pasteboard, so both places
    // are filled before clear is called.
    object->setObjectByGeneralPastboard(QQApiMessage::messageWithObject(nullptr, 6));
    ASSERT_TRUE(object->object());
    ASSERT_TRUE(object->objectFromGeneralPastboard());
    object->clear();
    EXPECT_EQ(object->object(), nullptr);
    EXPECT_EQ(object->objectFromGeneralPastboard(), nullptr);
    array->addObject(plugin("z"));
    array->clear();
    // clear takes away the stored entry itself, so the result is unset and not an empty list.
    EXPECT_EQ(array->objectArray(), std::nullopt);
}

TEST_F(QQPasteboardTest, OneBrokenElementLeavesTheOthersReadable) {
    auto board = QQPasteboardMgr::instance().getArrayPasteboardByName("test.broken");
    board->addObject(plugin("first"));
    board->addObject(plugin("second"));
    // Another writer damages the first element's archive.
    auto stored = pf::Pasteboard::pasteboardWithName("test.broken", false)->dataForPasteboardType("test.broken");
    // Opens the outer array alone; its elements stay archived bytes, which lets the test replace
    // one without touching the other.
    auto array = std::dynamic_pointer_cast<QQDataArray>(QQArchive::unarchivedObject(stored->toString()));
    ASSERT_TRUE(array);
    // The hex escape ends after 01 because "g" is not a hex digit.
    array->elements()->replaceObjectAtIndex(0, pf::Data::create("\x01garbage"));
    pf::Pasteboard::pasteboardWithName("test.broken", false)
        ->setDataForPasteboardType(pf::Data::create(*QQArchive::archivedData(*array)), "test.broken");
    // The damaged element does not shift the others: "second" is still at index 1, so an index
    // taken from this list remains right for removal or replacement.
    EXPECT_EQ(bundlesOn(*board), (std::vector<std::string>{"<none>", "second"}));

    // Bytes that are no archive: no array, and adding starts a new one.
    pf::Pasteboard::pasteboardWithName("test.broken", false)
        ->setDataForPasteboardType(pf::Data::create("not an archive"), "test.broken");
    EXPECT_EQ(board->objectArray(), std::nullopt);
    // Unreadable bytes are treated like an absent array, so there is nothing to remove.
    EXPECT_FALSE(board->removeObjectAtIndex(0));
    board->addObject(plugin("fresh"));
    EXPECT_EQ(bundlesOn(*board), std::vector<std::string>{"fresh"});
}

TEST_F(QQPasteboardTest, PluginMetadataArchiveAndDescription) {
    auto metadata = plugin("com.example");
    metadata->setDisplayName("Kemmo");
    metadata->setVersion("7");
    metadata->setIconFiles({{"icon.png", "12345"}, {"Icon@2x.png", "1234567"}});
    auto back = std::dynamic_pointer_cast<QQPluginMetadata>(
        QQArchive::unarchivedObject(QQArchive::archivedData(*metadata).value_or("")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->description(), "ApiVersion: 1\nscheme: scheme-com.example\ndisplayName: Kemmo\n"
                                   "bundleIdentifier: com.example\nversion: 7\niconFiles:\n{\n"
                                   "iconname: icon.png\niconsize: 5\niconname: Icon@2x.png\niconsize: 7\n}");
    // The same record is archived again with its fields still filled in, so their absence below
    // comes from the version.
    metadata->setApiVersion(0);
    back = std::dynamic_pointer_cast<QQPluginMetadata>(
        QQArchive::unarchivedObject(QQArchive::archivedData(*metadata).value_or("")));
    ASSERT_TRUE(back);
    // The version itself is read back even when it makes the reader skip the other fields.
    EXPECT_EQ(back->ApiVersion(), 0);
    EXPECT_EQ(back->bundleIdentifier(), "");
    EXPECT_TRUE(back->iconFiles().empty());
}

} // namespace
