#pragma once
// The close of a window that holds unsaved work (an image effects window),
// kept in one place. Every way to end the window or the program asks it,
// never the toolkit's visibility: the window's close box, Quit (from the
// menu, the main window's close, or going on after another window's save),
// the desktop session's end, and a signal, which ends the window without a
// question.
//
// A close goes through these states: it waits for a save being written or a
// dialog of the window (Saving), asks its question (Asking), and after
// "Save As..." waits for the render or paste that makes the picture
// (Rendering), then for the dialog and the writing (Saving). It ends Closed,
// the window going, or back Open: Cancel, or a save that was cancelled or
// failed (after its alert).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class CloseOwner : public QObject {
    Q_OBJECT
public:
    enum class State { Open, Asking, Saving, Rendering, Closed };
    enum class Reason { CloseBox, Quit, SessionEnd };
    enum class Answer { SaveAs, DontSave, Cancel };
    enum class Outcome { Closed, Kept, Pending };

    // What the window does for its close; every step is given.
    struct Steps {
        std::function<bool()> modified;
        // The question waits: a save is being written, or a dialog of the
        // window is in its loop. The window calls WorkEnded when it has ended.
        std::function<bool()> holdsQuestion;
        // "Save As..." waits: a render or paste makes the picture.
        std::function<bool()> holdsSave;
        // Once, as a close starts.
        std::function<void()> starting;
        // The question, modal; its answer may come earlier through Answered.
        std::function<Answer()> ask;
        // The picture is saved (its dialog, then the writing); `done` hears
        // whether it was written, after the alert when it was not.
        std::function<void(std::function<void(bool saved)> done)> save;
        // The window goes.
        std::function<void()> go;
    };

    CloseOwner(QWidget* window, Steps steps);
    ~CloseOwner() override;

    State CloseState() const { return m_state; }
    // A close is under way: asked, and neither closed nor kept yet.
    bool UnderWay() const { return m_state != State::Open && m_state != State::Closed; }
    bool Modified() const { return m_steps.modified(); }
    // Quit or the session's end asked this close (so a paste that may never
    // come is not waited for).
    bool EndAsked() const { return m_endAsked; }
    QWidget* Window() const { return m_window; }

    // Asks the window to close. Closed and Kept are final; Pending: the
    // close goes on (a question up, a save or a render waited for) and
    // settled() says how it ended. A close already under way is not asked
    // again.
    Outcome Request(Reason reason);
    // The question's answer as soon as it is given.
    void Answered(Answer answer);
    // While the question is up in its own loop, its answer is taken the
    // moment a button is pressed, before that loop returns: a wait started
    // inside that loop (the session's end) hears it. False when no question
    // of the window is up in a loop of its own.
    bool HearAnswerEarly();
    // The window's work (a save, a render, a paste, a dialog) has ended: a
    // close waiting for it goes on.
    void WorkEnded();
    // A signal ends the program: the window goes without a question, and
    // what it holds unsaved is lost.
    void Abandon();

    // Every window's owner, in the order the windows were made.
    static QList<CloseOwner*> All();
    // No window's close is open or under way.
    static bool AllClosed();

Q_SIGNALS:
    // A close under way ended: `closed`, or the window stays open.
    void settled(bool closed);

private:
    void Ask();
    void SaveStep();
    void Finish(bool closed);

    QPointer<QWidget> m_window;
    Steps m_steps;
    State m_state = State::Open;
    bool m_saveChosen = false;
    bool m_endAsked = false;
};
