// The effects window's commands: its menu items, list, sliders and buttons.
#include "effects/editor/imgeffectswin.h"

#include "app/varoalerts.h"
#include "app/windowopeners.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/picturerelease.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/picturework.h"
#include "effects/editor/stepeffects.h"
#include "platform/alerts.h"
#include "platform/clipboardfetch.h"

#include <atomic>
#include <memory>
#include "platform/pictureclipboard.h"
#include "platform/picturemimedata.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"
#include "ui/controls/segviewbutton.h"
#include "ui/controls/tbbevelheader.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QPointer>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <utility>

bool ImgEffectsWin::AddCommand(int effectType)
{
    AddEffectToUse(effectType);
    return true;
}

bool ImgEffectsWin::SetZoom(int percent)
{
    zoomImgEff = percent;
    SetPreviewZoom(percent);
    return true;
}

bool ImgEffectsWin::_IEUsedEffRemove_Action()
{
    const int row = listUsed->SelectedRow();
    if (row >= 0)
        RemoveEffectRow(row);
    return true;
}

bool ImgEffectsWin::_EditCopy_Action()
{
    const QImage picture = PreviewPicture();
    if (picture.isNull())
        return true;
    // On the clipboard at once, before any paste; the PNG for other programs
    // follows from a worker, and a later copy from any window wins.
    PictureClipboard::Publish(picture);
    return true;
}

bool ImgEffectsWin::_EditPaste_Action()
{
    if (Busy())
        return true;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return true;
    // A picture this program copied is taken as it is; another program's is
    // taken as the bytes it offers, decoded on the worker, since converting
    // it here would hold up the window.
    QImage picture;
    QByteArray bytes;
    if (PictureClipboard::IsPending(mime)) {
        // A copy of the picture view whose picture is still being made: the
        // paste goes on when it comes (or the copy failed and went).
        m_pasting = true;
        UpdateLook();
        UpdateCommands();
        QPointer<ImgEffectsWin> self(this);
        auto again = std::make_shared<QMetaObject::Connection>();
        auto gone = std::make_shared<QMetaObject::Connection>();
        const auto resume = [self, again, gone] {
            QObject::disconnect(*again);
            QObject::disconnect(*gone);
            if (!self)
                return;
            self->m_pasting = false;
            if (self->m_closeApproved)
                return;
            self->WorkDone();
            self->_EditPaste_Action();
        };
        *again = connect(static_cast<const PictureMimeData*>(mime), &PictureMimeData::pictureSet, this, resume,
                         Qt::QueuedConnection);
        *gone = connect(mime, &QObject::destroyed, this, resume, Qt::QueuedConnection);
        return true;
    }
    picture = PictureClipboard::OwnPicture(mime);
    // Another program's clipboard is asked what it offers and read by a
    // worker through a connection of its own when the platform allows: Qt's
    // clipboard would hold the window while the owner answers and the bytes
    // come.
    const bool viaWorker = picture.isNull() && ClipboardFetch::Available()
        && !QGuiApplication::clipboard()->ownsClipboard();
    if (picture.isNull() && !viaWorker) {
        const QString format = PictureWork::PastedType(mime->formats());
        if (!format.isEmpty())
            bytes = mime->data(format);
        // A picture put on the clipboard as it is, by this program.
        if (bytes.isEmpty() && mime->hasImage())
            picture = qvariant_cast<QImage>(mime->imageData());
    }
    if (picture.isNull() && bytes.isEmpty() && !viaWorker) {
        // A picture only in a kind the program does not decode is one that
        // could not be read; anything else is nothing to paste.
        if (PictureWork::OffersPicture(mime->formats()))
            OnPasted(QImage(), false);
        return true;
    }
    m_pasting = true;
    UpdateLook();
    UpdateCommands();
    // Closing the window gives the paste up (another program may take long
    // to answer, or never).
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_pasteCancel = cancel;
    PictureWork::Run(this, QString(), [picture, bytes, viaWorker, cancel]() mutable {
        PictureWork::Outcome outcome;
        if (viaWorker) {
            QStringList formats;
            const ClipboardFetch::Result listed = ClipboardFetch::Formats(&formats, 5000, cancel.get());
            // An owner that never answers: the clipboard could not be read.
            if (listed == ClipboardFetch::Result::Failed)
                return outcome;
            // No picture offered: nothing to paste, as when the list is
            // asked here.
            const QString format = PictureWork::PastedType(formats);
            if (format.isEmpty()) {
                outcome.ok = !PictureWork::OffersPicture(formats);
                return outcome;
            }
            // At most 1 GB of encoded bytes is taken.
            const ClipboardFetch::Result read = ClipboardFetch::Read(format, &bytes, qint64(1) << 30, 5000, cancel.get());
            if (read != ClipboardFetch::Result::Ok) {
                outcome.noMemory = read == ClipboardFetch::Result::TooLarge;
                return outcome;
            }
        }
        PictureWork::ClipboardPicture pasted{picture};
        if (picture.isNull())
            pasted = PictureWork::DecodeClipboardBytes(bytes, cancel.get());
        // Damaged bytes are no want of memory, however the reader failed.
        if (pasted.picture.isNull()) {
            outcome.noMemory = pasted.failure == PictureWork::PasteFailure::NoMemory;
            return outcome;
        }
        if (cancel->load())
            return outcome;
        // Bytes come decoded by the decoder, in memory of their own; a
        // picture of this program's is made the chain's own.
        outcome.picture = picture.isNull() ? StepEffects::ChainPictureOfDecoded(pasted.picture)
                                           : StepEffects::ChainPicture(pasted.picture);
        outcome.noMemory = outcome.picture.isNull();
        return outcome;
    }, [this, cancel](PictureWork::Outcome outcome) {
        if (!cancel->load())
            OnPasted(outcome.picture, outcome.noMemory, outcome.ok);
        ReleaseOffThread(std::move(outcome.picture));
    });
    return true;
}

