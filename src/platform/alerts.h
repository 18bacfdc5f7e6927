#pragma once
// Modal alerts and message boxes, with a hook through which tests record and
// answer every alert instead of leaving a modal window on screen.
//
// An alert belongs to the window it is about, shown over it, or to no window
// at all; never to whichever window happens to be active, which may be
// another document's window that closes by itself while the alert is up.
// Its owner's window stays while the alert runs its loop (see
// dialogowner.h). The forms without an owner show an alert of no window.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QMessageBox;

namespace Platform {

struct AlertRecord {
    enum Kind { Caution, Choice, Message };
    Kind kind = Message;
    QString message;       // headline (or the whole text of a plain message box)
    QString explanation;   // text under the headline, empty for a plain message box
    QStringList buttons;   // button captions, the default/action button first
    QPointer<QWidget> owner;  // the window the alert is shown over, null for none
};

// A test hook answers an alert with the index of the pressed button in
// AlertRecord::buttons (a negative or out-of-range answer means "no button").
using AlertHook = std::function<int(const AlertRecord&)>;

void SetAlertHook(AlertHook hook);   // empty hook: real modal windows again
bool HasAlertHook();

// Tests that drive the real alert: with no alert hook, each box is handed
// over once it is shown, from inside its loop; the test answers it through
// its buttons whenever its case needs.
using AlertShownHook = std::function<void(QMessageBox* box)>;
void SetAlertShownHook(AlertShownHook hook);

// Test processes: an alert that would wait on screen with nobody there to
// answer it (neither hook set) is handed here instead and goes unanswered,
// so a failure reported late, after the test that caused it, never holds the
// run. Its text reaches the hook for the log.
using UnattendedAlertHook = std::function<void(const QString& message, const QString& explanation)>;
void SetUnattendedAlertHook(UnattendedAlertHook hook);

// Beeps; counted so tests can check that a call beeped.
void Beep();
int BeepCount();

// Caution alert with a headline, an explanation and its default button alone.
void ShowCaution(QWidget* owner, const QString& message, const QString& explanation);
void ShowCaution(const QString& message, const QString& explanation);

// Two-button question. Returns 1 for the action button, 2 for the cancel
// button, 0 for anything else. An empty cancel caption shows the action alone.
int ShowChoice(QWidget* owner, const QString& message, const QString& explanation,
               const QString& actionCaption, const QString& cancelCaption);
int ShowChoice(const QString& message, const QString& explanation,
               const QString& actionCaption, const QString& cancelCaption);

// Three-button question before unsaved work is dropped: the default button
// (save), the alternate (don't save) and Cancel. Returns 1, 2 or 3 for them,
// 0 for anything else (which callers take as Cancel).
int ShowSaveQuestion(QWidget* owner, const QString& message, const QString& explanation,
                     const QString& saveCaption, const QString& dontSaveCaption);
int ShowSaveQuestion(const QString& message, const QString& explanation,
                     const QString& saveCaption, const QString& dontSaveCaption);

// Plain message box with one text and an OK button.
void ShowMessage(QWidget* owner, const QString& text);
void ShowMessage(const QString& text);

} // namespace Platform
