/*
 * Shows cautions, choices, save questions and messages either as modal message boxes or through an
 * installed alert hook that answers in the user's place. With a hook set, the alert's AlertRecord
 * goes through Ask; otherwise NewBox builds a heap QMessageBox and Run executes it and returns the
 * clicked button's index. Run also serves a hook given each box once it shows, and an unattended
 * hook that takes the texts of a box never shown. The public functions turn button indices into
 * their own numbered answers, with 0 for none.
 */
#include "platform/alerts.h"

#include "platform/dialogowner.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>

namespace Platform {
namespace {
AlertHook& Hook()
{
    // Empty until SetAlertHook; while it is empty, real boxes are shown.
    static AlertHook hook;
    return hook;
}
AlertShownHook& ShownHook()
{
    static AlertShownHook hook;
    return hook;
}
UnattendedAlertHook& UnattendedHook()
{
    static UnattendedAlertHook hook;
    return hook;
}
// Counts every Beep, sounded or not, for BeepCount.
std::atomic<int> g_beeps{0};

// The hook stands for the user at the box: the owner's window waits for
// the answer as it waits for the box.
int Ask(const AlertRecord& record)
{
    const DialogOwnerScope scope(record.owner);
    // With no hook installed the answer is -1, the same as a box left without a click.
    return Hook() ? Hook()(record) : -1;
}

QWidget* WindowOf(QWidget* owner)
{
    return owner ? owner->window() : nullptr;
}

// A box on the heap, over its owner's window or none. Its loop runs the
// program's events: a window that goes meanwhile never frees the box twice,
// and the owner's window waits for the box before it goes.
QMessageBox* NewBox(QMessageBox::Icon icon, const QString& message, const QString& explanation, QWidget* owner)
{
    auto* box = new QMessageBox(icon, QString(), message, QMessageBox::NoButton, WindowOf(owner));
    if (!explanation.isEmpty())
        box->setInformativeText(explanation);
    return box;
}

// The index of the clicked button in `buttons`, -1 for none (also when the
// box went without an answer). The box is gone afterwards.
int Run(QMessageBox* box, QWidget* owner, const QList<QAbstractButton*>& buttons)
{
    // The unattended hook is used only when no shown hook is set: it gets the texts, the box is
    // freed unshown and no button counts as clicked.
    if (!ShownHook() && UnattendedHook()) {
        UnattendedHook()(box->text(), box->informativeText());
        delete box;
        return -1;
    }
    // The guard turns null if the box was deleted during its own event loop, so the reads after
    // exec are skipped.
    QPointer<QMessageBox> guard(box);
    const DialogOwnerScope scope(WindowOf(owner));
    if (ShownHook())
        QTimer::singleShot(0, box, [box] {
            if (ShownHook())
                ShownHook()(box);
        });
    box->exec();
    if (!guard)
        return -1;
    // A button not in the list, or none clicked, gives -1.
    const int answer = buttons.indexOf(box->clickedButton());
    delete box;
    return answer;
}
} // namespace

void SetAlertHook(AlertHook hook) { Hook() = std::move(hook); }
bool HasAlertHook() { return bool(Hook()); }
void SetAlertShownHook(AlertShownHook hook) { ShownHook() = std::move(hook); }
void SetUnattendedAlertHook(UnattendedAlertHook hook) { UnattendedHook() = std::move(hook); }

void Beep()
{
    ++g_beeps;
    // With a hook set the beep is only counted, so hooked runs stay silent.
    if (!HasAlertHook())
        QApplication::beep();
}

int BeepCount() { return g_beeps.load(); }

void ShowCaution(QWidget* owner, const QString& message, const QString& explanation)
{
    AlertRecord record{AlertRecord::Caution, message, explanation, {QStringLiteral("OK")}, WindowOf(owner)};
    if (HasAlertHook()) {
        Ask(record);
        return;
    }
    QMessageBox* box = NewBox(QMessageBox::Warning, message, explanation, owner);
    Run(box, owner, {box->addButton(QMessageBox::Ok)});
}

void ShowCaution(const QString& message, const QString& explanation)
{
    ShowCaution(nullptr, message, explanation);
}

int ShowChoice(QWidget* owner, const QString& message, const QString& explanation,
               const QString& actionCaption, const QString& cancelCaption)
{
    AlertRecord record{AlertRecord::Choice, message, explanation, {actionCaption}, WindowOf(owner)};
    if (!cancelCaption.isEmpty())
        record.buttons << cancelCaption;
    int answer = -1;
    if (HasAlertHook()) {
        answer = Ask(record);
    } else {
        // A single-button choice shows no icon; one with a cancel shows as a warning.
        QMessageBox* box = NewBox(cancelCaption.isEmpty() ? QMessageBox::NoIcon : QMessageBox::Warning, message,
                                  explanation, owner);
        QPushButton* action = box->addButton(actionCaption, QMessageBox::AcceptRole);
        QPushButton* cancel = cancelCaption.isEmpty() ? nullptr : box->addButton(cancelCaption, QMessageBox::RejectRole);
        box->setDefaultButton(action);
        if (cancel)
            box->setEscapeButton(cancel);
        answer = Run(box, owner, {action, cancel});
    }
    // Results are 1 for the action, 2 for cancel and 0 for no answer, so a hook answer of 0
    // returns 1.
    if (answer == 0)
        return 1;
    // Index 1 means cancel only when a cancel exists: otherwise Esc with no escape button gives a
    // null clicked button, which would match the list's null entry.
    if (answer == 1 && !cancelCaption.isEmpty())
        return 2;
    return 0;
}

int ShowChoice(const QString& message, const QString& explanation,
               const QString& actionCaption, const QString& cancelCaption)
{
    return ShowChoice(nullptr, message, explanation, actionCaption, cancelCaption);
}

int ShowSaveQuestion(QWidget* owner, const QString& message, const QString& explanation,
                     const QString& saveCaption, const QString& dontSaveCaption)
{
    AlertRecord record{AlertRecord::Choice, message, explanation,
                       {saveCaption, dontSaveCaption, QStringLiteral("Cancel")}, WindowOf(owner)};
    int answer = -1;
    if (HasAlertHook()) {
        answer = Ask(record);
    } else {
        QMessageBox* box = NewBox(QMessageBox::Warning, message, explanation, owner);
        QPushButton* save = box->addButton(saveCaption, QMessageBox::AcceptRole);
        QPushButton* dontSave = box->addButton(dontSaveCaption, QMessageBox::DestructiveRole);
        QPushButton* cancel = box->addButton(QMessageBox::Cancel);
        box->setDefaultButton(save);
        box->setEscapeButton(cancel);
        answer = Run(box, owner, {save, dontSave, cancel});
    }
    // Indices 0, 1 and 2 become 1 for save, 2 for don't save and 3 for cancel; -1 or an
    // out-of-range hook answer gives 0.
    return answer >= 0 && answer <= 2 ? answer + 1 : 0;
}

int ShowSaveQuestion(const QString& message, const QString& explanation,
                     const QString& saveCaption, const QString& dontSaveCaption)
{
    return ShowSaveQuestion(nullptr, message, explanation, saveCaption, dontSaveCaption);
}

void ShowMessage(QWidget* owner, const QString& text)
{
    AlertRecord record{AlertRecord::Message, text, QString(), {QStringLiteral("OK")}, WindowOf(owner)};
    if (HasAlertHook()) {
        Ask(record);
        return;
    }
    QMessageBox* box = NewBox(QMessageBox::NoIcon, text, QString(), owner);
    Run(box, owner, {box->addButton(QMessageBox::Ok)});
}

void ShowMessage(const QString& text)
{
    ShowMessage(nullptr, text);
}

} // namespace Platform
