// The quick paths of the codec against the general ones they stand in for: the double formatter against
// printf's "%.17g", the fast reader against the token reader (which reads documents with comments allowed), and
// values kept compactly until read against objects made at once.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "codecs/json/JCArray.h"
#include "codecs/json/JCDictionary.h"
#include "codecs/json/JCNumberFormat.h"
#include "codecs/json/JCSerializer.h"
#include "codecs/json/JSONCodec.h"
#include "codecs/tests/JsonTestSupport.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Null.h"

using jsontest::parse;

namespace {

// Seventeen significant digits are enough to tell any two doubles apart, so equal text means the
// same value. The longest form, such as -2.2250738585072014e-308, takes 24 characters and fits the
// buffer easily.
std::string printed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string formatted(double value) {
    char text[64];
    // The formatter's return value is taken as the length, so the text does not have to end in a
    // NUL.
    return std::string(text, jc::jk_formatDouble17(value, text));
}

TEST(JsonDoubleFormat, MatchesPrintfOnEdgesAndRandomValues) {
    // "%.17g" switches to exponent form below 1e-4 and from 1e17 on, and the values sit on both
    // sides: 99999999999999984 is the largest double below 1e17 and prints in full, while 1e17
    // prints as 1e+17. Other entries cover both zeros, the largest and smallest doubles, and
    // fractions with no exact binary form.
    const double edges[] = {0.1,
                            1.0,
                            -1.0,
                            0.5,
                            1e-4,
                            9.9999999999999995e-5,
                            1.0000000000000001e-4,
                            0.00012345678901234567,
                            9999999999999998.0,
                            9999999999999999.0,
                            1e16,
                            99999999999999984.0,
                            1e17,
                            123456789012345678.0,
                            0.0,
                            -0.0,
                            DBL_MIN,
                            DBL_MAX,
                            DBL_TRUE_MIN,
                            121.123456,
                            31.000001,
                            4503599627370497.5,
                            2.5,
                            0.3,
                            1.0 / 3.0,
                            2.0 / 3.0};
    for (double value : edges) {
        EXPECT_EQ(formatted(value), printed(value)) << printed(value);
        // The negated pass checks the sign on each value, including "-0" for zero.
        EXPECT_EQ(formatted(-value), printed(-value)) << printed(-value);
    }

    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; i++) {
        // Random bit patterns cover every exponent; scaled integers and decimals cover the values feeds carry.
        double value;
        const uint64_t bits = random();
        switch (i % 3) {
        case 0:
            // memcpy turns the bits into a double without breaking the aliasing rules. Infinities
            // and NaN are skipped because JSON has no way to write them, so slightly fewer than
            // 200000 values are compared.
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value)) continue;
            break;
        case 1:
            // Divides an integer below 10^11 by a power of ten from 10^0 to 10^11; for example
            // 12345678901 with exponent 3 gives 12345678.901.
            value = static_cast<double>(bits % 100000000000ull) / std::pow(10.0, static_cast<int>(bits >> 58) % 12);
            break;
        default:
            // bits >> 11 is a 53-bit integer, which a double holds exactly, and ldexp only moves
            // the exponent, by -120 to -31. The result uses the full mantissa and stays below
            // 2^22.
            value = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 90) - 120);
            break;
        }
        // ASSERT stops at the first mismatch, which keeps one formatting error from producing
        // thousands of messages.
        ASSERT_EQ(formatted(value), printed(value)) << i;
    }
}

// The document read with the fast reader (no options) and with the token reader (comments allowed, which the
// fast reader leaves alone) must give equal objects, or the same error.
void expectSameReading(const std::string& text) {
    auto fast = parse(text);
    auto general = parse(text, JCParseOptionAllowComments);
    // ASSERT returns from this helper only, so the callers carry on with their next document.
    ASSERT_EQ(fast.result == nullptr, general.result == nullptr) << text;
    if (fast.result) {
        EXPECT_TRUE(pf::isEqual(fast.result, general.result)) << text;
        // Numbers keep their kind: compare the printed forms too.
        EXPECT_EQ(pf::description(fast.result), pf::description(general.result)) << text;
    } else {
        // Failures must agree in message, index and line, so a change to error positions in one
        // reader has to be made in the other as well.
        EXPECT_EQ(fast.message(), general.message()) << text;
        EXPECT_EQ(fast.atIndex(), general.atIndex()) << text;
        EXPECT_EQ(fast.line(), general.line()) << text;
    }
}

