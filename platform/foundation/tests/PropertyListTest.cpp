/*
 * Exercises property lists in their XML and binary forms: objects are written and read back,
 * exchanged in both directions with Python's plistlib, and read from input that is broken on
 * purpose. One sample object with a value of each supported kind feeds the round trips, the
 * exchange and the damage tests, while small builders assemble deeply nested or self-referring
 * input by hand. The tests that touch the disk work inside a temporary home, and the last one
 * kills a forked writer to see what it leaves there. The exchange tests need python3 on the path.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/testing/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pf {
namespace {

using Format = PropertyList::Format;

// The script is placed between single quotes for the shell, so it must not contain a single quote
// itself; the scripts below use double quotes throughout. Standard error is joined to the output,
// so a Python traceback ends up in the text the caller compares.
std::string runPython(const std::string& script) {
    std::string command = "python3 -c '" + script + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // Returned as ordinary output: it matches none of the texts the callers expect, so their
    // comparison fails.
    if (!pipe) return "popen failed";
    std::string out;
    char buffer[4096];
    size_t got;
    // Appending by count and not as a C string keeps any NUL bytes in the output.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// One value of every kind. Dates are whole seconds: the XML form keeps no fractions.
Id everyType() {
    // Written as a list of chars and not as a literal, so sizeof gives exactly 4 with no
    // terminator added, and the leading NUL and the FF byte show that the data is handled as raw
    // bytes.
    const char bytes[] = {'\0', '\x01', '\xff', 'a'};
    // The order and number of entries matter outside this function: the round trip expects 16 keys
    // running from "string" to "nested", and the Python comparison lists the entries line by line.
    // An entry added here has to be added there too.
    return dict({
        {"string", str("h\xC3\xA9llo <&> \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80")},
        {"empty", str("")},
        {"int", num(42)},
        {"negative", num(-7)},
        {"big", num(std::numeric_limits<long long>::max())},
        {"small", num(std::numeric_limits<long long>::min())},
        {"real", num(0.1)},
        {"huge", num(1e300)},
        {"float", num(1.5f)},
        {"yes", boolean(true)},
        {"no", boolean(false)},
        {"date", Date::dateWithTimeIntervalSinceReferenceDate(410227200)},
        {"old", Date::dateWithTimeIntervalSinceReferenceDate(-100)},
        {"data", Data::create(bytes, sizeof bytes)},
        {"array", arr({num(1), str("two"), arr({}), dict({})})},
        {"nested", dict({{"inner", dict({{"$key", str("dollar")}, {"k", arr({boolean(false)})}})}})},
    });
}

TEST(PropertyListTest, EveryTypeRoundTripsInBothForms) {
    Id original = everyType();
    for (Format format : {Format::Xml, Format::Binary}) {
        std::shared_ptr<Error> error;
        auto data = PropertyList::dataWithPropertyList(original, format, &error);
        ASSERT_NE(data, nullptr) << error->localizedDescription();
        // Starts as the opposite form, so the comparison below passes only if the reader really
        // sets it.
        Format detected = format == Format::Xml ? Format::Binary : Format::Xml;
        Id back = PropertyList::propertyListWithData(*data, &error, &detected);
        ASSERT_NE(back, nullptr) << error->localizedDescription();
        EXPECT_EQ(detected, format);
        EXPECT_TRUE(isEqual(original, back)) << description(back);

        auto read = as<Dictionary>(back);
        // Kinds come back as the property list gives them.
        EXPECT_TRUE(read->numberForKey("yes")->isBoolean());
        // Each kind is asked for by itself, so that 42 read back as a double or as a boolean would
        // be noticed.
        EXPECT_FALSE(read->numberForKey("int")->isFloatingPoint());
        EXPECT_FALSE(read->numberForKey("int")->isBoolean());
        EXPECT_TRUE(read->numberForKey("real")->isFloatingPoint());
        // Exact equality: the XML form has to carry enough digits for 0.1 to come back as the same
        // double.
        EXPECT_EQ(read->numberForKey("real")->doubleValue(), 0.1);
        // Key order is kept.
        auto keys = read->allKeys();
        ASSERT_EQ(keys.size(), 16u);
        EXPECT_EQ(stringValue(keys.front()), "string");
        EXPECT_EQ(stringValue(keys.back()), "nested");
    }
}

TEST(PropertyListTest, BinaryFormKeepsFractionsOfDates) {
    // The fractions are halves and quarters, which a double holds exactly, and two of the times
    // lie before the reference date and are therefore negative.
    for (double when : {0.5, 410227200.25, -99.5, -3600.75}) {
        auto data = PropertyList::dataWithPropertyList(arr({Date::dateWithTimeIntervalSinceReferenceDate(when)}),
                                                       Format::Binary);
        ASSERT_NE(data, nullptr);
        auto back = as<Array>(PropertyList::propertyListWithData(*data));
        ASSERT_NE(back, nullptr);
        EXPECT_DOUBLE_EQ(as<Date>(back->objectAtIndex(0))->timeIntervalSinceReferenceDate(), when);
    }
}

TEST(PropertyListTest, FilesAreReadByAnotherImplementation) {
    TempHome home;
    std::string xml = home.file("every.xml.plist");
    std::string binary = home.file("every.bin.plist");
    std::shared_ptr<Error> error;
    ASSERT_TRUE(PropertyList::writeToFile(everyType(), xml, Format::Xml, std::nullopt, &error));
    ASSERT_TRUE(PropertyList::writeToFile(everyType(), binary, Format::Binary, std::nullopt, &error));
    // The last nine characters of each path, "xml.plist" or "bin.plist", head its section. Dates
    // are turned into seconds since 2001-01-01 and bytes into hex so that they print in a fixed
    // form, and the type name is printed so that a boolean cannot pass for an integer.
    std::string out = runPython("import plistlib, datetime\n"
                                "ref = datetime.datetime(2001, 1, 1)\n"
                                "for path in [\"" +
                                xml + "\", \"" + binary +
                                "\"]:\n"
                                "    print(path[-9:])\n"
                                "    for k, v in plistlib.load(open(path, \"rb\")).items():\n"
                                "        if isinstance(v, datetime.datetime): v = (v - ref).total_seconds()\n"
                                "        elif isinstance(v, bytes): v = v.hex()\n"
                                "        print(k, type(v).__name__, repr(v))\n");
    // One text serves for both files, so the two forms must agree in types, values and order.
    // 0001ff61 is the four data bytes in hex.
    const std::string values = "string str 'h\xC3\xA9llo <&> \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80'\n"
                               "empty str ''\n"
                               "int int 42\n"
                               "negative int -7\n"
                               "big int 9223372036854775807\n"
                               "small int -9223372036854775808\n"
                               "real float 0.1\n"
                               "huge float 1e+300\n"
                               "float float 1.5\n"
                               "yes bool True\n"
                               "no bool False\n"
                               "date float 410227200.0\n"
                               "old float -100.0\n"
                               "data str '0001ff61'\n"
                               "array list [1, 'two', [], {}]\n"
                               "nested dict {'inner': {'$key': 'dollar', 'k': [False]}}\n";
    EXPECT_EQ(out, "xml.plist\n" + values + "bin.plist\n" + values);
}

TEST(PropertyListTest, ReadsFilesOfAnotherImplementation) {
    TempHome home;
    // The byte escapes are doubled so that Python receives them as text and makes the bytes
    // itself; a real NUL would end the shell command early. Keys are left unsorted, and each file
    // is named after the format it holds.
    std::string out = runPython("import plistlib, datetime\n"
                                "v = {\"name\": \"x\", \"n\": -3, \"r\": 2.5, \"t\": True, \"b\": b\"\\x00\\x01\",\n"
                                "     \"when\": datetime.datetime(2014, 1, 1), \"list\": [1, [2]]}\n"
                                "plistlib.dump(v, open(\"" +
                                home.file("FMT_XML") +
                                "\", \"wb\"), fmt=plistlib.FMT_XML, sort_keys=False)\n"
                                "plistlib.dump(v, open(\"" +
                                home.file("FMT_BINARY") + "\", \"wb\"), fmt=plistlib.FMT_BINARY, sort_keys=False)\n");
    // The script prints nothing when it succeeds, so any output at all is an error message from
    // Python or the shell.
    ASSERT_EQ(out, "");
    const char bytes[] = {'\0', '\x01'};
    // 410227200 is 4748 days of 86400 seconds, the time from 2001-01-01 to the 2014-01-01 in the
    // script.
    Id expected = dict({{"name", str("x")},
                        {"n", num(-3)},
                        {"r", num(2.5)},
                        {"t", boolean(true)},
                        {"b", Data::create(bytes, 2)},
                        {"when", Date::dateWithTimeIntervalSinceReferenceDate(410227200)},
                        {"list", arr({num(1), arr({num(2)})})}});
    for (const char* form : {"FMT_XML", "FMT_BINARY"}) {
        std::shared_ptr<Error> error;
        Id back = PropertyList::propertyListWithContentsOfFile(home.file(form), &error);
        ASSERT_NE(back, nullptr) << form << ": " << error->localizedDescription();
        EXPECT_TRUE(isEqual(back, expected)) << form << ": " << description(back);
    }
}

// A binary property list whose objects are arrays holding the next one, `count` deep (or holding itself).
std::string chainedBinary(unsigned count, bool cyclic) {
    // The parts follow each other as the binary format lays them out: an eight-byte header, the
    // objects, the table of their offsets, then a 32-byte trailer. With a count of 2 the first
    // object takes bytes 8 to 12, the second byte 13, and the table starts at 14.
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (unsigned i = 0; i < count; ++i) {
        offsets.push_back(uint32_t(out.size()));
        // References are object numbers, not file offsets. In the cyclic form each array names
        // itself; otherwise it names the one after it.
        uint32_t next = cyclic ? i : i + 1;
        if (i + 1 < count || cyclic) {
            // A1 marks an array with one element, whose number follows in four bytes with the
            // highest first. The last array of a plain chain is A0, an empty one, so that the
            // chain ends.
            out += '\xA1';
            for (int shift = 24; shift >= 0; shift -= 8)
                out += char((next >> shift) & 0xFF);
        } else {
            out += '\xA0';
        }
    }
    uint64_t table = out.size();
    for (uint32_t offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((offset >> shift) & 0xFF);
    // Bytes 6 and 7 give the width of an offset and of a reference, four bytes each as written
    // above. The object count goes to bytes 8 to 15 and the position of the table to bytes 24 to
    // 31, highest byte first. Bytes 16 to 23 stay zero, which makes object 0 the top one.
    std::string trailer(32, '\0');
    trailer[6] = 4;
    trailer[7] = 4;
    for (int i = 0; i < 8; ++i) {
        trailer[8 + i] = char((uint64_t(count) >> (56 - 8 * i)) & 0xFF);
        trailer[24 + i] = char((table >> (56 - 8 * i)) & 0xFF);
    }
    return out + trailer;
}

// A depth of 2 gives two dictionaries, one inside the other under the key "a", with a true value
// in the middle so that the innermost key has a value as well.
std::string nestedXml(unsigned depth) {
    std::string out = "<plist>";
    for (unsigned i = 0; i < depth; ++i)
        out += "<dict><key>a</key>";
    out += "<true/>";
    for (unsigned i = 0; i < depth; ++i)
        out += "</dict>";
    return out + "</plist>";
}

TEST(PropertyListTest, MalformedInputGivesAnErrorAndNoCrash) {
    std::string binary = *PropertyList::bytesWithPropertyList(everyType(), Format::Binary);
    std::string xml = *PropertyList::bytesWithPropertyList(everyType(), Format::Xml);
    std::string nulString = *PropertyList::bytesWithPropertyList(str("abXY"), Format::Binary);
    // Overwrites the X in place, so the string keeps its stored length and the rest of the file
    // stays valid. The NUL is then the one reason to refuse it.
    nulString[nulString.find("XY")] = '\0';
    // The XML with a NUL is given its full length of 35, since the bare literal would be cut at
    // the NUL. The binary without objects is a proper header followed by zeros, so its trailer
    // announces no objects.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "plain text"},
        {"json", "{\"a\": 1}"},
        {"unclosed", "<plist><array><string>a</array></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><string>a</string></dict></plist>"},
        {"bad integer", "<plist><integer>12x</integer></plist>"},
        {"empty integer", "<plist><integer></integer></plist>"},
        {"integer overflow", "<plist><integer>99999999999999999999</integer></plist>"},
        {"bad real", "<plist><real>abc</real></plist>"},
        {"bad date", "<plist><date>yesterday</date></plist>"},
        {"bad data", "<plist><data>!!!</data></plist>"},
        {"two values", "<plist><true/><false/></plist>"},
        {"bad entity", "<plist><string>&bogus;</string></plist>"},
        {"invalid UTF-8", "<plist><string>\xC3\x28</string></plist>"},
        {"lone surrogate", "<plist><string>&#xD800;</string></plist>"},
        {"NUL in XML", std::string("<plist><string>a\0b</string></plist>", 35)},
        {"NUL in binary string", nulString},
        {"truncated XML", xml.substr(0, xml.size() / 2)},
        {"truncated binary", binary.substr(0, binary.size() / 2)},
        {"binary without objects", binary.substr(0, 8) + std::string(40, '\0')},
        {"deep XML", nestedXml(100000)},
        {"deep binary", chainedBinary(100000, false)},
        {"cyclic binary", chainedBinary(1, true)},
    };
    for (const auto& [name, bytes] : cases) {
        std::shared_ptr<Error> error;
        // Syntax errors, bad values, excessive depth and cycles all end in the same domain and
        // code, so a caller handles one kind of corrupt input.
        EXPECT_EQ(PropertyList::propertyListWithData(bytes, &error), nullptr) << name;
        ASSERT_NE(error, nullptr) << name;
        EXPECT_EQ(error->domain(), kCocoaErrorDomain);
        EXPECT_EQ(error->code(), PropertyList::kReadCorruptError) << name;
    }
    // Within the limit, nesting is fine.
    EXPECT_NE(PropertyList::propertyListWithData(nestedXml(100)), nullptr);
    // Nesting of 100 must be read and 100000 must be refused; the exact limit between them is not
    // fixed by this test.
    EXPECT_NE(PropertyList::propertyListWithData(chainedBinary(100, false)), nullptr);
}

TEST(PropertyListTest, DamagedBinaryBytesNeverCrash) {
    std::string binary = *PropertyList::bytesWithPropertyList(everyType(), Format::Binary);
    // Every cut loses the trailer, so every prefix is refused with the corrupt-file error.
    for (size_t length = 0; length < binary.size(); ++length) {
        std::shared_ptr<Error> error;
        EXPECT_EQ(PropertyList::propertyListWithData(binary.substr(0, length), &error), nullptr) << length;
        ASSERT_NE(error, nullptr) << length;
        EXPECT_EQ(error->code(), PropertyList::kReadCorruptError) << length;
    }
    // Flipped bytes give either an object and no error, or no object and the corrupt-file error.
    unsigned seed = 12345;
    int refused = 0;
    // The seed is a constant, so each run damages the file in the same 3000 ways and a round that
    // fails can be repeated by its number.
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = binary;
        for (int flips = 0; flips < 4; ++flips) {
            // A linear congruential step that relies on unsigned arithmetic wrapping around. The
            // position comes from the bits above the lowest eight and the new byte from bits 16 to
            // 23; a byte may be hit twice or given the value it already had.
            seed = seed * 1103515245u + 12345u;
            damaged[(seed >> 8) % damaged.size()] = char(seed >> 16);
        }
        std::shared_ptr<Error> error;
        Id object = PropertyList::propertyListWithData(damaged, &error);
        // Both outcomes are allowed, because a changed letter inside a string still leaves a valid
        // list. What must not happen is an object together with an error, or neither of them.
        if (object) {
            EXPECT_EQ(error, nullptr) << round;
        } else {
            ++refused;
            ASSERT_NE(error, nullptr) << round;
            EXPECT_EQ(error->domain(), kCocoaErrorDomain) << round;
            EXPECT_EQ(error->code(), PropertyList::kReadCorruptError) << round;
        }
    }
    // Makes sure the damage had some effect: if all 3000 rounds were accepted, the branch for
    // refusals would have tested nothing.
    EXPECT_GT(refused, 0);
}

TEST(PropertyListTest, ObjectsOutsideThePropertyListKindsAreRefused) {
    // Some rows are of a supported kind but hold a value that cannot be stored: the largest
    // unsigned 64-bit number does not fit a signed one, and C3 28 is a UTF-8 lead byte without its
    // continuation. The null inside an array shows that elements are checked and not just the top
    // object.
    const std::pair<const char*, Id> cases[] = {
        {"null", null()},
        {"null in array", arr({num(1), null()})},
        {"number key", Dictionary::create(std::vector<std::pair<Id, Id>>{{num(1), str("one")}})},
        {"error", Error::create("d", 1)},
        {"unsigned beyond signed", Number::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max())},
        {"far date", Date::distantFuture()},
        {"invalid UTF-8", str("\xC3\x28")},
        {"nil", Id()},
    };
    for (const auto& [name, object] : cases) {
        // These objects are refused in both forms, and the validity check has to give the same
        // answer as the writer.
        for (Format format : {Format::Xml, Format::Binary}) {
            std::shared_ptr<Error> error;
            EXPECT_EQ(PropertyList::dataWithPropertyList(object, format, &error), nullptr) << name;
            ASSERT_NE(error, nullptr) << name;
            EXPECT_EQ(error->code(), PropertyList::kWriteInvalidError) << name;
            EXPECT_FALSE(PropertyList::isValidPropertyList(object, format)) << name;
        }
    }
    // XML cannot carry control characters; the binary form can.
    Id control = str("bell\x07");
    EXPECT_EQ(PropertyList::dataWithPropertyList(control, Format::Xml), nullptr);
    auto binary = PropertyList::dataWithPropertyList(control, Format::Binary);
    ASSERT_NE(binary, nullptr);
    EXPECT_TRUE(isEqual(PropertyList::propertyListWithData(*binary), control));
}

TEST(PropertyListTest, FileWritesHonourModeAndReportMissingFiles) {
    TempHome home;
    std::string secret = home.file("secret.plist");
    ASSERT_TRUE(PropertyList::writeToFile(dict({{"k", str("v")}}), secret, Format::Xml, 0600));
    EXPECT_EQ(FileUtil::permissions(secret), 0600u);
    std::string plain = home.file("plain.plist");
    // The umask belongs to the whole process, so it is set to a known value for this write and put
    // back afterwards. The expected 0644 is 0666 without the bits of 022.
    mode_t mask = ::umask(022);
    ASSERT_TRUE(PropertyList::writeToFile(arr({}), plain));
    ::umask(mask);
    EXPECT_EQ(FileUtil::permissions(plain), 0644u);

    std::shared_ptr<Error> error;
    EXPECT_EQ(PropertyList::propertyListWithContentsOfFile(home.file("missing.plist"), &error), nullptr);
    ASSERT_NE(error, nullptr);
    // A missing file has its own code, apart from the one for corrupt content, so a caller can
    // tell the two situations apart.
    EXPECT_EQ(error->code(), PropertyList::kFileReadNoSuchFileError);
    EXPECT_FALSE(
        PropertyList::writeToFile(arr({}), home.file("no/such/dir/x.plist"), Format::Xml, std::nullopt, &error));
    // The writer does not create missing parent directories; the write fails and sets the error.
    EXPECT_EQ(error->code(), PropertyList::kFileWriteUnknownError);
}

// A large dictionary whose every value names its generation.
Id generation(int number) {
    auto entries = std::vector<std::pair<Id, Id>>();
    // Ten thousand entries make a write long enough for the kill to land inside it. The keys are
    // the same in each generation and just the values differ, so a file mixed from two generations
    // would equal neither.
    for (int i = 0; i < 10000; ++i)
        entries.emplace_back(str("key" + std::to_string(i)), str("generation " + std::to_string(number)));
    return Dictionary::create(std::move(entries));
}

TEST(PropertyListTest, KilledWriterLeavesTheOldFileOrTheNewOne) {
    TempHome home;
    std::string path = home.file("big.plist");
    // The file exists before the first child starts, so the child is replacing a file and not
    // creating one.
    ASSERT_TRUE(PropertyList::writeToFile(generation(0), path));
    auto versions = std::vector<Id>{generation(0), generation(1), generation(2)};
    for (int round = 0; round < 3; ++round) {
        // The child sends one byte through this pipe after each write it has finished, which lets
        // the parent know how far it has come.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // Runs until it is killed, so the child does not return into the test framework. It
            // alternates between generations 1 and 2 and leaves out 0, the content the file
            // started with.
            for (int i = 0;; ++i) {
                (void)PropertyList::writeToFile(versions[1 + i % 2], path); // the reader judges what it finds
                // _exit ends the child without running the exit handlers or flushing the buffers
                // it inherited from the parent.
                if (::write(ready[1], "w", 1) != 1) ::_exit(1);
            }
        }
        ::close(ready[1]);
        // Kill it after a different number of complete writes each round: it is then in the middle of the next.
        char byte;
        // Round 0 waits for one finished write and round 2 for three. The parent has closed its
        // own writing end, so if the child dies early the read returns 0 and the test fails
        // instead of waiting forever.
        for (int i = 0; i <= round; ++i)
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(ready[0]);
        // Confirms that the child was ended by the signal and had not already left by itself.
        // Having waited for it also means nobody is writing when the file is read below.
        ASSERT_TRUE(WIFSIGNALED(status));

        std::shared_ptr<Error> error;
        Id read = PropertyList::propertyListWithContentsOfFile(path, &error);
        ASSERT_NE(read, nullptr) << "round " << round << ": " << error->localizedDescription();
        // At least one write was complete before the kill, so generation 0 must be gone. A partly
        // written file would either fail to parse above or match neither generation here.
        EXPECT_TRUE(isEqual(read, versions[1]) || isEqual(read, versions[2])) << "round " << round;
    }
}

} // namespace
} // namespace pf
