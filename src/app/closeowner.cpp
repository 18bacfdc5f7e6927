#include "app/closeowner.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

namespace {
QList<CloseOwner*>& Owners()
{
    static QList<CloseOwner*> owners;
    return owners;
}
} // namespace

CloseOwner::CloseOwner(QWidget* window, Steps steps)
    : QObject(window)
    , m_window(window)
    , m_steps(std::move(steps))
{
    Owners().append(this);
}

CloseOwner::~CloseOwner()
{
    Owners().removeOne(this);
}

QList<CloseOwner*> CloseOwner::All() { return Owners(); }

bool CloseOwner::AllClosed()
{
    for (const CloseOwner* owner : Owners()) {
        if (owner->m_state != State::Closed)
            return false;
    }
    return true;
}

CloseOwner::Outcome CloseOwner::Request(Reason reason)
{
    if (m_state == State::Closed)
        return Outcome::Closed;
    const bool endNewlyAsked = reason != Reason::CloseBox && !m_endAsked;
    if (reason != Reason::CloseBox)
        m_endAsked = true;
    if (UnderWay()) {
        // What the close waits for is weighed again: under Quit a paste that
        // may never come is not waited for.
        if (endNewlyAsked && m_state == State::Rendering) {
            QPointer<CloseOwner> self(this);
            WorkEnded();
            if (!self || m_state == State::Closed)
                return Outcome::Closed;
            if (m_state == State::Open)
                return Outcome::Kept;
        }
        return Outcome::Pending;
    }
    // Until the question is up, the close waits as it would for a save.
    m_state = State::Saving;
    m_saveChosen = false;
    QPointer<CloseOwner> self(this);
    m_steps.starting();
    if (self)
        Ask();
    if (!self || m_state == State::Closed)
        return Outcome::Closed;
    return m_state == State::Open ? Outcome::Kept : Outcome::Pending;
}

void CloseOwner::Ask()
{
    // A save under way decides whether anything is left unsaved, and a
    // dialog of the window is answered first: the question waits for them.
    if (m_steps.holdsQuestion()) {
        m_state = State::Saving;
        return;
    }
    if (!m_steps.modified()) {
        Finish(true);
        return;
    }
    m_state = State::Asking;
    // The question runs the program's events; the window may go meanwhile.
    QPointer<CloseOwner> self(this);
    const Answer answer = m_steps.ask();
    if (self)
        Answered(answer);
}

void CloseOwner::Answered(Answer answer)
{
    // Heard already, from the question's button before its loop returned.
    if (m_state != State::Asking)
        return;
    switch (answer) {
    case Answer::Cancel:
        Finish(false);
        break;
    case Answer::DontSave:
        Finish(true);
        break;
    case Answer::SaveAs:
        m_saveChosen = true;
        SaveStep();
        break;
    }
}

bool CloseOwner::HearAnswerEarly()
{
    if (m_state != State::Asking || !m_window)
        return false;
    bool heard = false;
    // A second call connects again; the later hearing finds the question answered.
    for (QMessageBox* box : m_window->findChildren<QMessageBox*>()) {
        if (!box->isVisible())
            continue;
        heard = true;
        connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
            const QMessageBox::ButtonRole role = box->buttonRole(button);
            Answered(role == QMessageBox::AcceptRole        ? Answer::SaveAs
                     : role == QMessageBox::DestructiveRole ? Answer::DontSave
                                                            : Answer::Cancel);
        });
    }
    return heard;
}

void CloseOwner::SaveStep()
{
    // The final picture is the one a render or paste under way makes.
    if (m_steps.holdsSave()) {
        m_state = State::Rendering;
        return;
    }
    m_state = State::Saving;
    QPointer<CloseOwner> self(this);
    m_steps.save([self](bool saved) {
        if (self && self->m_state == State::Saving && self->m_saveChosen)
            self->Finish(saved);
    });
}

void CloseOwner::WorkEnded()
{
    if (m_state == State::Saving && !m_saveChosen)
        Ask();
    else if (m_state == State::Rendering)
        SaveStep();
}

void CloseOwner::Abandon()
{
    if (m_state == State::Closed)
        return;
    Finish(true);
}

void CloseOwner::Finish(bool closed)
{
    m_state = closed ? State::Closed : State::Open;
    m_saveChosen = false;
    if (!closed)
        m_endAsked = false;
    QPointer<CloseOwner> self(this);
    if (closed)
        m_steps.go();
    if (self)
        Q_EMIT settled(closed);
}
