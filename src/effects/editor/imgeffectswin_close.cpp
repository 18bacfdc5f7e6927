// The effects window's close: the steps its CloseOwner takes (the question
// before closing, the save it offers, the window's going), and the close
// event, which hands every close the window did not decide itself to the
// owner.
#include "effects/editor/imgeffectswin.h"

#include "effects/editor/chainrenderer.h"
#include "effects/editor/effectchain.h"
#include "platform/alerts.h"
#include "platform/dialogowner.h"

#include <QCloseEvent>
#include <QDebug>
#include <QPointer>
#include <QTimer>

void ImgEffectsWin::MakeCloseOwner()
{
    CloseOwner::Steps steps;
    steps.modified = [this] { return isWindowModified(); };
    steps.holdsQuestion = [this] {
        // A dialog of the window (the save dialog of "Save Final As...", an
        // alert) is answered first; what it starts is then waited for.
        if (Platform::HasDialogUp(this)) {
            Platform::AfterDialogs(this, [this] { ContinueClose(); });
            return true;
        }
        return m_saving;
    };
    steps.holdsSave = [this] {
        // Under Quit a paste that may never come is not waited for: the
        // chain is saved as it stands.
        if (m_close->EndAsked())
            Abandon(m_pasteCancel, m_pasting);
        return Rendering() || m_pasting || m_saving;
    };
    steps.starting = [this] {
        // The question offers the save itself, so a save waiting for the
        // chain is no longer wanted; a reorder still on its timer is part
        // of what it saves.
        m_pendingSave = PendingSave::None;
        if (timerReorder->isActive()) {
            timerReorder->stop();
            timerReorder_Action();
        }
        // A picture still opening holds nothing to save: it is given up,
        // never waited for (a slow file would hold the close, and Quit).
        Abandon(m_openCancel, m_opening);
    };
    steps.ask = [this] { return AskBeforeClosing(); };
    steps.save = [this](std::function<void(bool)> done) { SaveBeforeClosing(std::move(done)); };
    steps.go = [this] { CloseNow(); };
    m_close = new CloseOwner(this, std::move(steps));
}

CloseOwner::Answer ImgEffectsWin::AskBeforeClosing()
{
    const int answer = Platform::ShowSaveQuestion(
        this, QStringLiteral("Do you want to save this picture before closing?"),
        QStringLiteral("If you don't save, your changes will be lost."),
        QStringLiteral("Save As..."), QStringLiteral("Don't Save"));
    if (answer == 1)
        return CloseOwner::Answer::SaveAs;
    return answer == 2 ? CloseOwner::Answer::DontSave : CloseOwner::Answer::Cancel;
}

void ImgEffectsWin::SaveBeforeClosing(std::function<void(bool saved)> done)
{
    // A picture that cannot be saved is said, and the window stays open with
    // its work: a Quit waiting for it ends there, as the user would have it
    // after being told the work is not saved.
    if (RefuseUnrendered(m_chain->ListCount())) {
        done(false);
        return;
    }
    StartSave(m_chain->Final(), [done](SaveEnd end) { done(end == SaveEnd::Saved); });
}

bool ImgEffectsWin::Event_CancelClose(bool)
{
    if (!isWindowModified())
        return false;
    return AskBeforeClosing() != CloseOwner::Answer::DontSave;
}

void ImgEffectsWin::ContinueClose()
{
    m_close->WorkEnded();
}

void ImgEffectsWin::closeEvent(QCloseEvent* event)
{
    if (m_closeApproved) {
        // Nothing more of the paste or the render is wanted; the render's
        // thread stops by itself, and the pictures go with the window.
        Abandon(m_pasteCancel, m_pasting);
        m_renderer->Cancel();
        // Only a signal ends a window while its picture is written, and the
        // program ends at once: nobody is there to read an alert.
        if (m_saving)
            qWarning().noquote() << "Varolune ended before the picture" << m_savingPath << "was saved.";
        Event_Close();
        event->accept();
        return;
    }
    // Every close the window did not decide itself (the close box, closing
    // every window) asks the owner. Nothing here waits: a close that must
    // wait says no for now and goes on from the work's end.
    event->ignore();
    QPointer<ImgEffectsWin> self(this);
    ++m_inCloseEvent;
    m_close->Request(CloseOwner::Reason::CloseBox);
    if (!self)
        return;
    --m_inCloseEvent;
    if (m_closeApproved)
        closeEvent(event);
}

void ImgEffectsWin::CloseNow()
{
    m_closeApproved = true;
    // Inside the close event, that event is accepted.
    if (m_inCloseEvent > 0)
        return;
    // A dialog of this window still in its loop ends first: the window goes
    // after it, never from under it.
    if (Platform::HasDialogUp(this)) {
        Platform::AfterDialogs(this, [this] { CloseNow(); });
        return;
    }
    close();
}
