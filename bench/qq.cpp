// The QQ SDK's script side, done at every package update and bridge creation:
// - unpacking and verifying a package of 300 scripts of 16 KiB and one 32 MiB file, beside `unzip -o -q`,
//   `sha1sum -c` and `openssl dgst -sha1 -verify` on the same archive (wall time, since the peer runs in child
//   processes); target at most 1.5 x;
// - 10,000 script calls of log.d through the bridge (hidden frame, dispatch, conversions, return value), beside the
//   same native bound straight into Duktape as a function; target at most 100 us a call;
// - the head picture: a 4000 x 3000 JPEG file decoded, given to the head picture screen (reduced to 2048 x 1536),
//   the square cut at the first zoom and written as a 640 x 640 JPEG at 0.5, beside `djpeg -scale 1/2 | cjpeg
//   -quality 50` on the same file (wall time, the peer in child processes); target at most 3 x.

#include <benchmark/benchmark.h>

#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/PublicKey.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileUtil.h"
#include "platform/foundation/String.h"
#include "platform/testing/RunLoopDriver.h"
#include "platform/testing/TempHome.h"
#include "platform/ui/graphics/ImageCodec.h"
#include "platform/ui/graphics/UIImage.h"
#include "platform/web/UIWebView.h"
#include "sdk/qq/JsUpdateManager.h"
#include "sdk/qq/Login/SetHeadImageViewController.h"
#include "sdk/qq/ZCOSDKJSBridge.h"
#include "sdk/qq/ZCOSDKJSBridgeTools.h"
#include "sdk/qq/ZOSDKPackageBuilder.h"
#include "sdk/qq/ZOSDKUpdateVerify.h"
#include "sdk/qq/ZWArchive.h"
#include "sdk/qq/ZozirovJSBootstrap.h"
#include "sdk/qq/ZozirovJSObject.h"
#include "sdk/qq/ZozirovJSRunEnv.h"

namespace {

// Times three jobs against a peer each and prints the ratio of their medians. Two lazily built
// fixtures, package() and headPicture(), hold the input files in temporary homes, so an "ours"
// benchmark and its command-line peer work on the same bytes. BridgeSetup needs package() to have
// run, because it writes its own key and small archive into the resource bundle that Package
// created. The benchmarks run in the order they are registered, and RatioReporter collects each
// median as it is reported, for printRatios to use at the end.
constexpr int kCalls = 10000;

// Makes script-like text that is the same on every run. Each step of a 32-bit generator, wrapping
// on overflow, picks one of 16 words from bits 16 to 19 and adds a number when bits 8 to 10 are
// all zero. With seed 0 the state starts at 1, the first step gives 1103527590, and its bits
// select entry 6, "} ", with no number after it.
std::string filler(size_t size, unsigned seed) {
    std::string text;
    text.reserve(size);
    unsigned state = seed * 2654435761u + 1;
    static const char* words[] = {"var ", "function ", "return ", "zozirov.", "(a, b) ", "{ ",    "} ",    "; ",
                                  "\n",   "'text' ",   "1234 ",   "if ",      "else ",   "this.", "null ", "window."};
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) & 15];
        if (((state >> 8) & 7) == 0) text += std::to_string(state % 100000);
    }
    // The last word may overshoot, so the text is cut to exactly the size asked for.
    text.resize(size);
    return text;
}

// The signed archive and what both unpack benchmarks need beside it. All paths lie under home,
// which is therefore created first and kept as long as the paths are used.
struct Package {
    std::unique_ptr<pf::TempHome> home;
    std::string zip, ours, peer, sums, publicKey;