TEST(JsonFastReader, AgreesWithTheTokenReader) {
    // Parsing stops at the first error, so most broken forms have a document of their own. Among
    // the numbers, 1e22 is the last power of ten a double holds exactly and 1e23 the first it does
    // not. The later documents put line breaks before an error to check line counting, and the
    // last one repeats, reorders and lengthens keys from one object to the next.
    const char* const documents[] = {
        "[1,-1,0,-0,0.5,-0.5,1e3,1E-3,2.5e+2,12345678901234567890,18446744073709551615,18446744073709551616]",
        "[-9223372036854775808,-9223372036854775809,9223372036854775807,9223372036854775808]",
        "[0.1,0.30000000000000004,1e22,1e23,1e-22,1e-23,123456789012345678e-5,9007199254740993,4.9e-324,1e400]",
        "[1.7976931348623157e308,2.2250738585072014e-308,0.000001,100000000000000000000000.5]",
        "[01]",
        "[1.]",
        "[1e]",
        "[-]",
        "[1.5e+]",
        "{\"a\":1,\"b\":[true,false,null],\"c\":{\"d\":\"e\"},\"\":\"\"}",
        "{\"a\":1,\"a\":2,\"b\":3,\"a\":4}",
        ("[\"plain\",\"esc\\n\\t\\\"\\\\\\/\",\"\\u00e9\\u4e2d\\ud83d\\ude00\",\"caf\xC3\xA9 \xE4\xB8\xAD "
         "\xF0\x9F\x98\x80\"]"),
        "[\"\xED\xA0\x80\"]",
        "[\"\xEF\xBF\xBE\"]",
        "[\"\xC0\x80\"]",
        "[\"tab\there\"]",
        "[\"\\ud83d\"]",
        " \r\n\t[ 1 , { \"a\" : [ ] , \"b\" : { } } ]\n ",
        "[1,]",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "[truex]",
        "[true",
        "[1] x",
        "[\n]y",
        "{\"a\":\n[1,\r\n2]}\n\n  z",
        "{\"x\":[{\"k\":1,\"l\":2},{\"k\":3,\"l\":4},{\"l\":5,\"k\":6},{\"k\\u0000\":7},{\"kk\":8,\"l\":9}]}",
    };
    for (const char* text : documents)
        expectSameReading(text);

    // Random documents of lists of objects with repeated and reordered keys, escapes and all kinds of numbers.
    std::mt19937 random(11);
    const char* const keys[] = {"id", "name", "\\u006eame", "pic", "lat", "x", "", "a\\\"b", "\xE4\xB8\xAD"};
    const char* const values[] = {"0",
                                  "-1",
                                  "17",
                                  "3.25",
                                  "-0.0",
                                  "1e-7",
                                  "123456789.123456789",
                                  "\"\"",
                                  "\"v\"",
                                  "\"\\ud83d\\ude00\"",
                                  "true",
                                  "null",
                                  "[]",
                                  "{}",
                                  "[1,[2,[3]]]",
                                  "\"a/b\""};
    // Choices are made by remainder rather than by a distribution, so the seed gives the same
    // documents with any standard library. Zero objects or zero fields are possible, which covers
    // "[]" and "{}".
    for (int d = 0; d < 300; d++) {
        std::string text = "[";
        const int objects = static_cast<int>(random() % 6);
        for (int o = 0; o < objects; o++) {
            if (o) text += ",";
            text += "{";
            const int fields = static_cast<int>(random() % 6);
            for (int f = 0; f < fields; f++) {
                // About one separator in eight has spaces around it, so the reader meets both the
                // tight and the loose form.
                if (f) text += random() % 8 ? "," : " , ";
                text += "\"";
                text += keys[random() % (sizeof keys / sizeof *keys)];
                text += "\":";
                text += values[random() % (sizeof values / sizeof *values)];
            }
            text += "}";
        }
        text += "]";
        expectSameReading(text);
    }
}

