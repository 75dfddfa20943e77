/*
 * Exercises the route between page scripts and native methods in both directions. A test lists
 * native methods under a namespace, runs a script that calls them through a bridge URL, and
 * compares the text that comes back with what the native side received. Other tests go from native
 * to script, checking that texts are quoted intact, or check when a bridge is created at all,
 * which depends on the installed script package. The bridge is a shared instance, so each test
 * builds its own in SetUp and takes it down at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Number.h"
#include "platform/foundation/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/JsUpdateManager.h"
#include "sdk/qq/JsUpdateVersionController.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZCOSDKJSBridgeTools.h"
#include "sdk/qq/ZozirovJSBootstrap.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovJSRunEnv.h"
#include "sdk/qq/ZozirovNativeTarget.h"
#include "sdk/qq/tests/QQScriptFixture.h"

namespace {

using Values = std::vector<ZozirovJSValue>;

// Reads the one field of the value that belongs to the argument code and turns it into text, so a
// test can see from the script's answer which conversion took place. A missing object shows as
// "nil", which stays distinct from an empty string. Codes 6 and 7 go through std::to_string and so
// carry six decimals: 2.5 becomes "2.500000".
std::string describeArgument(int code, const ZozirovJSValue& v) {
    switch (code) {
    case 1:
    case 2:
        return v.object ? (pf::as<pf::String>(v.object) ? pf::as<pf::String>(v.object)->utf8()
                                                        : "dict:" + v.object->description())
                        : "nil";
    case 3: {
        auto array = pf::as<pf::Array>(v.object);
        if (!array) return "nil";
        // The element count leads, so that an array holding one empty string ("1:") differs from
        // an empty array ("0:"). Two elements x and y give "2:x|y".
        std::string out = std::to_string(array->count()) + ":";
        for (size_t i = 0; i < array->count(); ++i)
            out += (i ? "|" : "") + array->objectAtIndex(i)->description();
        return out;
    }
    case 4:
        return v.boolean ? "YES" : "NO";
    case 5:
        return std::to_string(v.integer);
    case 6:
        return std::to_string(v.single);
    case 7:
        return std::to_string(v.number);
    case 8:
        return v.target ? "target" : "nil";
    default:
        return "?";
    }
}

ZozirovJSValue text(const std::string& s) {
    ZozirovJSValue v;
    v.object = pf::String::create(s);
    return v;
}

// Adds a shipped two-script package, a web view and a live bridge to the script fixture. The
// target is a member because a registered object does not keep its target alive; it has to last
// for the whole test.
class QQScriptBridgeTest : public QQScriptFixture {
public:
    std::shared_ptr<JsUpdateManager> manager;
    std::shared_ptr<pf::UIWebView> view;
    std::shared_ptr<ZCOSDKJSBridge> bridge;
    std::shared_ptr<ZozirovNativeTarget> target = ZozirovNativeTarget::create();
    std::vector<std::string> calls;

    void SetUp() override {
        QQScriptFixture::SetUp();
        // The package has to be shipped before makeBridge runs, since creating a bridge installs
        // it when nothing is installed yet. init.js also defines the zozirov.info and
        // zozirov.localresult objects that later tests hang functions on.
        shipBundle({{"init.js", "var zozirov = { info: {}, localresult: {} }; var initRan = true;"},
                    {"a.js", "var aRan = true;"}},
                   ZOSDKPackageBuilder::configText(1, 30));
        manager = JsUpdateManager::create();
        makeBridge();
        ASSERT_TRUE(bridge);
    }
    void TearDown() override {
        // The shared instance is asked for instead of the member, because some tests end with no
        // bridge at all.
        if (auto shared = ZCOSDKJSBridge::shareInstance()) shared->deinit();
        QQScriptFixture::TearDown();
    }
    // Replaces both the view and the bridge, so namespaces registered and scripts evaluated before
    // the call have to be set up again. When creation is refused, bridge becomes null; callers
    // assert on it before they use eval, which dereferences it unchecked.
    void makeBridge(std::shared_ptr<pf::UIWebViewDelegate> owner = nullptr) {
        view = pf::UIView::create<pf::UIWebView>();
        ZCOSDKJSBridge::initializeWithUpdateManager(manager, view, pf::URL::create("http://127.0.0.1/"), owner);
        bridge = ZCOSDKJSBridge::shareInstance();
        if (bridge) bridge->evaluateJavascript(ZozirovJSBootstrap::script());
    }
    std::string eval(const std::string& script) { return bridge->evaluateJavascript(script); }
    // A namespace whose methods are given as (selector, name, return code, argument codes, body).
    bool registerObject(const std::string& ns, const std::shared_ptr<ZozirovNativeTarget>& t,
                        const std::vector<std::tuple<std::string, std::string, int, std::vector<int>>>& methods) {
        // The order matters: the target and namespace first, then each method, and registration
        // last, because registering publishes the method list to the script. The first refusal
        // ends the work, so nothing half-built is registered.
        auto object = ZozirovJSObject::create();
        if (!object->transformNativeObj(t, ns)) return false;
        for (const auto& [sel, name, ret, args] : methods) {
            if (!object->transformNativeMethod(sel, name, ret, args)) return false;
        }
        return bridge->JSRunEnv()->registNativeObj(object);
    }
};

// Checks each stage at which a registration can be turned down: a missing target or namespace, a
// method whose argument codes do not fit its selector, an incomplete object, and a target that has
// since been destroyed.
TEST_F(QQScriptBridgeTest, RegistrationRefusals) {
    auto object = ZozirovJSObject::create();
    EXPECT_FALSE(object->transformNativeObj(nullptr, "ns"));
    EXPECT_FALSE(object->transformNativeObj(target, std::nullopt));
    EXPECT_FALSE(bridge->JSRunEnv()->registNativeObj(object)); // incomplete
    EXPECT_FALSE(bridge->JSRunEnv()->registNativeObj(nullptr));
    ASSERT_TRUE(object->transformNativeObj(target, "ns"));
    // A selector needs as many codes as it has colons, counted up to the first 0 or the end of the
    // list. So "a:b:" with {1, 0} fails with one code for two colons, {1, 5, 0, 7} passes because
    // the 7 after the 0 is not counted, and "a:" with {3} passes without a closing 0.
    struct Case {
        std::optional<std::string> sel, name;
        int ret;
        std::vector<int> args;
        bool accepted;
    } cases[] = {
        {"a:b:", "f", 1, {1, 0}, false},    {"noArgument", "g", 9, {0}, true},
        {std::nullopt, "f", 1, {0}, false}, {"a:", std::nullopt, 1, {1, 0}, false},
        {"a:", "f", 1, {0}, false},         {"a:b:", "f", 1, {1, 5, 0, 7}, true},
        {"a:", "f", 1, {3}, true},
    };
    size_t accepted = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(object->transformNativeMethod(c.sel, c.name, c.ret, c.args), c.accepted) << c.sel.value_or("nil");
        accepted += c.accepted;
    }
    // Refused methods must leave no trace: three of the seven cases are accepted, so the list
    // holds three.
    EXPECT_EQ(object->methodList().size(), accepted);
    {
        auto gone = ZozirovNativeTarget::create();
        auto orphan = ZozirovJSObject::create();
        orphan->transformNativeObj(gone, "orphan");
        gone.reset();
        EXPECT_FALSE(bridge->JSRunEnv()->registNativeObj(orphan)); // its target is gone
    }
    // A method without result: the script receives (null).
    target->setMethod("noArgument", [](const Values&) { return ZozirovJSValue{}; });
    // Registration succeeds although only "noArgument" has an implementation; the other listed
    // selectors are not looked up until they are called.
    ASSERT_TRUE(bridge->JSRunEnv()->registNativeObj(object));
    EXPECT_EQ(eval("ns.g()"), "(null)");
}

// Follows one call all the way: the script function builds a URL from its arguments, the native
// method runs, and its result is the value of the same script expression. The console entry shows
// the URL that was used, with arguments numbered p0, p1 and a closing "&".
TEST_F(QQScriptBridgeTest, LogCallReachesTheNativeAndAnswersTheScript) {
    auto recorder = ZozirovNativeTarget::create();
    recorder->setMethod("jsLog:with:", [&](const Values& a) {
        calls.push_back(describeArgument(1, a[0]) + "," + describeArgument(1, a[1]));
        return text(ZCOSDKJSBridgeTools::jsLog(describeArgument(1, a[0]), describeArgument(1, a[1])));
    });
    ASSERT_TRUE(registerObject("log", recorder, {{"jsLog:with:", "d", 1, {1, 1, 0}}}));
    EXPECT_EQ(eval("log.d('x', 'y')"), "js debuger");
    EXPECT_EQ(calls, std::vector<std::string>{"x,y"});
    EXPECT_EQ(view->consoleMessages().back(), "[API]zozirovjsbridge://log/d?p0=x&p1=y&");
    // The class's own table, registered as the sessions do.
    ASSERT_TRUE(registerObject("tools", ZCOSDKJSBridgeTools::nativeTarget(),
                               {{"jsLog:with:", "d", 1, {1, 1, 0}}, {"noArgument", "none", 9, {0}}}));
    // Return code 9 stands for a method without a result, which is why none() adds the text
    // "(null)" to the joined answer.
    EXPECT_EQ(eval("tools.d('x', 'y') + '|' + tools.none()"), "js debuger|(null)");
    // The hidden frames go once they have loaded.
    driver.drainMain();
    EXPECT_EQ(eval("document.body.childNodes.length"), "0");
}

// Registers one method per argument code, each answering with a description of what it received,
// so the expected column shows the converted value and not the raw query text.
TEST_F(QQScriptBridgeTest, ArgumentConversionTable) {
    std::vector<std::tuple<std::string, std::string, int, std::vector<int>>> methods;
    for (int code = 1; code <= 9; ++code) {
        std::string sel = "arg" + std::to_string(code) + ":";
        // The code is captured by value, because the loop variable is gone by the time the script
        // calls the method.
        target->setMethod(sel, [code](const Values& a) { return text(describeArgument(code, a[0])); });
        methods.emplace_back(sel, "arg" + std::to_string(code), 1, std::vector<int>{code, 0});
    }
    target->setMethod(
        "two:and:", [](const Values& a) { return text(describeArgument(1, a[0]) + "+" + describeArgument(1, a[1])); });
    methods.emplace_back("two:and:", "two", 1, std::vector<int>{1, 1, 0});
    ASSERT_TRUE(registerObject("conv", target, methods));

    // Numbers are read from the longest valid prefix: "42abc" gives 42, "abc" gives 0, and
    // 99999999999 is held at 2147483647. Hexadecimal is not read, so "0x10" gives 0. Only the
    // exact word "true" counts as YES. An array needs its brackets and is split at commas, so "[]"
    // becomes one empty element and a bare "x" becomes nil. Code 8 looks up a registered namespace
    // by name.
    struct Case {
        // Arguments are matched by position and not by key. In "k=a=b&x&y=c&" the first value
        // stops at the second "=", the part without "=" is skipped, and so the method receives a
        // and c. Surplus values are ignored and absent ones arrive as nil.
        const char* call;
        const char* received;
    } cases[] = {
        {"arg1?p0=a%2Cb&", "a,b"},
        {"arg1?p0=%E4%BD%A0&", "你"},
        {"arg1?p0=%ZZ&", "nil"},
        {"arg1?", "nil"},
        {"arg3?p0=%5Bx%2Cy%5D&", "2:x|y"},
        {"arg3?p0=%5B%5D&", "1:"},
        {"arg3?p0=x&", "nil"},
        {"arg4?p0=true&", "YES"},
        {"arg4?p0=True&", "NO"},
        {"arg5?p0=42abc&", "42"},
        {"arg5?p0=-7&", "-7"},
        {"arg5?p0=abc&", "0"},
        {"arg5?p0=99999999999&", "2147483647"},
        {"arg6?p0=2.5x&", "2.500000"},
        {"arg7?p0=1e3z&", "1000.000000"},
        {"arg7?p0=0x10&", "0.000000"},
        {"arg2?p0=%7B%22a%22%3A1%7D&", "dict:{\n    a = 1;\n}"},
        {"arg2?p0=&", "nil"},
        {"arg2?p0=%7Bbad&", "nil"},
        {"arg8?p0=conv&", "target"},
        {"arg8?p0=none&", "nil"},
        {"arg9?p0=x&", "?"},
        {"two?p0=a&p1=b&p2=c&", "a+b"},
        {"two?p0=a&", "a+nil"},
        {"two?k=a=b&x&y=c&", "a+c"},
    };
    for (const auto& c : cases) {
        std::string url = std::string("zozirovjsbridge://conv/") + c.call;
        // Opening the URL directly bypasses the generated script function and its escaping, which
        // makes it possible to send malformed input such as "%ZZ".
        EXPECT_EQ(eval("SendCmd._openURL('" + url + "')"), c.received) << c.call;
    }
}

// The return code alone decides which field of the native value is turned into text for the
// script. The second half covers calls that reach no method.
TEST_F(QQScriptBridgeTest, ResultConversionTableAndRefusedCalls) {
    struct Case {
        int code;
        std::function<ZozirovJSValue()> make;
        // An absent object becomes the text "(null)" for codes 1 and 2, while an absent boolean is
        // simply "false". Code 9 discards whatever the method returned, so "ignored" never reaches
        // the script.
        const char* text;
    } cases[] = {
        {1, [] { return text("plain"); }, "plain"},
        {1, [] { return ZozirovJSValue{}; }, "(null)"},
        {2,
         [] {
             // Dictionaries come back as compact JSON, whereas the array in the next case is
             // joined with commas, without brackets or quotes.
             ZozirovJSValue v;
             v.object = pf::Dictionary::create({{"k", pf::String::create("v")}});
             return v;
         },
         "{\"k\":\"v\"}"},
        {2, [] { return ZozirovJSValue{}; }, "(null)"},
        {3,
         [] {
             ZozirovJSValue v;
             v.object = pf::Array::create({pf::String::create("a"), pf::Number::numberWithInt(2)});
             return v;
         },
         "a,2"},
        {4,
         [] {
             ZozirovJSValue v;
             v.boolean = true;
             return v;
         },
         "true"},
        {4, [] { return ZozirovJSValue{}; }, "false"},
        {5,
         [] {
             ZozirovJSValue v;
             v.integer = -3;
             return v;
         },
         "-3"},
        {6,
         [] {
             ZozirovJSValue v;
             v.single = 1.5f;
             return v;
         },
         "1.500000"},
        {7,
         [] {
             ZozirovJSValue v;
             v.number = 2.25;
             return v;
         },
         "2.250000"},
        {9, [] { return text("ignored"); }, "(null)"},
    };
    std::vector<std::tuple<std::string, std::string, int, std::vector<int>>> methods;
    int i = 0;
    for (const auto& c : cases) {
        std::string sel = "r" + std::to_string(i++);
        // The maker is copied into the method, because target is a member and outlives the local
        // table of cases.
        target->setMethod(sel, [make = c.make](const Values&) { return make(); });
        methods.emplace_back(sel, sel, c.code, std::vector<int>{0});
    }
    methods.emplace_back("ghost", "ghost", 1, std::vector<int>{0}); // listed, not in the table
    ASSERT_TRUE(registerObject("res", target, methods));
    i = 0;
    for (const auto& c : cases) {
        // The index has already been advanced when the failure message is built, so i - 1 names
        // the row that failed.
        EXPECT_EQ(eval("res.r" + std::to_string(i++) + "()"), c.text) << i - 1;
    }
    // Refused: unknown namespace, unlisted function, method missing from the table, removed namespace.
    EXPECT_EQ(eval("String(SendCmd._sendMessageToObjectC('nobody', 'r0', ''))"), "null");
    // A refused call gives the script a real null, which String() turns into "null". That differs
    // from "(null)", the text sent for a method that ran and had no result.
    EXPECT_EQ(eval("String(SendCmd._sendMessageToObjectC('res', 'unlisted', ''))"), "null");
    EXPECT_EQ(eval("String(res.ghost())"), "null");
    bridge->JSRunEnv()->removeRegistObjForKey("res");
    // Removal affects the native side only. The script function still exists, so typeof gives
    // "function", but calling it now yields null.
    EXPECT_EQ(eval("typeof res.r0 + String(res.r0())"), "functionnull");
}

TEST_F(QQScriptBridgeTest, TwoMethodsOfOneNameReachTheFirst) {
    // The wrapper keeps a copy of the method list on its way to the original createClass, whose
    // result it passes on. It must be installed before registerObject, which is what triggers the
    // call.
    eval("var published; var create = SendCmd.createClass;"
         "SendCmd.createClass = function (n, j) { published = j; return create(n, j); };");
    target->setMethod("first", [](const Values&) { return text("first"); });
    target->setMethod("second", [](const Values&) { return text("second"); });
    // The dotted namespace also shows that nested script objects are created on the way to the
    // last part.
    ASSERT_TRUE(registerObject("dup.inner", target, {{"first", "f", 1, {0}}, {"second", "f", 1, {0}}}));
    EXPECT_EQ(eval("dup.inner.f()"), "first");
    // Both entries are published even though a call by name only reaches the first one.
    EXPECT_EQ(eval("published"), "[{\"funcName\":\"f\",\"argNum\":0},{\"funcName\":\"f\",\"argNum\":0}]");
}

// The callback name is handed to the script function as both of its arguments, hence the same text
// on each side of the bar. The result is false when the function does not exist or the category is
// not a dotted path of identifiers.
TEST_F(QQScriptBridgeTest, JsCallEvaluatesTheCategoryFunction) {
    eval("zozirov.info.getUserInfo = function (a, b) { got = a + '|' + b; return true; }; var got;");
    EXPECT_TRUE(bridge->jsCall("getUserInfo", "zozirov.info", "getUserInfoResponse:"));
    EXPECT_EQ(eval("got"), "getUserInfoResponse:|getUserInfoResponse:");
    EXPECT_FALSE(bridge->jsCall("missing", "zozirov.info", "cb"));
    // The category becomes part of the evaluated script, so its shape is checked first. These fail
    // for, in turn, extra statements, no name, an empty first part, an empty middle part and a
    // leading digit.
    for (const char* category : {"zozirov.info;window.canary=1;zozirov.info", "", ".a", "a..b", "1a"}) {
        EXPECT_FALSE(bridge->jsCall("getUserInfo", category, "cb")) << category;
    }
    // Still undefined, so the statement inside the first category did not run.
    EXPECT_EQ(eval("typeof canary"), "undefined");
}

// A load that does not use the bridge's own scheme is passed to the owner, and the owner's answer
// is returned as it is. Owner refuses everything here, so a false result shows that it was really
// consulted.
TEST_F(QQScriptBridgeTest, OtherLoadsAreDecidedByTheOwnersDelegate) {
    struct Owner : pf::UIWebViewDelegate {
        std::vector<std::string> asked;
        bool webViewShouldStartLoadWithRequestNavigationType(pf::UIWebView&, const pf::URLRequest& r,
                                                             pf::UIWebViewNavigationType) override {
            asked.push_back(r.url()->absoluteString());
            return false;
        }
    };
    auto owner = std::make_shared<Owner>();
    makeBridge(owner);
    ASSERT_TRUE(bridge);
    pf::URLRequest page(pf::URL::create("http://127.0.0.1:9/page#x"));
    EXPECT_FALSE(bridge->JSRunEnv()->webViewShouldStartLoadWithRequestNavigationType(*view, page,
                                                                                     pf::UIWebViewNavigationTypeOther));
    // This helper opens a sendhttpurl address, which the bridge does not handle as a native call;
    // it therefore ends up with the owner like any page load.
    eval("SendCmd._sendHttpUrlReq('ns', 'f', 'p0=1&')");
    EXPECT_EQ(owner->asked, (std::vector<std::string>{"http://127.0.0.1:9/page#x", "sendhttpurl://ns/f?p0=1&"}));
    // Without an owner's decision the load is allowed.
    makeBridge();
    EXPECT_TRUE(bridge->JSRunEnv()->webViewShouldStartLoadWithRequestNavigationType(*view, page,
                                                                                    pf::UIWebViewNavigationTypeOther));
}

// Sends one awkward text through every path that builds a script statement or a bridge URL, and
// compares it inside the script as well as on the native side.
TEST_F(QQScriptBridgeTest, TextsPassAsArgumentsAndResultsUnchanged) {
    // Each part would break a careless literal in its own way: the quote and backslash, the line
    // breaks, the closing script tag, the U+2028 line separator (bytes E2 80 A8), and an ending
    // that closes a call and starts a new statement setting canary.
    const std::string hostile =
        "it's \\ a\nline\r</script><script>window.canary=1</script> \"q\" \xE2\x80\xA8 end');window.canary=1;//";
    std::vector<std::string> received;
    target->setMethod("echo:", [&](const Values& a) {
        received.push_back(describeArgument(1, a[0]));
        return a[0];
    });
    target->setMethod("give", [&](const Values&) { return text(hostile); });
    ASSERT_TRUE(registerObject("echo", target, {{"echo:", "back", 1, {1, 0}}, {"give", "give", 1, {0}}}));
    // The handler sends the text on to the native method and compares the answer with its own
    // copy. One "true" therefore covers the way into the script, out to native and back again.
    eval("zozirov.localresult.handleAuthorizeResult = function (u) { kept = u; return echo.back(u) === u; };"
         "var kept;");
    EXPECT_EQ(bridge->authorizeHandleURL(hostile), "true");
    EXPECT_EQ(received, std::vector<std::string>{hostile});
    EXPECT_EQ(eval("echo.give() === kept"), "true");
    EXPECT_EQ(eval("typeof canary"), "undefined");
    // Every statement the bridge writes quotes its texts the same way.
    eval("zozirov.tauth = { init: function (a) { kept = a; } }; zozirov.result = { loginComplete: function (t, o, e) "
         "{ kept = [t, o, e].join('~'); } }; zozirov.netmonitor = { statusChanged: function (s) { kept = s; } };");
    // Besides running the script's init, this stores the second argument in the object pool under
    // "authorizeHandler", which is checked below.
    bridge->authorizeInit(hostile, pf::String::create("handler"));
    EXPECT_EQ(eval("kept === echo.give()"), "true");
    EXPECT_TRUE(bridge->getPoolObject("authorizeHandler"));
    bridge->setAccessToken(hostile, "open'id", 1.5);
    // The three values are joined with "~", so a text broken in any position would change the
    // result; 1.5 must arrive without padding zeros.
    EXPECT_EQ(eval("kept === echo.give() + '~open\\'id~1.5'"), "true");
    bridge->nativeNetworkChanged(hostile);
    EXPECT_EQ(eval("kept === echo.give()"), "true");
    EXPECT_EQ(eval("typeof canary"), "undefined");
    // Quote, backslash and newline get a backslash escape, while the angle brackets become \x3c
    // and \x3e, so a closing script tag never appears literally in the output.
    EXPECT_EQ(ZCOSDKJSBridge::jsStringLiteral("a'\\\n</script>"), "'a\\'\\\\\\n\\x3c/script\\x3e'");
}

// Walks through the states of the installed package: intact, with an extra file, with a changed
// script, installed again, and finally with nothing to install from. Each makeBridge call looks at
// the folder anew.
TEST_F(QQScriptBridgeTest, BridgeLoadsTheVerifiedPackageOnlyAndClearsTheStateOfOneThatFails) {
    EXPECT_EQ(eval("initRan + ',' + aRan"), "true,true");
    // Asserted and not merely expected, because the next check indexes the list.
    ASSERT_EQ(bridge->loadedFiles().size(), 2u);
    EXPECT_EQ(bridge->loadedFiles()[0], manager->jsFinalFolderPath() + "/init.js");
    // A file the manifest does not list is never loaded.
    write(manager->jsFinalFolderPath() + "/extra.js", "var extraRan = true;");
    makeBridge();
    ASSERT_TRUE(bridge);
    EXPECT_EQ(eval("typeof extraRan"), "undefined");
    EXPECT_EQ(bridge->loadedFiles().size(), 2u);

    // A changed installed script: no bridge, and the version state is cleared.
    write(manager->jsFinalFolderPath() + "/a.js", "var aRan = 'changed';");
    makeBridge();
    EXPECT_FALSE(ZCOSDKJSBridge::shareInstance());
    EXPECT_FALSE(pf::UserDefaults::standard()->objectForKey(kJsUpdateIsUpdatedKey));
    EXPECT_FALSE(pf::UserDefaults::standard()->objectForKey(kJsUpdateLatestVersionKey));
    // A bridge constructed directly, without a web view, must answer false here and not fail.
    EXPECT_FALSE(ZCOSDKJSBridge().jsCall("getUserInfo", "zozirov.info", "cb"));
    // The next creation installs the shipped package again.
    makeBridge();
    ASSERT_TRUE(bridge);
    // The value is true again and not 'changed', so the installed file was really replaced from
    // the shipped package.
    EXPECT_EQ(eval("aRan"), "true");

    // Nothing shipped and nothing installed: no bridge.
    pf::FileUtil::remove(bundle + "/js.zip");
    // Both sources have to go. With the version information cleared the files still in the folder
    // no longer count as installed, and without js.zip there is nothing to replace them.
    manager->versionController().clearVersionInfo();
    makeBridge();
    EXPECT_FALSE(ZCOSDKJSBridge::shareInstance());
}

// The pool belongs to one bridge, while the user and response dictionaries are reached through
// static functions and are emptied when a new bridge is created.
TEST_F(QQScriptBridgeTest, PoolAndDictionariesAndQueries) {
    bridge->setPoolObject("k", pf::String::create("v"));
    EXPECT_EQ(pf::as<pf::String>(bridge->getPoolObject("k"))->utf8(), "v");
    ZCOSDKJSBridge::addUserDictionary(pf::String::create("u"), "key");
    ZCOSDKJSBridge::addResponseDictionary(pf::String::create("r"), "key");
    EXPECT_TRUE(ZCOSDKJSBridge::getUserDictionary("key"));
    makeBridge(); // a new bridge starts both dictionaries afresh
    EXPECT_FALSE(ZCOSDKJSBridge::getUserDictionary("key"));
    EXPECT_FALSE(ZCOSDKJSBridge::getResponseDictionary("key"));
    auto query = bridge->dictionaryWithQuery("a=1&b=2=3&a=4&c&d=%20");
    // The last value of a repeated key wins (a is 4), a value stops at a second "=" (b is 2), a
    // part without "=" is dropped (c), and escapes are left as they are (d stays "%20").
    EXPECT_EQ(query->description(), "{\n    a = 4;\n    b = 2;\n    d = \"%20\";\n}");
    // Here only the values are kept, in order. "x" has no "=" and is skipped, but "=d" counts even
    // though its key is empty.
    EXPECT_EQ(ZozirovJSRunEnv::parseQueryParams("p0=a&x&p1=b=c&=d"), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_TRUE(bridge->jsonWriter());
}

} // namespace

namespace {

// Replaces the fixture's own package with the one produced by the build, and runs the real scripts
// through the same bridge.
TEST_F(QQScriptBridgeTest, ShippedBundleIsSignedByTheBuildAndLoads) {
    const std::string built = KM_QQ_BUILT_PACKAGE;
    for (const char* name : {"js.zip", "public_key.der", "local.html"}) {
        ASSERT_TRUE(pf::FileUtil::isRegularFile(built + "/" + name)) << name;
        // The key file is copied together with the archive, since the archive can only be verified
        // with the key that belongs to it.
        write(bundle + "/" + name, read(built + "/" + name));
    }
    // Only the certificate ships: no private key beside it.
    EXPECT_EQ(read(built + "/public_key.der").find("PRIVATE"), std::string::npos);
    EXPECT_FALSE(pf::FileUtil::exists(built + "/package_signing_key.pem"));
    // SetUp has already installed the fixture's package. Forgetting its version makes the next
    // bridge install the files just copied.
    manager->versionController().clearVersionInfo();
    makeBridge();
    ASSERT_TRUE(bridge);
    EXPECT_EQ(eval("typeof zozirov.namespace + ',' + zozirov.netmonitor.statusChanged('wifi')"), "function,true");
    EXPECT_EQ(bridge->nativeNetworkChanged("wwan"), "true");
    // Besides creating the nested objects, namespace returns the innermost one itself and not a
    // copy, as the strict comparison shows.
    EXPECT_EQ(eval("zozirov.namespace('a.b') === zozirov.a.b"), "true");
}

} // namespace

namespace {

// Creating the run environment starts a page load on system 4.3 but not on 7.0. The owner sees
// that load as one start and one finish event.
TEST_F(QQScriptBridgeTest, OnSystemFourTheDispatcherLoadsABlankPage) {
    struct Owner : pf::UIWebViewDelegate {
        std::vector<std::string> events;
        void webViewDidStartLoad(pf::UIWebView&) override { events.push_back("start"); }
        void webViewDidFinishLoad(pf::UIWebView&) override { events.push_back("finish"); }
    };
    for (const char* version : {"4.3", "7.0"}) {
        pf::DeviceProfile profile;
        profile.systemVersion = version;
        // The profile is process-wide and has to be set before the environment is created. A new
        // owner in each round keeps the events of the two versions apart.
        pf::DeviceProfile::setCurrent(profile);
        auto owner = std::make_shared<Owner>();
        auto webView = pf::UIView::create<pf::UIWebView>();
        auto env = ZozirovJSRunEnv::initWithWebView(webView, nullptr, owner);
        // The finish event arrives only once the main queue has run.
        driver.drainMain();
        EXPECT_EQ(owner->events, std::string(version) == "4.3" ? (std::vector<std::string>{"start", "finish"})
                                                               : std::vector<std::string>{})
            << version;
    }
    // The checks in the loop are EXPECTs, which do not leave the test when they fail, so this
    // reset is still reached.
    pf::DeviceProfile::resetCurrent();
    EXPECT_FALSE(ZozirovJSRunEnv::initWithWebView(nullptr, nullptr, nullptr));
}

} // namespace

namespace {

// Sends each text through a script literal to the native method and back, checking both ends,
// since two opposite errors could cancel out if only the final answer were compared.
TEST_F(QQScriptBridgeTest, LiteralsCarryEveryTextThroughScriptAndBack) {
    std::vector<std::string> received;
    target->setMethod("echo:", [&](const Values& a) {
        received.push_back(describeArgument(1, a[0]));
        return a[0];
    });
    ASSERT_TRUE(registerObject("echo", target, {{"echo:", "back", 1, {1, 0}}}));
    // The explicit length of 8 keeps the zero byte and what follows it; a plain C string would end
    // after "nul". "%41%" shows that escapes are not decoded once too often, which would give
    // "A%", and "a&p1=b" that a text cannot split into a second argument. The emoji lies outside
    // the 16-bit range and needs a surrogate pair in script strings.
    const std::string texts[] = {
        "",
        "'",
        "\\",
        "\\'",
        std::string("nul\0byte", 8),
        "\x01\x1f\x7f\t\r\n",
        "\xE2\x80\xA8\xE2\x80\xA9",
        "</script><!--",
        "\xF0\x9F\x98\x80 \xE4\xBD\xA0\xE5\xA5\xBD",
        "%41%",
        "a&p1=b",
        "');window.canary=1;('",
    };
    for (const auto& text : texts) {
        received.clear();
        std::string result = eval("echo.back(" + ZCOSDKJSBridge::jsStringLiteral(text) + ")");
        // Exactly one call must have arrived, and the element read next has to exist.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], text);
        EXPECT_EQ(result, text.empty() ? "" : text); // an empty answer reads as null in the script
    }
    EXPECT_EQ(eval("typeof canary"), "undefined");
}

} // namespace
