/*
 * Counts the DialogOwnerScope objects standing for each top-level window in one shared table. The
 * first scope of a window installs a shared filter that swallows the window's DeferredDelete while
 * its count is above zero and marks the delete as asked. The last scope to go erases the entry,
 * queues the work AfterDialogs put off and asks the delete again.
 */
#include "platform/dialogowner.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

namespace Platform {
namespace {

// dialogs counts standing scopes; after keeps put-off work in the order given; gone is the
// destroyed connection, cut when the entry ends.
struct Owned {
    int dialogs = 0;
    bool deleteAsked = false;
    QList<std::function<void()>> after;
    QMetaObject::Connection gone;
};

QHash<const QObject*, Owned>& Windows()
{
    static QHash<const QObject*, Owned> windows;
    return windows;
}

// Holds back the deletion of a window whose dialog runs: the deletion is
// asked again once the dialog has ended.
class DeleteHold : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        const auto found = Windows().find(watched);
        if (found == Windows().end() || found->dialogs == 0)
            return false;
        found->deleteAsked = true;
        return true;
    }
};

DeleteHold* Hold()
{
    static DeleteHold* hold = new DeleteHold;
    return hold;
}

} // namespace

DialogOwnerScope::DialogOwnerScope(QWidget* owner)
    : m_window(owner ? owner->window() : nullptr)
{
    if (!m_window)
        return;
    Owned& owned = Windows()[m_window.data()];
    // Only the first scope installs the filter and connection; a second scope of the same window
    // just counts, 1 becomes 2.
    if (owned.dialogs++ > 0)
        return;
    m_window->installEventFilter(Hold());
    // A window deleted outright (never by deleteLater) takes its entry along.
    const QObject* key = m_window.data();
    owned.gone = QObject::connect(m_window.data(), &QObject::destroyed, Hold(), [key] { Windows().remove(key); });
}

DialogOwnerScope::~DialogOwnerScope()
{
    if (!m_window)
        return;
    const auto found = Windows().find(m_window.data());
    if (found == Windows().end() || --found->dialogs > 0)
        return;
    // Moved out before erasing, so the queued work and the connection outlive the entry.
    Owned owned = std::move(*found);
    Windows().erase(found);
    QObject::disconnect(owned.gone);
    m_window->removeEventFilter(Hold());
    QWidget* window = m_window.data();
    for (std::function<void()>& then : owned.after)
        QTimer::singleShot(0, window, std::move(then));
    if (owned.deleteAsked)
        window->deleteLater();
}

bool HasDialogUp(const QWidget* window)
{
    const auto found = Windows().constFind(window ? window->window() : nullptr);
    return found != Windows().cend() && found->dialogs > 0;
}

void AfterDialogs(QWidget* window, std::function<void()> then)
{
    if (!window)
        return;
    const auto found = Windows().find(window->window());
    if (found == Windows().end() || found->dialogs == 0) {
        then();
        return;
    }
    found->after.append(std::move(then));
}

} // namespace Platform