TEST(JsonFastReader, DecimalsConvertExactly) {
    // Numbers the fast reader converts itself must equal the standard conversion of their text.
    std::mt19937_64 random(5);
    std::string text = "[";
    std::vector<std::string> tokens;
    for (int i = 0; i < 20000; i++) {
        char token[64];
        const uint64_t r = random();
        switch (i % 4) {
        case 0:
            // The exponent runs from -15 to 14, so tokens look like 4711.250000e-3 and the decimal
            // point moves both ways.
            std::snprintf(token, sizeof token, "%llu.%llue%d", static_cast<unsigned long long>(r % 100000),
                          static_cast<unsigned long long>((r >> 20) % 1000000), static_cast<int>(r >> 58) % 30 - 15);
            break;
        case 1:
            // Prints 0 to 11 decimals of a number divided by 7, which seldom ends early. With 0
            // decimals the token is a plain integer, so integers are checked through doubleValue
            // as well.
            std::snprintf(token, sizeof token, "-%.*f", static_cast<int>(r % 12),
                          static_cast<double>(r % 10000000) / 7.0);
            break;
        case 2:
            // The integer is at most 2^53 and the power of ten at most 10^22, and doubles hold
            // both exactly. One division then gives the correctly rounded result, and the largest
            // operands lie right on that limit.
            std::snprintf(token, sizeof token, "%llue-%d", static_cast<unsigned long long>(r % 9007199254740993ull),
                          static_cast<int>(r >> 59) % 23);
            break;
        default:
            // Up to 17 digits, often too many for the integer part alone to be exact, yet strtod
            // still recovers the double that was printed.
            std::snprintf(token, sizeof token, "%.17g", static_cast<double>(r >> 11) / 1e9);
            break;
        }
        tokens.push_back(token);
        text += (i ? "," : "") + tokens.back();
    }
    text += "]";
    // The tokens form one document, so the reader also has to find the end of each number at a
    // comma.
    auto parsed = parse(text);
    auto array = pf::as<pf::Array>(parsed.result);
    ASSERT_NE(array, nullptr) << parsed.message();
    for (std::size_t i = 0; i < tokens.size(); i++) {
        const double expected = std::strtod(tokens[i].c_str(), nullptr);
        const double actual = pf::doubleValue(array->objectAtIndex(i));
        // Compares the bits because == would treat 0.0 and -0.0 as equal.
        ASSERT_EQ(std::memcmp(&expected, &actual, sizeof actual), 0) << tokens[i];
    }
}

TEST(JsonLazyValues, EqualTokensShareOneObjectAcrossContainers) {
    const std::string text = "[{\"name\":\"Kim\",\"n\":5},{\"name\":\"Kim\",\"n\":5},[\"Kim\",5]]";
    auto parsed = parse(text);
    auto array = pf::as<pf::Array>(parsed.result);
    ASSERT_NE(array, nullptr);
    auto first = pf::as<pf::Dictionary>(array->objectAtIndex(0));
    auto second = pf::as<pf::Dictionary>(array->objectAtIndex(1));
    auto third = pf::as<pf::Array>(array->objectAtIndex(2));
    // Comparing two pf::Id values compares pointers, so these checks ask for the same object, not
    // merely an equal one. The next two ask the same between an object and an array.
    EXPECT_EQ(first->objectForKey("name"), second->objectForKey("name"));
    EXPECT_EQ(first->objectForKey("name"), third->objectAtIndex(0));
    EXPECT_EQ(first->objectForKey("n"), third->objectAtIndex(1));
    // The keys of both objects are one object too.
    auto keysOf = [](const std::shared_ptr<pf::Dictionary>& d) {
        // getObjectsAndKeys fills buffers supplied by the caller, objects first and keys second,
        // so both vectors get their full size beforehand.
        std::vector<pf::Id> keys(d->count()), objects(d->count());
        d->getObjectsAndKeys(objects.data(), keys.data());
        return keys;
    };
    auto a = keysOf(first), b = keysOf(second);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); i++)
        EXPECT_EQ(a[i], b[i]);
    // Reading an element twice gives the same object.
    EXPECT_EQ(third->objectAtIndex(0), third->objectAtIndex(0));
}

TEST(JsonLazyValues, CopyingAnUnreadImmutableContainerReadsNothing) {
    auto array = pf::as<JCArrayT<JCUnprefixedCopy>>(parse("[\"a\",1]").result);
    auto dictionary = pf::as<JCDictionaryT<JCUnprefixedCopy>>(parse("{\"a\":1}").result);
    ASSERT_NE(array, nullptr);
    ASSERT_NE(dictionary, nullptr);
    // An immutable container returns itself from copy().
    EXPECT_EQ(array->copy(), array);
    EXPECT_EQ(dictionary->copy(), dictionary);
    // A non-null pending means the values are still in compact form, so copying must not have
    // turned them into objects.
    EXPECT_NE(array->pending.load(), nullptr);
    EXPECT_NE(dictionary->pending.load(), nullptr);
    // Reading makes the objects and lets the references go.
    EXPECT_EQ(pf::intValue(array->objectAtIndex(1)), 1);
    // Reading one element was enough to clear pending for the whole array.
    EXPECT_EQ(array->pending.load(), nullptr);
}