    Package() {
        home = std::make_unique<pf::TempHome>();
        auto key = pf::RSASigningKey::generate(2048);
        std::string resources = home->file("resources");
        std::string bundle = resources + "/RidovevArizAzi_RUV_Evoruz.irizez";
        pf::FileUtil::createDirectories(bundle);
        benchRequire(pf::FileUtil::writeFileAtomically(resources + "/Info.plist",
                                                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"),
                     "writing a fixture file");
        std::string der = key->selfSignedCertificateDER("bench");
        benchRequire(pf::FileUtil::writeFileAtomically(bundle + "/public_key.der", der), "writing a fixture file");
        ::setenv("KM_RESOURCES_DIR", resources.c_str(), 1);
        pf::Bundle::resetMain();

        std::map<std::string, std::string> scripts;
        // init.js and s1.js to s299.js make up the 300 scripts, each with its own seed from 0 to
        // 299. With media.bin the map holds 301 entries, about 4.9 MB of scripts and 33,554,432
        // bytes of media.
        scripts["init.js"] = filler(16 * 1024, 0);
        for (int i = 1; i < 300; ++i)
            scripts["s" + std::to_string(i) + ".js"] = filler(16 * 1024, unsigned(i));
        scripts["media.bin"] = filler(32u << 20, 7);
        zip = home->file("package.zip");
        ZOSDKPackageBuilder::buildPackage(scripts, ZOSDKPackageBuilder::configText(1, 30), *key, home->file("work"),
                                          zip);
        // The list has the form sha1sum -c reads: hash, two spaces, name. The names are relative,
        // so the peer has to change into the unpacked js directory before checking.
        std::string list;
        for (const auto& [name, text] : scripts)
            list += pf::sha1Hex(text) + "  " + name + "\n";
        sums = home->file("sums");
        benchRequire(pf::FileUtil::writeFileAtomically(sums, list), "writing a fixture file");
        publicKey = home->file("public.pem");
        benchRequire(pf::FileUtil::writeFileAtomically(home->file("cert.der"), der), "writing a fixture file");
        // openssl dgst -verify wants a bare public key, not a certificate, so the key is extracted
        // to PEM here. A failure only prints a message at this point; the peer benchmark then
        // reports an error when its own command fails.
        std::string command =
            "openssl x509 -inform DER -in '" + home->file("cert.der") + "' -pubkey -noout > '" + publicKey + "'";
        if (std::system(command.c_str()) != 0) std::printf("could not extract the public key\n");
        ours = home->file("ours");
        peer = home->file("peer");
    }
};

// Built on the first call and shared from then on. The benchmarks call it before their timing
// loops, so key generation and packing are not measured.
Package& package() {
    static Package p;
    return p;
}

void BM_UnpackVerify_Ours(benchmark::State& state) {
    auto& p = package();
    for (auto _ : state) {
        // Verification runs only if unpacking succeeded. Every iteration unpacks into the same
        // directory, so all but the first meet files that already exist, just as the peer does.
        bool ok =
            ZWArchive::unzipFileAtPath(p.zip, p.ours) && ZOSDKUpdateVerify::isNativeResourceFileValid(p.ours + "/js");
        if (!ok) state.SkipWithError("package did not verify");
    }
}

void BM_UnpackVerify_Peer(benchmark::State& state) {
    auto& p = package();
    // The && chain gives a non-zero status if unpacking, the hash check or the signature check
    // fails. The -o option overwrites without asking, which the second and later iterations need
    // in order not to stop at a prompt.
    std::string command = "unzip -o -q '" + p.zip + "' -d '" + p.peer + "' && cd '" + p.peer +
                          "/js' && sha1sum -c --quiet '" + p.sums + "' && openssl dgst -sha1 -verify '" + p.publicKey +
                          "' -signature verify.signature verify.json > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("peer failed");
    }
}

// A working bridge over a one-script package. The driver is declared first, so it exists before
// the constructor body runs and is destroyed after the bridge, the view and the manager. The
// bridge stays null if it could not be set up, and users have to check for that.
struct BridgeSetup {
    std::unique_ptr<pf::RunLoopDriver> driver = std::make_unique<pf::RunLoopDriver>();
    std::shared_ptr<JsUpdateManager> manager;
    std::shared_ptr<pf::UIWebView> view;
    std::shared_ptr<ZCOSDKJSBridge> bridge;
    BridgeSetup() {
        // Called for its side effects: it creates the bundle directory and makes it the main
        // bundle, without which the writes below would have no place to go.
        auto& p = package();
        (void)p;
        auto key = pf::RSASigningKey::generate(1024);
        // This replaces the public_key.der that Package wrote, so that the key in the bundle
        // belongs to the small archive signed below. From here on the bundle no longer holds the
        // key of the large package.
        std::string bundle = pf::Bundle::main()->resourcePath() + "/RidovevArizAzi_RUV_Evoruz.irizez";
        benchRequire(
            pf::FileUtil::writeFileAtomically(bundle + "/public_key.der", key->selfSignedCertificateDER("bench")),
            "writing a fixture file");
        ZOSDKPackageBuilder::buildPackage({{"init.js", "var ready = true;"}}, ZOSDKPackageBuilder::configText(1, 30),
                                          *key, package().home->file("small"), bundle + "/js.zip");
        manager = JsUpdateManager::create();
        view = pf::UIView::create<pf::UIWebView>();
        bridge = ZCOSDKJSBridge::initWithUpdateManager(manager, view, nullptr, nullptr);
        if (!bridge) return;
        bridge->evaluateJavascript(ZozirovJSBootstrap::script());
        auto object = ZozirovJSObject::create();
        // Maps the script name log to the native target and d to its jsLog:with: method, which is
        // what kLoop calls. The object is registered only once both names are set.
        object->transformNativeObj(ZCOSDKJSBridgeTools::nativeTarget(), std::string("log"));
        object->transformNativeMethod(std::string("jsLog:with:"), std::string("d"), 1, {1, 1, 0});
        bridge->JSRunEnv()->registNativeObj(object);
    }
};

