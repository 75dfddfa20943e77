/*
 * Queues login forms so that one is up at a time, and passes what the user types to the requests
 * that were challenged. A request arriving while a dialog is current goes into a waiting list;
 * otherwise it gets a dialog, which the presenter shows. Login and cancel settle the dialog's own
 * request together with the matching waiting ones, then dismiss. The dismissal must end in
 * viewDidDisappear(), which frees the current slot and schedules the next waiting request. The
 * state is one unlocked static shared by all dialogs.
 */
#include "http/HTAuthenticationDialog.h"

#include "http/HTRequest.h"
#include "platform/base/RunLoop.h"
#include "platform/foundation/AsciiText.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/net/URL.h"

#include <algorithm>

namespace {

// The reference in current keeps the shown dialog alive; waiting holds requests in arrival order,
// without the one the current dialog belongs to.
struct DialogState {
    std::shared_ptr<HTAuthenticationDialog> current;
    std::vector<std::shared_ptr<HTRequest>> waiting;
    std::shared_ptr<HTAuthenticationDialogPresenter> presenter;
};

DialogState& state() {
    static DialogState s;
    return s;
}

} // namespace

void HTAuthenticationDialog::setPresenter(std::shared_ptr<HTAuthenticationDialogPresenter> presenter) {
    state().presenter = std::move(presenter);
}

std::shared_ptr<HTAuthenticationDialogPresenter> HTAuthenticationDialog::presenter() {
    return state().presenter;
}

std::shared_ptr<HTAuthenticationDialog> HTAuthenticationDialog::currentDialog() {
    return state().current;
}

std::vector<std::shared_ptr<HTRequest>> HTAuthenticationDialog::waitingRequests() {
    return state().waiting;
}

void HTAuthenticationDialog::presentAuthenticationDialogForRequest(const std::shared_ptr<HTRequest>& request) {
    auto& s = state();
    if (s.current) {
        s.waiting.push_back(request);
        return;
    }
    auto dialog = std::shared_ptr<HTAuthenticationDialog>(new HTAuthenticationDialog());
    s.current = dialog;
    dialog->mRequest = request;
    // Exactly 2 selects the proxy form; any other value gives the server form.
    dialog->mType = request->authenticationNeeded() == 2 ? ProxyCredentials : ServerCredentials;
    dialog->show();
}

void HTAuthenticationDialog::show() {
    // The order matters: login and textFieldInRow() rely on index 0 for user, 1 for password and 2
    // for domain.
    mFields[0] = Field{"User", "", false};
    mFields[1] = Field{"Password", "", true};
    mFields[2] = Field{"Domain", "", false};
    mFields[0].firstResponder = true;
    if (auto p = presenter()) p->presentDialog(shared_from_this());
}

std::string HTAuthenticationDialog::scheme() const {
    return mType == ProxyCredentials ? mRequest->proxyAuthenticationScheme() : mRequest->authenticationScheme();
}

std::string HTAuthenticationDialog::title() const {
    if (mType == ProxyCredentials) return mRequest->proxyHost();
    auto u = mRequest->url();
    return u ? u->host() : std::string();
}

std::string HTAuthenticationDialog::prompt() const {
    auto p = presenter();
    if (p && !p->isPortrait()) return {};
    return mType == ProxyCredentials ? "Login to this secure proxy server." : "Login to this secure server.";
}

int HTAuthenticationDialog::numberOfSections() const {
    // NTLM alone adds a second section, which holds the single domain row.
    return scheme() == pf::kCFHTTPAuthenticationSchemeNTLM ? 2 : 1;
}

int HTAuthenticationDialog::numberOfRowsInSection(int section) const {
    return section == 0 ? 2 : 1;
}

std::string HTAuthenticationDialog::titleForHeaderInSection(int section) const {
    return section == 0 ? mRequest->authenticationRealm() : std::string();
}

double HTAuthenticationDialog::heightForHeaderInSection(int section) const {
    if (section != 0) return 0;
    auto p = presenter();
    return p && p->isTablet() ? 54 : 30;
}

std::string HTAuthenticationDialog::titleForFooterInSection(int section) const {
    // Only the last section has a footer, so with NTLM it sits under the domain row and not under
    // the password.
    if (section != numberOfSections() - 1) return {};
    auto u = mRequest->url();
    // The server's scheme decides, for both types.
    if (mRequest->authenticationScheme() == pf::kCFHTTPAuthenticationSchemeBasic &&
        !(u && pf::asciiLowercase(u->scheme()) == "https"))
        return "Password will be sent in the clear.";
    return "Password will be sent securely.";
}

