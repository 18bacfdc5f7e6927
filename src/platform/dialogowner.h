#pragma once
// A dialog in its own loop and the window it belongs to. While a dialog
// runs, the program's events run too, and a window may be closed and
// deleted from any of them; a window that owns a dialog in its loop would
// take the dialog with it. Every modal dialog of a window stands inside a
// DialogOwnerScope of that window: a deleteLater() of the window meanwhile
// (a close of a window that deletes itself on close) waits until the last
// of its dialogs has ended, and work that must not run under the window's
// own dialog (its own close) can be put off until then.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace Platform {

class DialogOwnerScope {
public:
    // `owner`'s window owns the dialog; nullptr: the dialog belongs to no window.
    explicit DialogOwnerScope(QWidget* owner);
    ~DialogOwnerScope();
    DialogOwnerScope(const DialogOwnerScope&) = delete;
    DialogOwnerScope& operator=(const DialogOwnerScope&) = delete;

private:
    QPointer<QWidget> m_window;
};

// A dialog that `window` owns is in its loop.
bool HasDialogUp(const QWidget* window);

// Runs `then` at once when `window` owns no dialog in its loop, else from the
// program's loop once the last one has ended; never once the window is gone.
void AfterDialogs(QWidget* window, std::function<void()> then);

} // namespace Platform
