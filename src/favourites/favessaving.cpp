#include "favourites/favessaving.h"

#include "app/favesfilesaver.h"
#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "favourites/favesdoc.h"
#include "favourites/favesheet.h"

#include <QApplication>

#include <QPointer>
#include <deque>
#include <vector>

namespace FavesSaving {
namespace {

struct Pending {
    quint64 job = 0;
    FavesDoc::Change change;
    Subject subject = Subject::Favourite;
    QString what; // the change, in the words of the alert
};

const QString kFileNotWritten = QStringLiteral(
    "The Favorites file could not be written. Please make sure that the Varolune "
    "folder in the Preferences directory can be written to.");
const QString kFileTooLarge = QStringLiteral(
    "The Favorites file would be larger than %1 MB, more than Varolune can read back, so it was "
    "left as it was. Deleting Favorites or Categories, or shortening long names and notes, makes room.")
    .arg(XmlFile::MaxFileBytes / (1024 * 1024));

// "a", "a and b", "a, b and c".
QString Listed(const QStringList& items)
{
    if (items.size() < 2)
        return items.join(QString());
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + items.last();
}

// The alert of a failed save that undid `undone` (oldest first), and closed
// the sheets titled `closed` that were open over the favourites.
// `tooLarge` when the file was not written because it would have been too
// large to read back: the alert says so, not that the folder is at fault.
void UndoneAlert(Subject subject, const QStringList& undone, const QStringList& closed, bool tooLarge)
{
    QString message;
    QString explanation;
    if (undone.size() > 1) {
        message = QStringLiteral("%1 changes to the Favorites could not be saved.").arg(undone.size());
        explanation = QStringLiteral("They were undone: ") + Listed(undone) + QStringLiteral(". ")
            + (tooLarge ? kFileTooLarge : kFileNotWritten);
    } else {
        const AlertWords text = SaveFailedText(subject);
        message = text.message;
        explanation = tooLarge ? kFileTooLarge : text.explanation;
        if (!undone.isEmpty() && !undone.first().isEmpty()) {
            QString what = undone.first();
            what[0] = what[0].toUpper();
            explanation = what + QStringLiteral(" was undone. ") + explanation;
        }
    }
    for (const QString& title : closed) {
        explanation += QStringLiteral(" The \"") + title
            + QStringLiteral("\" window was closed, and what was entered in it was not saved.");
    }
    VaroGlobals::AlertWarning(message, explanation);
}

std::deque<Pending>& Unlanded()
{
    static std::deque<Pending> pending;
    return pending;
}

std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& Listeners()
{
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;
    return listeners;
}

void Heard(quint64 job, bool ok, bool tooLarge)
{
    std::deque<Pending>& pending = Unlanded();
    if (ok) {
        while (!pending.empty() && pending.front().job <= job)
            pending.pop_front();
        return;
    }
    // A failure of a save already undone (one that went in the same write
    // as an earlier failed one) has nothing left to undo.
    const auto failed = std::find_if(pending.begin(), pending.end(), [job](const Pending& p) { return p.job == job; });
    if (failed == pending.end())
        return;
    const Subject subject = failed->subject;
    // A sheet still open holds elements of the document that the undoing
    // may take away: it closes as if cancelled, and the alert says so, so
    // what was typed in it is not lost unseen.
    QStringList closed;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* sheet = qobject_cast<FaveSheet*>(window); sheet && sheet->isVisible() && sheet->OverFavourites()) {
            closed << sheet->windowTitle();
            sheet->reject();
        }
    }
    // Every later change was made on top of this one and its save is
    // dropped by the save thread: all of them go, last first.
    QStringList undone;
    for (const Pending& p : pending)
        undone << p.what;
    while (!pending.empty()) {
        pending.back().change.Restore();
        pending.pop_back();
    }
    for (const auto& [context, restored] : std::vector(Listeners())) {
        if (context)
            restored();
    }
    UndoneAlert(subject, undone, closed, tooLarge);
}

void Listen()
{
    static const bool listening = [] {
        FavesFileSaver& saver = FavesFileSaver::Instance();
        QObject::connect(&saver, &FavesFileSaver::Saved, &saver, &Heard);
        return true;
    }();
    Q_UNUSED(listening);
}

} // namespace

void Commit(FavesDoc::Change& change, Subject subject)
{
    Listen();
    if (change.Edits().empty())
        return;
    const quint64 job = FavesFileSaver::Instance().Queue(
        FavesDoc::ForSaving(change), VaroGlobals::PrefsFolderItem(QString::fromUtf8(VaroGlobals::FavesFileName)));
    const QString what = change.What();
    Unlanded().push_back({job, std::move(change), subject, what});
}

AlertWords SaveFailedText(Subject subject)
{
    if (subject == Subject::Category)
        return {QStringLiteral("The Category could not be saved."), kFileNotWritten};
    return {QStringLiteral("The selected Favorite could not be saved."),
            QStringLiteral("The related media file may have been moved or modified, or could not be "
                           "accessed by Varolune.")};
}

void SaveFailedAlert(Subject subject, QWidget* owner)
{
    const AlertWords text = SaveFailedText(subject);
    VaroGlobals::AlertWarning(owner, text.message, text.explanation);
}

void OnRestored(QObject* context, std::function<void()> restored)
{
    auto& listeners = Listeners();
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [](const auto& l) { return !l.first; }),
                    listeners.end());
    listeners.emplace_back(context, std::move(restored));
}

int Unsaved() { return int(Unlanded().size()); }

} // namespace FavesSaving
