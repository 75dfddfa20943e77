// What the chat cell tests share: a small table screen hosting chat rows as the chat screen does, a stand-in for
// the media pipeline's upload items, messages and frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/globals/ZRGlobals.h"
#include "app/shell/ZRViewController.h"
#include "app/testing/ShellScreenFixture.h"
#include "core/chat/ChatTables.h"
#include "core/chat/ChatVideoTransfer.h"
#include "core/chat/MessagesMgr.h"
#include "core/chat/ZRChatServices.h"
#include "core/chat/ZRMessage.h"
#include "core/chat/ZRMessageManager.h"
#include "core/model/ZRUser.h"
#include "core/packets/ZRCommand.h"
#include "core/services/ZRCoreServices.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Literals.h"
#include "platform/foundation/PlatformJson.h"
#include "platform/foundation/String.h"
#include "platform/ui/kit/UITableView.h"
#include "social/chat/ChatMessageCell.h"
#include "social/chat/ChatMessageDateCell.h"
#include "social/chat/ChatRefreshHeaderView.h"
#include "widgets/controls/ZRTableView.h"

namespace chatcelltest {

using apptest::ShellScreenFixture;

// The signed-in user's side of the conversation. Messages with this sender are the ones a cell
// treats as its own, and the tests read the same user as 7 in frame bodies and in the table name
// messages7.
constexpr std::uint32_t kMe = ShellScreenFixture::kSignedInUserId;
constexpr std::uint32_t kPeer = 21;

// Builds on the source directory given at compile time, so the goldens are found from whatever
// working directory the tests start in.
inline std::string goldens() {
    return std::string(KM_SOURCE_DIR) + "/social/tests/goldens";
}

// ---- messages

inline std::shared_ptr<ZRMessage> message(std::uint32_t sender, std::uint32_t msgId, std::uint32_t type,
                                          std::string content, std::int32_t state) {
    auto m = ZRMessage::create();
    m->setSenderId(sender);
    // The receiver is derived from the sender, so a message runs between the two users: from kMe
    // it goes to 21, and from 21 it goes back to kMe.
    m->setReceiverId(sender == kMe ? kPeer : kMe);
    m->setMsgId(msgId);
    m->setMsgType(type);
    m->setContent(std::move(content));
    m->setState(state);
    // A fixed creation time keeps the messages independent of the clock on which the tests run.
    m->setCreateTime(std::string("2026-12-14 09:30:00"));
    return m;
}

// Delivered is the default state because it is at rest: no spinner, no failed icon, and the long
// press is allowed. A test names a state when it is about another one.
inline std::shared_ptr<ZRMessage> text(std::uint32_t sender, std::uint32_t msgId, std::string content,
                                       std::int32_t state = ZRMessage::kStateDelivered) {
    return message(sender, msgId, ZRMessage::kTypeText, std::move(content), state);
}

// The content is either a web address or a local file path. The cells tell an uploaded video from
// one still to be uploaded by it, so a test picks the state and the content together.
inline std::shared_ptr<ZRMessage> video(std::uint32_t sender, std::uint32_t msgId, std::string content,
                                        std::int32_t state = ZRMessage::kStateDelivered) {
    return message(sender, msgId, ZRMessage::kTypeVideo, std::move(content), state);
}

// ---- the host

// A table screen showing chat rows as the chat screen does: a message cell ("chatCell") for a message, a date cell
// ("timeCell") for a text; it is the cells' delegate and records what they tell it.
class ChatCellHost : public ZRViewController,
                     public pf::UITableViewDataSource,
                     public pf::UITableViewDelegate,
                     public ChatMessageCellDelegate,
                     public ZRMessageManagerDelegate,
                     public ChatRefreshHeaderDelegate {
public:
    // A pull-down header above the list, as the chat screen places it; the table's scrolls reach it.
    void addRefreshHeader() {
        // At y -65 with height 65 the header ends exactly where the first row begins, so it is out
        // of sight at offset 0 and comes into view when the list is pulled down.
        header = pf::UIView::create<ChatRefreshHeaderView>(pf::CGRectMake(0, -65, gScreenBounds.size.width, 65));
        header->setDelegate(std::dynamic_pointer_cast<ChatRefreshHeaderDelegate>(self()));
        mTable->addSubview(header);
    }
    void scrollViewDidScroll(pf::UIScrollView&) override {
        // The host is the table's delegate, so scrolls arrive here and must be passed on by hand.
        // Hosts without addRefreshHeader have a null header and skip this.
        if (header) header->scrollViewDidScroll();
    }
    void chatRefreshOnTriggerRefresh() override { calls.push_back("refresh"); }

    using Row = std::variant<std::shared_ptr<ZRMessage>, std::string>;

    // Shows the shared message manager's conversation with the peer (window 0) and follows its changes.
    void followManager() {
        auto manager = ZRMessageManager::shareMessageManager();
        // The delegate is set before the record is loaded, so that the reload caused by loading
        // reaches this host and fills the rows.
        manager->setDelegate(std::dynamic_pointer_cast<ZRMessageManagerDelegate>(self()));
        manager->loadChatRecordWithUser(ZRUser::initWithUserId(kPeer), false);
    }
    void messageReloadData() override {
        // The rows are rebuilt from scratch, not merged. The manager's array mixes messages with
        // separator strings; an entry of another kind gets no row, so row numbers follow this
        // filtered list.
        rows.clear();
        for (const auto& row : ZRMessageManager::shareMessageManager()->messageArray()) {
            if (auto m = std::dynamic_pointer_cast<ZRMessage>(row)) {
                rows.push_back(m);
            } else if (auto s = pf::as<pf::String>(row)) {
                rows.push_back(s->stringValue());
            }
        }
        // The table does not exist until loadView has run, and rows collected earlier are shown
        // when it first loads.
        if (mTable) mTable->reloadData();
    }
    void messageReceipt(bool delivered) override {
        calls.push_back(delivered ? "receipt YES" : "receipt NO");
        // The rows share their message objects with the manager, so a reload is enough for the
        // cells to read the new state; the rows themselves stay as they are.
        if (mTable) mTable->reloadData();
    }

    void loadView() override {
        ZRViewController::loadView();
        mTable = ZRTableView::create(bounds(), pf::UITableViewStylePlain);
        mTable->setBackgroundColor(gColorBackground);
        mTable->setSeparatorStyle(pf::UITableViewCellSeparatorStyleNone);
        // The table asks for interface pointers, and self() is cast to the one wanted. The host
        // therefore has to be held by a shared pointer by the time its view loads.
        mTable->setDataSource(std::dynamic_pointer_cast<pf::UITableViewDataSource>(self()));
        mTable->setDelegate(std::dynamic_pointer_cast<pf::UITableViewDelegate>(self()));
        mWrapperView->addSubview(mTable);
    }

    long tableViewNumberOfRowsInSection(pf::UITableView&, long) override { return static_cast<long>(rows.size()); }

    std::shared_ptr<pf::UITableViewCell> tableViewCellForRowAtIndexPath(pf::UITableView& table,
                                                                        const pf::NSIndexPath& indexPath) override {
        const Row& row = rows.at(static_cast<std::size_t>(indexPath.row));
        if (auto m = std::get_if<std::shared_ptr<ZRMessage>>(&row)) {
            auto cell = std::dynamic_pointer_cast<ChatMessageCell>(table.dequeueReusableCellWithIdentifier("chatCell"));
            if (!cell) {
                cell = ChatMessageCell::create(pf::UITableViewCellStyleDefault, "chatCell", nullptr);
                // The delegate is set when a cell is made, and a dequeued cell keeps it, since
                // nothing here clears it.
                cell->setCellDelegate(std::dynamic_pointer_cast<ChatMessageCellDelegate>(self()));
            }
            // The avatar, window state and first-chat flag go in before setMessage, because
            // setting the message picks the bubble from the flag; set later, a reused cell would
            // be styled with the value of its previous row.
            cell->avatar()->setImage(gDefaultAvatarImage);
            cell->setWindowState(0);
            cell->setPrepareToSend(prepareToSend);
            cell->setMessage(*m);
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<ChatMessageDateCell>(table.dequeueReusableCellWithIdentifier("timeCell"));
        if (!cell) {
            cell = ChatMessageDateCell::create(pf::UITableViewCellStyleDefault, "timeCell");
        }
        cell->setInfoWithText(std::get<std::string>(row));
        return cell;
    }

    std::optional<pf::CGFloat> tableViewHeightForRowAtIndexPath(pf::UITableView&,
                                                                const pf::NSIndexPath& indexPath) override {
        const Row& row = rows.at(static_cast<std::size_t>(indexPath.row));
        if (auto m = std::get_if<std::shared_ptr<ZRMessage>>(&row)) {
            // The height comes from the message and not from a cell, so the table can place rows
            // that have no cell yet. It has to agree with what the cell lays out.
            return (*m)->fullHeight();
        }
        return ChatMessageDateCell::kHeight;
    }

    void chatMessageCellDidPressAvatar(ChatMessageCell& cell) override {
        // A cell without a message is recorded as 0 instead of being dereferenced.
        calls.push_back("avatar " + std::to_string(cell.message() ? cell.message()->msgId() : 0));
    }
    void chatMessageDidRemoveMessage(const std::shared_ptr<ZRMessage>& m) override {
        // The removal is recorded and nothing else: the row stays in the list, so the row numbers
        // a test uses remain valid after a delete.
        calls.push_back("remove " + std::to_string(m->msgId()));
    }
    void chatMessageReload(const std::shared_ptr<ZRMessage>& m) override {
        calls.push_back("reload " + std::to_string(m->msgId()));
        mTable->reloadData();
    }

    // The cell of the row, while it shows.
    template <class T = ChatMessageCell> T* cellAt(long row) {
        // Null when the row has no cell on screen or its cell is of another type. The pointer
        // belongs to the table, which may give the cell to another row on a reload, so tests ask
        // again after one.
        return dynamic_cast<T*>(mTable->cellForRowAtIndexPath(pf::NSIndexPath::indexPathForRowInSection(row, 0)));
    }

    const char* className() const override { return "ChatCellHost"; }

    std::vector<Row> rows;
    std::shared_ptr<ChatRefreshHeaderView> header;
    // The first-chat flag handed to the cells; it has to be set before the rows are loaded.
    char prepareToSend = 0;
    // The callbacks in the order they came, as short texts such as "avatar 11" or "receipt YES",
    // so a test can compare the whole list and notice an extra call as well.
    std::vector<std::string> calls;
    std::shared_ptr<ZRTableView> mTable;
};

// ---- the upload items

// A video upload under the test's control: it moves only when told to.
struct FakeUploadItem : ZRVideoTransferItemInterface, std::enable_shared_from_this<FakeUploadItem> {
    // The name without the ending that fileName and snapshotName add. For a video at rec1.mp4 it
    // is "chat/rec1.mp4", which gives "chat/rec1.mp4.mp4" and "chat/rec1.mp4.jpg".
    std::string name;
    float done = 0;
    bool started = false;
    // Weak, so the fake does not keep its observers alive; tell skips those that are gone.
    std::vector<std::weak_ptr<ZRVideoTransferItemDelegate>> observers;

    std::shared_ptr<pf::Dictionary> dictionary() const override {
        // The same key is read by the factory's initWithDictionary, so an item can be rebuilt from
        // this dictionary under its old name.
        return pf::mutableDict({{"ZRFileName", pf::str(name)}});
    }
    void setSnapshot(const ZRPicture&, std::uint32_t) override {}
    bool startUploadingFile() override {
        // Notes the start and reports success, with no file needed on disk; the progress stays 0
        // until the test calls advance or finish.
        started = true;
        return true;
    }
    std::string fileName() const override { return name + ".mp4"; }
    std::string snapshotName() const override { return name + ".jpg"; }
    float progress() const override { return done; }
    void attachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>& o) override { observers.push_back(o); }
    void detachDelegate(const std::shared_ptr<ZRVideoTransferItemDelegate>&) override { observers.clear(); }

    template <class F> void tell(F f) {
        auto self = shared_from_this();
        // Goes over a copy, because an observer may attach or detach itself while it is being
        // told, which would invalidate an iteration over the list itself. The item holds itself
        // alive for the same stretch.
        for (auto& o : std::vector<std::weak_ptr<ZRVideoTransferItemDelegate>>(observers)) {
            if (auto d = o.lock()) f(*d, self);
        }
    }
    void advance(float progress) {
        // The value is stored before the observers are told, so one that reads progress() in its
        // callback gets the new figure.
        done = progress;
        tell([](ZRVideoTransferItemDelegate& d, const auto& item) { d.transferItemDidUpdate(item); });
    }
    void finish() {
        done = 1;
        tell([](ZRVideoTransferItemDelegate& d, const auto& item) { d.transferItemDidUploadFile(item); });
    }
    void fail() {
        tell([](ZRVideoTransferItemDelegate& d, const auto& item) { d.transferItemDidFail(item); });
    }
};

struct FakeUploadItems : ZRVideoTransferItemFactory {
    std::vector<std::shared_ptr<FakeUploadItem>> made;
    std::shared_ptr<ZRVideoTransferItemInterface> initPublicWithPath(const std::string& path) override {
        auto item = std::make_shared<FakeUploadItem>();
        // Keeps what follows the last slash. Without a slash rfind gives npos, and adding 1 wraps
        // it to 0, so the whole path is taken.
        item->name = "chat/" + path.substr(path.rfind('/') + 1);
        made.push_back(item);
        return item;
    }
    std::shared_ptr<ZRVideoTransferItemInterface>
    initWithDictionary(const std::shared_ptr<pf::Dictionary>& d) override {
        auto name = pf::as<pf::String>(d ? d->objectForKey("ZRFileName") : nullptr);
        // A null dictionary or one without a name gives no item, and nothing is added to made, so
        // made counts just the items handed out.
        if (!name) return nullptr;
        auto item = std::make_shared<FakeUploadItem>();
        item->name = name->stringValue();
        made.push_back(item);
        return item;
    }
};

// ---- frames and the stored rows

inline pf::Id parsed(const std::string& json) {
    return pf::PlatformJson::JSONObjectWithData(json);
}

// The bodies keep the order in which the server lists its frames, so index 1 is the second message
// sent.
inline std::vector<pf::Id> bodies(const ShellScreenFixture& fx, std::uint32_t command) {
    std::vector<pf::Id> result;
    for (const auto& frame : fx.appServer.frames(command)) {
        result.push_back(parsed(frame.body));
    }
    return result;
}

// The output of Debian's sqlite3 shell for one statement on the chat database (an independent reader).
inline std::string stored(const ShellScreenFixture& fx, const std::string& statement) {
    // The statement stands between double quotes in the shell line, so its text values need single
    // quotes. Errors are sent to the same output and so show up in the failed comparison instead
    // of an empty result.
    const std::string line = "sqlite3 '" + fx.home.library() + "/TobbetMsg.sqlite' \"" + statement + "\" 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // Reads until the pipe is empty, so the output may be longer than the buffer. Each result
        // row ends in a newline, which is why the tests expect "3\n"; a shell that cannot be
        // started gives an empty string.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The chat singletons as a fresh process has them.
inline void resetChat() {
    // Called before sign-in and after the fixture is gone, so that neither a conversation nor a
    // running upload is carried from one test to the next.
    ZRMessageManager::resetShared();
    ChatVideoTransfer::resetShared();
    ZRResetChatSingletons();
}

} // namespace chatcelltest
