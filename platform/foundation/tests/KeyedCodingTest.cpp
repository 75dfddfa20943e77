/*
 * Encodes a sample class through keyed encoding and decodes it again, first intact and then with
 * wrong classes, cut bytes, wrong value kinds and excessive nesting. An archive records the class
 * names of each object. The decoder checks them against the allowed names, finds the class in the
 * registry, or asks a hook when it is missing, and has initWithCoder build the object. The fixture
 * therefore has to register TestNode before anything is decoded and remove it afterwards.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"

namespace {

// A node of every kind of value, holding another node and an archive of a third one.
class Node : public pf::Coding {
public:
    long long count = 0;
    float ratio = 0;
    double weight = 0;
    bool flag = false;
    std::string bytes;
    pf::Id object;
    std::shared_ptr<Node> child;
    std::shared_ptr<Node> archived;

    // The first name is the one looked up in the registry when decoding. The names after it are
    // base classes, and a match with any name in the list satisfies the allowed classes.
    std::vector<std::string> classChain() const override { return {"TestNode", "NSObject"}; }
    void encodeWithCoder(pf::KeyedEncoder& coder) const override {
        coder.encodeInt(count, "count");
        coder.encodeFloat(ratio, "ratio");
        coder.encodeDouble(weight, "weight");
        coder.encodeBool(flag, "flag");
        coder.encodeBytes(bytes, "bytes");
        coder.encodeObject(object, "object");
        // A null child may be passed and reads back as null.
        coder.encodeCodingObject(child, "child");
        // Unlike child, which is written as part of this archive, archived becomes a complete
        // archive of its own, stored as bytes. The check is needed because the pointer is
        // dereferenced; when the key is left out, decoding gives null without an error.
        if (archived) coder.encodeBytes(pf::KeyedEncoder::archivedData(*archived)->view(), "archived");
    }
    static std::shared_ptr<Node> initWithCoder(pf::KeyedDecoder& coder) {
        auto node = std::make_shared<Node>();
        node->count = coder.decodeInt("count");
        node->ratio = coder.decodeFloat("ratio");
        node->weight = coder.decodeDouble("weight");
        node->flag = coder.decodeBool("flag");
        node->bytes = coder.decodeBytes("bytes");
        node->object = coder.decodeObject("object");
        // The decoder returns the general coding type, so the cast gives null if the object is of
        // another class.
        node->child = std::dynamic_pointer_cast<Node>(coder.decodeCodingObject("child"));
        node->archived = std::dynamic_pointer_cast<Node>(coder.decodeArchivedObject("archived"));
        // Decoding errors are kept in the coder, so one check after all the reads is enough, and a
        // partly filled node is never returned.
        return coder.error() ? nullptr : node;
    }
};

class KeyedCodingTest : public ::testing::Test {
protected:
    // The registered name has to equal the first entry of classChain, or the decoder cannot find
    // the class.
    void SetUp() override { pf::ClassRegistry::registerClass("TestNode", std::make_shared<pf::CodingClassOf<Node>>()); }
    void TearDown() override { pf::ClassRegistry::removeClass("TestNode"); }
};

// Copies the bytes into a string of its own, so they do not depend on the archive object and can
// be cut with substr.
std::string archive(const Node& node) {
    return std::string(pf::KeyedEncoder::archivedData(node)->view());
}

TEST_F(KeyedCodingTest, ValuesOfEveryKindReadBackEqual) {
    Node node;
    // Too large for 32 bits, so a narrowed integer would show.
    node.count = -5000000000LL;
    node.ratio = 0.25f;
    // 2.9 has no exact binary form, so the exact comparison below holds only if the double is
    // stored without rounding.
    node.weight = 2.9;
    node.flag = true;
    // The explicit length keeps the zero byte and the b after it; the literal alone would end at
    // the a.
    node.bytes = std::string("a\0b", 3);
    node.object = pf::Dictionary::create({{"$ret", pf::Number::numberWithInt(3)}, {"msg", pf::String::create("x")}});
    node.child = std::make_shared<Node>();
    node.child->count = 7;
    node.archived = std::make_shared<Node>();
    node.archived->bytes = "inner";

    std::shared_ptr<pf::Error> error;
    auto read =
        std::dynamic_pointer_cast<Node>(pf::KeyedDecoder::unarchivedObject({"TestNode"}, archive(node), &error));
    ASSERT_TRUE(read) << (error ? error->description() : "");
    EXPECT_EQ(read->count, node.count);
    EXPECT_EQ(read->ratio, 0.25f);
    EXPECT_EQ(read->weight, 2.9);
    EXPECT_TRUE(read->flag);
    EXPECT_EQ(read->bytes, node.bytes);
    EXPECT_TRUE(read->object->isEqual(*node.object));
    ASSERT_TRUE(read->child);
    EXPECT_EQ(read->child->count, 7);
    EXPECT_FALSE(read->child->child);
    ASSERT_TRUE(read->archived);
    EXPECT_EQ(read->archived->bytes, "inner");
}

TEST_F(KeyedCodingTest, ClassesAreAllowedByAnyNameOfTheirChain) {
    Node node;
    // The archive holds a TestNode, yet allowing only its base name is enough.
    EXPECT_TRUE(pf::KeyedDecoder::unarchivedObject({"NSObject"}, archive(node)));
    std::shared_ptr<pf::Error> error;
    // The archive is intact; it is refused, as corrupt, because no name in its chain is allowed.
    EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({"APIResponse"}, archive(node), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), pf::KeyedDecoder::kReadCorruptError);
}

TEST_F(KeyedCodingTest, AMissingClassGoesToTheHook) {
    Node node;
    // The archive must be made before the class is removed, so that only decoding meets the
    // missing name.
    std::string bytes = archive(node);
    pf::ClassRegistry::removeClass("TestNode");
    EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({"TestNode"}, bytes));
    pf::ClassRegistry::registerClass("OtherNode", std::make_shared<pf::CodingClassOf<Node>>());
    std::vector<std::string> heardChain;
    // The hook receives the missing name with its recorded chain and answers with the registered
    // name to use instead. TestNode is still what the allowed list is checked against, as
    // OtherNode is not in it.
    auto read = pf::KeyedDecoder::unarchivedObject({"TestNode"}, bytes, nullptr,
                                                   [&](const std::string& name, const std::vector<std::string>& chain) {
                                                       heardChain = chain;
                                                       return name == "TestNode" ? "OtherNode" : "";
                                                   });
    // TearDown removes only TestNode, so the substitute has to be removed here.
    pf::ClassRegistry::removeClass("OtherNode");
    EXPECT_TRUE(read);
    EXPECT_EQ(heardChain, (std::vector<std::string>{"TestNode", "NSObject"}));
}

TEST_F(KeyedCodingTest, DamagedArchivesAreErrors) {
    Node node;
    node.child = std::make_shared<Node>();
    std::string bytes = archive(node);
    // The cuts run from no bytes at all to a single missing byte at the end, and each must give
    // both no object and an error.
    for (size_t length : {size_t(0), size_t(8), bytes.size() / 2, bytes.size() - 1}) {
        std::shared_ptr<pf::Error> error;
        EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({"TestNode"}, bytes.substr(0, length), &error)) << length;
        ASSERT_TRUE(error) << length;
        EXPECT_EQ(error->domain(), pf::kCocoaErrorDomain);
    }
}

TEST_F(KeyedCodingTest, AValueOfAnotherKindIsAnError) {
    // Liar inherits classChain, so its archive claims to be a TestNode and is decoded by Node.
    // There decodeInt finds bytes under count and records the error that makes initWithCoder
    // return null.
    class Liar : public Node {
        void encodeWithCoder(pf::KeyedEncoder& coder) const override { coder.encodeBytes("seven", "count"); }
    } liar;
    std::shared_ptr<pf::Error> error;
    EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({"TestNode"}, archive(liar), &error));
    ASSERT_TRUE(error);
}

TEST_F(KeyedCodingTest, DeepNestingIsAnError) {
    // 10,000 nested records, written as an XML property list by hand.
    std::string record;
    // One level opens three dictionaries: the record, its $$values, and the wrapper of child,
    // whose coded key awaits the next record. The closing text ends the same three, so equal
    // numbers of both keep the XML well formed.
    const std::string open = "<dict><key>$$class</key><string>TestNode</string><key>$$classes</key><array><string>"
                             "TestNode</string></array><key>$$values</key><dict><key>child</key><dict><key>coded"
                             "</key>";
    const std::string close = "</dict></dict></dict>";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>$archiver</key>"
                       "<string>KMKeyedArchiver</string><key>$version</key><integer>1</integer><key>$top</key>";
    for (int i = 0; i < 10000; ++i)
        text += open;
    // The innermost record has no values and ends the chain.
    text += "<dict><key>$$class</key><string>TestNode</string><key>$$classes</key><array><string>TestNode</string>"
            "</array><key>$$values</key><dict/></dict>";
    for (int i = 0; i < 10000; ++i)
        text += close;
    text += "</dict></plist>";
    std::shared_ptr<pf::Error> error;
    EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({"TestNode"}, text, &error));
    EXPECT_TRUE(error);

    // Nested archives count towards the same limit.
    auto node = std::make_shared<Node>();
    // Each pass wraps the previous node as the archived bytes of a new one. A decoder that counted
    // depth afresh for each inner archive would see only shallow ones, so the depth has to be
    // carried into them.
    for (int i = 0; i < pf::KeyedDecoder::kMaxDepth + 1; ++i) {
        auto outer = std::make_shared<Node>();
        outer->archived = node;
        node = outer;
    }
    EXPECT_FALSE(pf::KeyedDecoder::unarchivedObject({"TestNode"}, archive(*node), &error));
    EXPECT_TRUE(error);
}

} // namespace