void ImgEffectsWin::OnPasted(const QImage& picture, bool noMemory, bool nothingOffered)
{
    m_pasting = false;
    m_pasteCancel.reset();
    if (picture.isNull()) {
        WorkDone();
        // A window that is going has no chain left to speak of.
        if (nothingOffered || m_closeApproved)
            return;
        // The chain stays as it was.
        VaroGlobals::AlertWarning(this, QStringLiteral("The picture could not be pasted."),
                                  noMemory ? QStringLiteral("There is not enough memory for the pasted picture.")
                                           : QStringLiteral("The picture on the clipboard could not be read."));
        return;
    }
    ShowPreview(picture);
    m_chain->SetPicture(0, picture);
    WorkDone();
    if (m_chain->ListCount() > 0)
        ReRenderFromRowOn(0);
}

QString ImgEffectsWin::SuggestedSavePath() const
{
    const QFileInfo info(m_file);
    const QString folder = m_file.isEmpty() ? QDir::homePath() : info.absolutePath();
    const QString base = m_file.isEmpty() ? QStringLiteral("Untitled") : info.completeBaseName();
    return folder + QLatin1Char('/') + base + QStringLiteral(" effects.png");
}

bool ImgEffectsWin::RefuseUnrendered(int slot)
{
    // Slot s holds the result of row s - 1; rows from m_dirtyFrom on have no
    // current picture.
    if (slot - 1 < m_dirtyFrom || m_dirtyFrom >= m_chain->ListCount())
        return false;
    const int row = FailedRow() >= 0 ? FailedRow() : m_dirtyFrom;
    VaroGlobals::AlertWarning(this, QStringLiteral("The picture could not be saved."),
                              QStringLiteral("The effect \"%1\" could not be applied. Change it or remove it, "
                                             "then save again.").arg(m_chain->Cell(row, 0)));
    return true;
}

void ImgEffectsWin::StartSave(const QImage& picture, std::function<void(SaveEnd)> then)
{
    QPointer<ImgEffectsWin> self(this);
    const PictureOutput::ExportTarget target = PictureSaver::ChooseTarget(this, SuggestedSavePath());
    // The dialog runs its own loop, in which the window may have gone.
    if (!self)
        return;
    const QString path = target.path;
    if (path.isEmpty() || picture.isNull()) {
        then(SaveEnd::Cancelled);
        return;
    }
    m_saving = true;
    m_savingPath = path;
    UpdateLook();
    UpdateCommands();
    PictureWork::Run(this, path, [path, picture] {
        PictureWork::Outcome outcome;
        outcome.ok = PictureSaver::WritePicture(path, picture, &outcome.error);
        return outcome;
    }, [this, path, then](PictureWork::Outcome outcome) {
        m_saving = false;
        UpdateLook();
        UpdateCommands();
        if (!outcome.ok)
            PictureSaver::ReportFailure(this, path, outcome.noMemory
                                                  ? QStringLiteral("There is not enough memory to save the picture")
                                                  : outcome.error);
        // What the save leaves unsaved is settled before a close that
        // waited for it asks its question.
        then(outcome.ok ? SaveEnd::Saved : SaveEnd::Failed);
        WorkDone();
    });
}

void ImgEffectsWin::RequestSave(PendingSave which)
{
    if (m_close->UnderWay())
        return;
    // A reorder still on its timer is part of what the user saves.
    if (timerReorder->isActive()) {
        timerReorder->stop();
        timerReorder_Action();
    }
    m_pendingSave = which;
    RunPendingSave();
}

void ImgEffectsWin::RunPendingSave()
{
    // While the window asks before closing, its question decides what is saved.
    if (m_pendingSave == PendingSave::None || Busy() || m_close->UnderWay())
        return;
    const PendingSave which = std::exchange(m_pendingSave, PendingSave::None);
    const int selected = listUsed->SelectedRow();
    const int slot = which == PendingSave::Selected && selected >= 0 ? selected + 1 : m_chain->ListCount();
    if (RefuseUnrendered(slot))
        return;
    StartSave(which == PendingSave::Final ? m_chain->Final() : PreviewPicture(), [this](SaveEnd end) {
        if (end == SaveEnd::Saved)
            setWindowModified(false);
    });
}