TEST(JsonLazyValues, ContainersOutliveTheirDocumentsParentAndDecoder) {
    // Declared outside the block so that it alone survives. The decoder, the source text and both
    // outer containers are gone before its values are read for the first time.
    pf::Id inner;
    {
        auto decoder = JSONDecoder::decoder();
        const std::string text = "{\"list\":[{\"a\":\"x\",\"b\":[1.5,\"y\"]}]}";
        auto outer = pf::as<pf::Dictionary>(decoder->objectWithUTF8String(text.data(), text.size()));
        ASSERT_NE(outer, nullptr);
        auto list = pf::as<pf::Array>(outer->objectForKey("list"));
        ASSERT_NE(list, nullptr);
        inner = list->objectAtIndex(0); // read before its parent and the decoder go away
    }
    auto dictionary = pf::as<pf::Dictionary>(inner);
    ASSERT_NE(dictionary, nullptr);
    // These first reads work only if the inner container keeps what it needs alive by itself, so
    // compact values must not point into the caller's text or rely on the decoder.
    EXPECT_EQ(jsontest::text(dictionary->objectForKey("a")), "x");
    auto b = pf::as<pf::Array>(dictionary->objectForKey("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pf::doubleValue(b->objectAtIndex(0)), 1.5);
    EXPECT_EQ(jsontest::text(b->objectAtIndex(1)), "y");
}

TEST(JsonLazyValues, WritingBeforeAndAfterReadingGivesTheSameText) {
    // Holds a value for each route through the writer: escapes, a decimal, an integer above the
    // signed range, a negative one, the constants, and empty strings and objects. The slash and
    // the non-ASCII character give the two escape options something to act on.
    const std::string text =
        "{\"u\":[{\"id\":1,\"s\":\"a\\\"b\\/c\\u0001\",\"d\":0.1,\"big\":18446744073709551615,"
        "\"neg\":-5,\"t\":true,\"f\":false,\"z\":null,\"e\":\"\",\"x\":{}}],\"w\":\"\xE4\xB8\xAD\"}";
    for (JCSerializeOptionFlags options :
         {JCSerializeOptionFlags{0}, JCSerializeOptionFlags{JCSerializeOptionEscapeSlash},
          JCSerializeOptionFlags{JCSerializeOptionEscapeNonASCII}}) {
        // Parsed twice because reading changes how a container holds its values: one copy goes to
        // the writer untouched, the other after its values have become objects.
        auto unread = parse(text).result;
        auto read = parse(text).result;
        ASSERT_NE(unread, nullptr);
        // Comparing reads every value of both, making them objects; a third parse stays unread.
        auto other = parse(text).result;
        ASSERT_TRUE(read->isEqual(*other));
        auto write = [&](const pf::Id& object) {
            auto result =
                JCSerializer::serializeObject(object, options, JCEncodeOptionCollectionObj | JCEncodeOutputString,
                                              nullptr, nullptr, nullptr, nullptr);
            return jsontest::text(result);
        };
        EXPECT_EQ(write(unread), write(read)) << options;
        // 0.1 written with 17 digits, which shows that the unread value goes through the double
        // formatter and is not copied from the source.
        EXPECT_NE(write(unread).find("0.10000000000000001"), std::string::npos);
    }
}

TEST(JsonLazyValues, ManyThreadsReadingAtOnceSeeOneObjectPerValue) {
    std::string text = "[";
    // The "k" strings repeat every seven objects, v0 to v6, so threads working on different
    // objects may ask for the same string at the same time.
    for (int i = 0; i < 200; i++)
        text +=
            std::string(i ? "," : "") + "{\"k\":\"v" + std::to_string(i % 7) + "\",\"n\":" + std::to_string(i) + "}";
    text += "]";
    for (int round = 0; round < 20; round++) {
        // Each round parses anew, because only the first read of a value can race; later reads
        // find the object already made.
        auto array = pf::as<pf::Array>(parse(text).result);
        // Checked before any thread starts: ASSERT returns from the test, and destroying a
        // std::thread that has not been joined ends the program.
        ASSERT_NE(array, nullptr);
        // Sized before the threads start and indexed by thread number, so each thread writes only
        // its own slot and no lock is needed.
        std::vector<std::vector<pf::Id>> seen(4);
        std::vector<std::string> written(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            // t is captured by value since the loop goes on changing it; the rest is captured by
            // reference and outlives the threads because of the join below.
            threads.emplace_back([&, t] {
                if (t == 3) {
                    // One thread writes the document while the others read it.
                    written[t] = jsontest::text(
                        JCSerializer::serializeObject(array, 0, JCEncodeOptionCollectionObj | JCEncodeOutputString,
                                                      nullptr, nullptr, nullptr, nullptr));
                    return;
                }
                for (std::size_t i = 0; i < array->count(); i++) {
                    auto d = pf::as<pf::Dictionary>(array->objectAtIndex(i));
                    seen[t].push_back(d->objectForKey("k"));
                    seen[t].push_back(d->objectForKey("n"));
                }
            });
        }
        // The results may be read only after the joins, which also make the threads' writes
        // visible here.
        for (auto& thread : threads)
            thread.join();
        // Threads 1 and 2 are compared with thread 0 by pointer. Slot 3 stays empty because that
        // thread writes the document instead of reading it.
        for (int t = 1; t < 3; t++) {
            ASSERT_EQ(seen[t].size(), seen[0].size());
            for (std::size_t i = 0; i < seen[0].size(); i++)
                ASSERT_EQ(seen[t][i], seen[0][i]) << i;
        }
        // The text written during the race must equal one written afterwards, when nothing else
        // touches the array.
        EXPECT_EQ(written[3], jsontest::text(JCSerializer::serializeObject(
                                  array, 0, JCEncodeOptionCollectionObj | JCEncodeOutputString, nullptr, nullptr,
                                  nullptr, nullptr)));
    }
}

TEST(JsonLazyValues, ObjectTablesMatchTheEagerlyMadeOnes) {
    // A parsed object's table (slot order included, duplicate keys removed as adding them in order does) is the
    // one the container makes from the same pairs at once.
    std::mt19937 random(3);
    for (int round = 0; round < 300; round++) {
        std::string text = "{";
        std::vector<pf::Id> keys, objects;
        std::vector<uint32_t> hashes;
        // Up to 40 entries draw from 25 keys, so duplicates are common, and certain once n exceeds
        // 25.
        const int n = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < n; i++) {
            const std::string key = "k" + std::to_string(random() % 25);
            keys.push_back(pf::String::create(key));
            // The table is built from 32-bit hashes, so the wider hash is cut down the same way
            // for each key.
            hashes.push_back(static_cast<uint32_t>(keys.back()->hash()));
            // The value is the entry's position, which shows which duplicate was kept: for
            // {"k3":0,"k3":1} the table must hold 1.
            objects.push_back(pf::Number::numberWithLongLong(i));
            text += (i ? ",\"" : "\"") + key + "\":" + std::to_string(i);
        }
        text += "}";
        auto parsed = pf::as<JCDictionaryT<JCUnprefixedCopy>>(parse(text).result);
        ASSERT_NE(parsed, nullptr);
        // Receives the n pairs with duplicates still in them, so both routes have to drop them on
        // their own.
        auto made = JCDictionaryT<JCUnprefixedCopy>::_JCDictionaryCreate(keys.data(), hashes.data(), objects.data(),
                                                                         static_cast<uint32_t>(n), false);
        ASSERT_NE(made, nullptr);
        // Equal counts are required before going on, because the loop below uses the parsed
        // table's size to index the other table's vectors as well.
        ASSERT_EQ(parsed->count(), made->count()) << text;
        ASSERT_EQ(parsed->capacity(), made->capacity());
        std::vector<pf::Id> parsedKeys(parsed->count()), parsedObjects(parsed->count());
        std::vector<pf::Id> madeKeys(made->count()), madeObjects(made->count());
        parsed->getObjectsAndKeys(parsedObjects.data(), parsedKeys.data());
        made->getObjectsAndKeys(madeObjects.data(), madeKeys.data());
        // Entries are compared position by position, so the same pairs in other slots would fail.
        // Code that walks a parsed object therefore meets its keys in the same order as in one
        // built at once.
        for (std::size_t i = 0; i < parsedKeys.size(); i++) {
            EXPECT_TRUE(pf::isEqual(parsedKeys[i], madeKeys[i])) << text;
            EXPECT_TRUE(pf::isEqual(parsedObjects[i], madeObjects[i])) << text;
        }
    }
}

} // namespace
