/*
 * Lays the same generated texts out on the main thread and on a run-loop thread, with one Pango
 * measurer shared by both, and expects equal results. Each layout is flattened into one string per
 * text, so a plain vector comparison covers frames, tokens, links and heights. The worker hands
 * its strings back through a promise, and the main thread waits for them before it stops and joins
 * the worker.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "platform/base/Thread.h"
#include "platform/ui/graphics/PangoTextMeasurer.h"
#include "widgets/text/RTImageNode.h"
#include "widgets/text/RTLinkNode.h"
#include "widgets/text/UIRichText.h"

namespace {

// Mixed texts: mentions, links, face codes, CJK, Latin and emoji.
std::vector<std::string> mixedTexts(int count) {
    const char* parts[] = {"hello",      "@amy",     "@小明",      "http://kemmo.example/v/42",
                           "[/01]",      "[/46]",    "视频很好看", "great",
                           "\U0001F60A", "nice one", "分享",       "[/00]",
                           "@bob:",      "wow!!!",   "\n"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated. Each text
    // gets 2 to 13 parts.
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        const int words = 2 + int(random() % 12);
        for (int w = 0; w < words; ++w) {
            text += parts[random() % std::size(parts)];
            // Two times in three on average a space follows; otherwise parts touch, as in
            // "hello@amy", which tests where a run ends.
            if (random() % 3) text += ' ';
        }
        texts.push_back(text);
    }
    return texts;
}

// Every run of every text, with its frame, and each height.
std::vector<std::string> layOut(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& text : texts) {
        auto rich = UIRichText::initWithText(text);
        // The parity of the byte length picks the setting, so both threads choose the same one for
        // a given text.
        rich->setLinkPrefix(text.size() % 2 == 0);
        rich->setContrainedWidth(240);
        rich->layoutIfNeeded();
        std::string line;
        // Holds only the numbers; tokens are appended to the string directly because their length
        // has no bound. %g keeps six significant digits, so smaller differences do not show.
        char number[96];
        auto add = [&](char kind, const RTNode& node) {
            const pf::CGRect f = node.frame();
            std::snprintf(number, sizeof number, "%c%g,%g,%g,%g:", kind, f.origin.x, f.origin.y, f.size.width,
                          f.size.height);
            line += number + node.token() + "|";
        };
        for (const auto& n : rich->textNodes())
            add('T', *n);
        for (const auto& n : rich->linkNodes()) {
            add('L', *n);
            line += n->link() + "|";
        }
        for (const auto& n : rich->imageNodes())
            add('F', *n);
        std::snprintf(number, sizeof number, "h%g", rich->size().height);
        out.push_back(line + number);
    }
    return out;
}

TEST(RichTextThreadsTest, AThousandTextsLaidOutOnTwoThreadsAtOnceGiveEqualResults) {
    auto pango = pf::PangoTextMeasurer::create();
    ASSERT_NE(pango, nullptr);
    pf::TextMeasurer::setShared(pango);
    const std::vector<std::string> texts = mixedTexts(1000);
    auto worker = pf::Thread::createRunLoopThread();
    worker->setName("com.kemmo.network");
    ASSERT_TRUE(worker->start());
    std::promise<std::vector<std::string>> fromWorker;
    // The task borrows texts and fromWorker by reference, so both must outlive it; get() and
    // join() below see to that.
    worker->perform([&] { fromWorker.set_value(layOut(texts)); });
    const std::vector<std::string> onMain = layOut(texts);
    const std::vector<std::string> onWorker = fromWorker.get_future().get();
    worker->cancel();
    worker->join();
    ASSERT_EQ(onMain.size(), texts.size());
    EXPECT_EQ(onMain, onWorker);
    std::size_t links = 0, faces = 0;
    for (const auto& line : onMain) {
        // Counts texts, not links: a link's tag stands behind the "|" that ends the previous
        // entry, or opens the line when there are no text runs.
        links += line.find("|L") != std::string::npos || line.rfind("L", 0) == 0;
        faces += line.find('F') != std::string::npos;
    }
    EXPECT_GT(links, 100u) << "the texts hold links";
    EXPECT_GT(faces, 100u) << "and faces";
    pf::TextMeasurer::setShared(nullptr);
}

} // namespace