double HTAuthenticationDialog::heightForFooterInSection(int section) const {
    return section == numberOfSections() - 1 ? 30 : 0;
}

HTAuthenticationDialog::Field* HTAuthenticationDialog::textFieldInRow(int row, int section) {
    if (section < 0 || section >= numberOfSections() || row < 0 || row >= numberOfRowsInSection(section))
        return nullptr;
    // With NTLM, row 0 of section 1 gives mFields[2]. With another scheme section 1 fails the
    // range check, so domainField() returns nullptr and callers must test for it.
    return &mFields[section == 0 ? row : 2];
}

// A waiting request matches when the kind of challenge, host, port, URL scheme and realm all
// agree; one without a URL never does. The dialog's own request comes last and is included even
// when nothing matches.
std::vector<std::shared_ptr<HTRequest>> HTAuthenticationDialog::requestsRequiringTheseCredentials() const {
    std::vector<std::shared_ptr<HTRequest>> out;
    auto mine = mRequest->url();
    for (auto& r : state().waiting) {
        auto u = r->url();
        if (r->authenticationNeeded() != mRequest->authenticationNeeded() || !u || !mine) continue;
        if (u->host() != mine->host() || u->port() != mine->port() || u->scheme() != mine->scheme()) continue;
        if (r->authenticationRealm() != mRequest->authenticationRealm()) continue;
        out.push_back(r);
    }
    out.push_back(mRequest);
    return out;
}

void HTAuthenticationDialog::loginWithCredentialsFromDialog() {
    auto me = shared_from_this();
    bool ntlm = scheme() == pf::kCFHTTPAuthenticationSchemeNTLM;
    std::string user = mFields[0].text, password = mFields[1].text, domain = mFields[2].text;
    auto& waiting = state().waiting;
    // The loop walks a separate list of matches, so erasing from waiting does not disturb it and r
    // stays valid. The own request is not in waiting, and for it the erase does nothing.
    for (auto& r : requestsRequiringTheseCredentials()) {
        if (mType == ProxyCredentials) {
            r->setProxyUsername(user);
            r->setProxyPassword(password);
            if (ntlm) r->setProxyDomain(domain);
        } else {
            r->setUsername(user);
            r->setPassword(password);
            if (ntlm) r->setDomain(domain);
        }
        r->retryUsingSuppliedCredentials();
        waiting.erase(std::remove(waiting.begin(), waiting.end(), r), waiting.end());
    }
    dismissDialog();
}

void HTAuthenticationDialog::cancelAuthenticationFromDialog() {
    // Holds the dialog until the method returns, since dismissing can drop the reference in the
    // shared state.
    auto me = shared_from_this();
    auto& waiting = state().waiting;
    for (auto& r : requestsRequiringTheseCredentials()) {
        r->cancelAuthentication();
        waiting.erase(std::remove(waiting.begin(), waiting.end(), r), waiting.end());
    }
    dismissDialog();
}

void HTAuthenticationDialog::dismiss() {
    if (auto current = state().current) {
        if (auto p = presenter())
            p->dismissDialog(current);
        else
            current->viewDidDisappear();
    }
}

// A dialog that is no longer current is dismissed on its own, leaving the current one up.
void HTAuthenticationDialog::dismissDialog() {
    if (state().current.get() == this) {
        dismiss();
        return;
    }
    auto me = shared_from_this();
    if (auto p = presenter())
        p->dismissDialog(me);
    else
        viewDidDisappear();
}

void HTAuthenticationDialog::viewDidDisappear() {
    // A repeated report is ignored; otherwise it would schedule a second turn of the queue.
    if (mDisappeared) return;
    mDisappeared = true;
    auto me = shared_from_this(); // alive for the rest of this call
    auto& s = state();
    if (s.current.get() == this) s.current.reset();
    // The next dialog comes from the run loop 0.05 seconds later, not from inside this call, so
    // the dismissing code finishes first. The block captures nothing and does not depend on this
    // dialog.
    pf::RunLoop::current()->performAfterDelay([] { presentNextDialog(); }, 0.05);
}

void HTAuthenticationDialog::presentNextDialog() {
    auto& s = state();
    if (s.waiting.empty()) return;
    // The request leaves the list before it is presented. If another dialog became current during
    // the delay, presenting puts it back at the end of the list.
    auto next = s.waiting.front();
    s.waiting.erase(s.waiting.begin());
    presentAuthenticationDialogForRequest(next);
}
