#pragma once

#include <memory>
#include <string>
#include <vector>

class HTRequest;
class HTAuthenticationDialog;

// What draws the login form: the UI registers one (a modal grouped table of text fields under a navigation bar
// that turns with the device). It tells the dialog its idiom and orientation, shows it, and calls the dialog's
// viewDidDisappear() once a dismissal has finished. Without one, a dialog is a model that tests drive: it counts
// as a phone in portrait, and a dismissed dialog disappears at once.
class HTAuthenticationDialogPresenter {
public:
    virtual ~HTAuthenticationDialogPresenter() = default;
    virtual bool isTablet() const { return false; }
    virtual bool isPortrait() const { return true; }
    virtual void presentDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog) = 0;
    virtual void dismissDialog(const std::shared_ptr<HTAuthenticationDialog>& dialog) = 0;
};

// The modal login form shown when a challenged request found no credentials: one dialog at a time, the other
// requests wait in a list; Login hands the typed credentials to every waiting request that needs the same ones,
// Cancel gives them all up. Main thread only.
class HTAuthenticationDialog : public std::enable_shared_from_this<HTAuthenticationDialog> {
public:
    enum Type { ServerCredentials = 0, ProxyCredentials = 1 };

    // A text field of the form.
    struct Field {
        std::string placeholder;
        std::string text;
        bool secureTextEntry = false;
        bool autocapitalization = false;
        bool autocorrection = false;
        bool firstResponder = false;
    };

    static void presentAuthenticationDialogForRequest(const std::shared_ptr<HTRequest>& request);
    // Dismisses the current dialog.
    static void dismiss();
    static std::shared_ptr<HTAuthenticationDialog> currentDialog();
    static std::vector<std::shared_ptr<HTRequest>> waitingRequests();
    static void setPresenter(std::shared_ptr<HTAuthenticationDialogPresenter> presenter);
    static std::shared_ptr<HTAuthenticationDialogPresenter> presenter();

    const std::shared_ptr<HTRequest>& request() const { return mRequest; }
    int type() const { return mType; }

    // The bar: its title and, in portrait, its prompt.
    std::string title() const;
    std::string prompt() const;
    // The form, as its table asks for it.
    int numberOfSections() const;
    int numberOfRowsInSection(int section) const;
    std::string titleForHeaderInSection(int section) const;
    double heightForHeaderInSection(int section) const;
    std::string titleForFooterInSection(int section) const;
    double heightForFooterInSection(int section) const;
    // nullptr for a row the form does not have.
    Field* textFieldInRow(int row, int section);
    Field* usernameField() { return textFieldInRow(0, 0); }
    Field* passwordField() { return textFieldInRow(1, 0); }
    Field* domainField() { return textFieldInRow(0, 1); }

    // The two buttons.
    void loginWithCredentialsFromDialog();
    void cancelAuthenticationFromDialog();
    std::vector<std::shared_ptr<HTRequest>> requestsRequiringTheseCredentials() const;

    // The presenter's report that the dialog has left the screen.
    void viewDidDisappear();
    void dismissDialog();

private:
    HTAuthenticationDialog() = default;
    void show();
    std::string scheme() const;
    static void presentNextDialog();

    std::shared_ptr<HTRequest> mRequest;
    int mType = ServerCredentials;
    Field mFields[3];
    bool mDisappeared = false;
};