// The 10000 must equal kCalls, by which printRatios divides. The trailing r makes the last answer
// the value of the whole script, so the benchmarks can compare it; the answers before it are not
// checked.
const std::string kLoop = "var r; for (var i = 0; i < 10000; i++) { r = log.d('x', 'y'); } r";

void BM_BridgeCalls_Ours(benchmark::State& state) {
    // Static, because the library calls this function several times, for its repetitions and to
    // find an iteration count; the bridge is set up only once.
    static BridgeSetup setup;
    if (!setup.bridge) {
        state.SkipWithError("no bridge");
        return;
    }
    for (auto _ : state) {
        if (setup.bridge->evaluateJavascript(kLoop) != "js debuger") state.SkipWithError("wrong answer");
        // Draining inside the loop counts the removal of the frames as part of the cost and keeps
        // them from piling up from one iteration to the next.
        setup.driver->drainMain(); // the hidden frames' onload, which removes them
    }
}

// The same native function without the bridge. It is registered with two arguments, so indexes 0
// and 1 exist even if the script passes fewer. Returning 1 tells Duktape that the value on top of
// the stack is the result.
duk_ret_t nativeLog(duk_context* ctx) {
    std::string answer = ZCOSDKJSBridgeTools::jsLog(duk_safe_to_string(ctx, 0), duk_safe_to_string(ctx, 1));
    duk_push_lstring(ctx, answer.data(), answer.size());
    return 1;
}

void BM_BridgeCalls_DirectDuktape(benchmark::State& state) {
    duk_context* ctx = duk_create_heap_default();
    // Builds the global log.d. The stack grows to global, object, function; each put_prop_string
    // pops the value it stores into the entry below, and the final pop leaves the stack empty.
    duk_push_global_object(ctx);
    duk_push_object(ctx);
    duk_push_c_function(ctx, nativeLog, 2);
    duk_put_prop_string(ctx, -2, "d");
    duk_put_prop_string(ctx, -2, "log");
    duk_pop(ctx);
    for (auto _ : state) {
        // The protected eval leaves one value on the stack, either the result or the error. An
        // error therefore shows up as a wrong answer, and one pop balances the stack in both
        // cases.
        duk_peval_string(ctx, kLoop.c_str());
        if (std::string(duk_safe_to_string(ctx, -1)) != "js debuger") state.SkipWithError("wrong answer");
        duk_pop(ctx);
    }
    duk_destroy_heap(ctx);
}

// A 4000 x 3000 photo-like JPEG (smooth gradients with fine detail) at quality 0.9.
struct HeadPicture {
    // The two paths below are initialised from home, so it has to stay the first member.
    std::unique_ptr<pf::TempHome> home = std::make_unique<pf::TempHome>();
    std::string jpeg = home->file("photo.jpg");
    std::string peerOut = home->file("peer.jpg");
    HeadPicture() {
        const int width = 4000, height = 3000;
        // Four bytes a pixel, 48,000,000 in all; the cast makes the product a size_t from the
        // start.
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
                // A pattern from 0 to 15 that changes from pixel to pixel: x = 1, y = 1 gives 7 ^
                // 13 = 10. With it red reaches at most 60 + 149 + 15 = 224, green 40 + 169 + 15 =
                // 224 and blue 215, so no channel wraps around in its byte.
                unsigned detail = (unsigned(x) * 7u ^ unsigned(y) * 13u) & 15u;
                p[0] = uint8_t(60 + x * 150 / width + detail);
                p[1] = uint8_t(40 + y * 170 / height + detail);
                p[2] = uint8_t(200 - (x + y) * 120 / (width + height) + detail);
                p[3] = 255;
            }
        }
        auto image = pf::CGImage::adopt(width, height, std::move(pixels), false);
        auto bytes = pf::ImageCodec::encodeJPEG(*image, 0.9);
        benchRequire(pf::FileUtil::writeFileAtomically(jpeg, std::string(bytes.begin(), bytes.end())),
                     "writing a fixture file");
    }
};

HeadPicture& headPicture() {
    static HeadPicture p;
    return p;
}