bool ImgEffectsWin::_FileSaveFinalAs_Action()
{
    RequestSave(PendingSave::Final);
    return true;
}

bool ImgEffectsWin::_FileSaveCurrentAs_Action()
{
    RequestSave(PendingSave::Selected);
    return true;
}

bool ImgEffectsWin::_AboutItem_Action() { VaroGlobals::MShowAbout(); return true; }
bool ImgEffectsWin::_EditPrefs_Action() { VaroGlobals::MShowPrefs(); return true; }
bool ImgEffectsWin::_NewsFeedItem_Action() { VaroGlobals::MShowENews(); return true; }
bool ImgEffectsWin::_TechItem_Action() { VaroGlobals::MShowSupport(); return true; }
bool ImgEffectsWin::_UpdatesItem_Action() { VaroGlobals::MShowUpdates(); return true; }

void ImgEffectsWin::UpdateCommands()
{
    const bool busy = Busy();
    const bool hasPicture = !m_chain->Picture(0).isNull();
    const bool canAdd = !busy && hasPicture && !m_chain->IsFull();
    for (QAction* item : Menu(QStringLiteral("IEAddEffMenu"))->actions())
        item->setEnabled(canAdd);
    IENewEffBtn->setEnabled(canAdd);
    IEUsedEffRemove()->setEnabled(!busy);
    IERemEffBtn->setEnabled(!busy);
    EditCopy()->setEnabled(!m_opening);
    EditPaste()->setEnabled(!busy);
    FileSaveFinalAs()->setEnabled(!busy && hasPicture);
    FileSaveCurrentAs()->setEnabled(!busy && hasPicture);
}

bool ImgEffectsWin::listUsed_SortColumn(int)
{
    return true;
}

bool ImgEffectsWin::listUsed_KeyDown()
{
    IERemEffBtn_Action();
    return false;
}

bool ImgEffectsWin::listUsed_DragRow(int row)
{
    OldRowPos = row;
    return false;
}

bool ImgEffectsWin::listUsed_DragReorderRows(int newPosition)
{
    newrowpos = newPosition;
    int& failed = listUsed->RowDelegate()->FailedRow;
    if (failed >= 0) {
        if (failed == OldRowPos)
            failed = newrowpos;
        else if (OldRowPos < failed && failed <= newrowpos)
            --failed;
        else if (newrowpos <= failed && failed < OldRowPos)
            ++failed;
    }
    // Every row from the lower of the two places on now follows a new input.
    // Drags made before the timer runs add up, so the lowest row any of them
    // touched is rendered again.
    if (OldRowPos != newrowpos) {
        m_reorderFrom = qMin(m_reorderFrom, qMin(OldRowPos, newrowpos));
        m_dirtyFrom = qMin(m_dirtyFrom, m_reorderFrom);
    }
    timerReorder->start();
    return false;
}

void ImgEffectsWin::timerReorder_Action()
{
    const int from = m_reorderFrom;
    m_reorderFrom = INT_MAX;
    if (from < m_chain->ListCount())
        ReRenderFromRowOn(from);
}

bool ImgEffectsWin::listUsed_CellClick(int row, const QPoint& globalPos)
{
    if (row >= 0 && row < m_chain->ListCount())
        IEUsedEffMenu()->menu()->popup(globalPos);
    return false;
}

void ImgEffectsWin::listUsed_Change()
{
    setWindowModified(m_chain->ListCount() > 0);
    RunOnChangedListUsed();
}

bool ImgEffectsWin::listUsed_CellBackgroundPaint()
{
    if (m_chain->ListCount() == 0)
        setWindowModified(false);
    return false;
}

void ImgEffectsWin::ViewImgRect_Open()
{
    ViewImgRect->setVisible(true);
}

void ImgEffectsWin::pageEffect_Change()
{
    const int row = listUsed->SelectedRow();
    const QString caption = row >= 0 ? m_chain->Cell(row, 0) : QString();
    if (SelEffHeader->Caption == caption)
        return;
    SelEffHeader->Caption = caption;
    SelEffHeader->Update();
}

void ImgEffectsWin::SliderChanged(radSlider* slider, int column)
{
    const int row = listUsed->SelectedRow();
    if (row < 0)
        return;
    m_chain->SetCell(row, column, QString::number(slider->value()));
    if (slider == slidScale)
        lblPercent->setText(QString::number(slider->value()) + QLatin1Char('%'));
    ReRenderFromRowOn(row);
}

void ImgEffectsWin::IENewEffBtn_Action()
{
    IEAddEffMenu()->menu()->popup(QCursor::pos());
}

void ImgEffectsWin::IERemEffBtn_Action()
{
    _IEUsedEffRemove_Action();
}