void BM_HeadPicture_Ours(benchmark::State& state) {
    HeadPicture& p = headPicture();
    pf::RunLoopDriver driver;
    for (auto _ : state) {
        auto screen = SetHeadImageViewController::create();
        screen->setImage(pf::UIImage::imageWithContentsOfFile(p.jpeg));
        auto shown = screen->image();
        // The cut as confirming makes it at the first zoom on a 320 x 568 screen.
        const pf::CGSize size = shown->size();
        const pf::CGSize display = SetHeadImageViewController::ajustDisplaySize(size);
        // zoom is screen points per image unit. band is the strip above the 320-point square on a
        // 568-point screen: 248 / 2 = 124.
        const double zoom = display.width / size.width, band = (568 - 320) / 2.0;
        const double ox = (display.width - 320) / 2, oy = (display.height - 320) / 2 - band;
        // Cuts a centred square one point inside the 320-point frame, hence 318, and divides by
        // zoom to get image units. Adding band undoes its subtraction in oy. If a height of 1536
        // were displayed as 320, zoom would be 320 / 1536 and the side 318 / zoom = 1526.4.
        auto cut = SetHeadImageViewController::getSubImage(
            shown, pf::CGRectMake((ox + 1) / zoom, (oy + band + 1) / zoom, 318 / zoom, 318 / zoom));
        // Only larger cuts are scaled down. A narrower one keeps its size and is reported as an
        // error below, since the result must be 640 wide.
        if (cut->size().width > 640) cut = SetHeadImageViewController::imageWithImage(cut, pf::CGSizeMake(640, 640));
        auto data = pf::UIImageJPEGRepresentation(cut, 0.5);
        if (!data || cut->size().width != 640) state.SkipWithError("no cut");
        benchmark::DoNotOptimize(data);
    }
}

void BM_HeadPicture_Peer(benchmark::State& state) {
    HeadPicture& p = headPicture();
    // The peer halves the picture while decoding, to 2000 x 1500, and encodes all of it; it does
    // not cut a square.
    std::string command = "djpeg -scale 1/2 '" + p.jpeg + "' | cjpeg -quality 50 > '" + p.peerOut + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("peer failed");
    }
}

// Real time is used here and below because the CPU time of child processes is not counted for this
// process. ReportAggregatesOnly leaves the median that RatioReporter looks for.
BENCHMARK(BM_HeadPicture_Ours)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HeadPicture_Peer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_UnpackVerify_Ours)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_UnpackVerify_Peer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Keep this pair after the unpack benchmarks: BridgeSetup replaces the key file that Package put
// into the bundle.
BENCHMARK(BM_BridgeCalls_Ours)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BridgeCalls_DirectDuktape)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The console table, then the ratios of the median wall times.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                // Stored in seconds per iteration whatever the unit of the benchmark: 250 ms is
                // divided by 1e3 to give 0.25. function_name is the plain name without suffixes
                // such as "/real_time", so the lookups in printRatios match.
                mSeconds[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Looking up a benchmark that did not run, for example because of a filter, inserts 0, and the
    // checks for > 0 then leave out its line.
    void printRatios() {
        double head = mSeconds["BM_HeadPicture_Ours"], tools = mSeconds["BM_HeadPicture_Peer"];
        if (head > 0 && tools > 0) {
            std::printf("head picture 4000 x 3000 JPEG to a 640 x 640 cut: ours %.1f ms, djpeg -scale 1/2 | cjpeg "
                        "-quality 50 %.1f ms: %.2f x (target <= 3 x) %s\n",
                        head * 1e3, tools * 1e3, head / tools, head / tools <= 3 ? "OK" : "OVER");
        }
        double ours = mSeconds["BM_UnpackVerify_Ours"], peer = mSeconds["BM_UnpackVerify_Peer"];
        if (ours > 0 && peer > 0) {
            std::printf("unpack + verify (300 x 16 KiB + 32 MiB): ours %.1f ms, unzip + sha1sum + openssl %.1f ms: "
                        "%.2f x (target <= 1.5 x) %s\n",
                        ours * 1e3, peer * 1e3, ours / peer, ours / peer <= 1.5 ? "OK" : "OVER");
        }
        // One iteration makes kCalls calls, so a median of 0.5 s means 50 us a call.
        double bridge = mSeconds["BM_BridgeCalls_Ours"] / kCalls,
               direct = mSeconds["BM_BridgeCalls_DirectDuktape"] / kCalls;
        if (bridge > 0 && direct > 0) {
            std::printf("bridge call log.d: ours %.2f us a call, a Duktape function %.3f us a call: %.1f x "
                        "(target <= 100 us a call) %s\n",
                        bridge * 1e6, direct * 1e6, bridge / direct, bridge * 1e6 <= 100 ? "OK" : "OVER");
        }
    }

private:
    std::map<std::string, double> mSeconds;
};

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksWithRatios<RatioReporter>(argc, argv);
}
