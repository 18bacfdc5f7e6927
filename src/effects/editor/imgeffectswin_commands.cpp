// The effects window's commands: its menu items, list, sliders and buttons,
// and the question before it closes.
#include "effects/editor/imgeffectswin.h"

#include "app/varoalerts.h"
#include "app/windowopeners.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/picturesaver.h"
#include "effects/editor/stepeffects.h"
#include "platform/alerts.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"
#include "ui/controls/segviewbutton.h"
#include "ui/controls/tbbevelheader.h"

#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTimer>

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
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture);
    return true;
}

bool ImgEffectsWin::_EditPaste_Action()
{
    if (Rendering())
        return true;
    const QImage pasted = QGuiApplication::clipboard()->image();
    if (pasted.isNull())
        return true;
    const QImage source = StepEffects::ChainPicture(pasted);
    ShowPreview(source);
    m_chain->SetPicture(0, source);
    if (m_chain->ListCount() > 0)
        ReRenderFromRowOn(0);
    return true;
}

QString ImgEffectsWin::SuggestedSavePath() const
{
    const QFileInfo info(m_file);
    const QString folder = m_file.isEmpty() ? QDir::homePath() : info.absolutePath();
    const QString base = m_file.isEmpty() ? QStringLiteral("Untitled") : info.completeBaseName();
    return folder + QLatin1Char('/') + base + QStringLiteral(" effects.png");
}

bool ImgEffectsWin::_FileSaveFinalAs_Action()
{
    WaitForChain();
    if (PictureSaver::SavePictureAs(this, m_chain->Final(), SuggestedSavePath())
        == PictureSaver::Result::Saved)
        setWindowModified(false);
    return true;
}

bool ImgEffectsWin::_FileSaveCurrentAs_Action()
{
    WaitForChain();
    if (PictureSaver::SavePictureAs(this, PreviewPicture(), SuggestedSavePath())
        == PictureSaver::Result::Saved)
        setWindowModified(false);
    return true;
}

bool ImgEffectsWin::_AboutItem_Action() { VaroGlobals::MShowAbout(); return true; }
bool ImgEffectsWin::_EditPrefs_Action() { VaroGlobals::MShowPrefs(); return true; }
bool ImgEffectsWin::_NewsFeedItem_Action() { VaroGlobals::MShowENews(); return true; }
bool ImgEffectsWin::_TechItem_Action() { VaroGlobals::MShowSupport(); return true; }
bool ImgEffectsWin::_UpdatesItem_Action() { VaroGlobals::MShowUpdates(); return true; }

bool ImgEffectsWin::Event_CancelClose(bool)
{
    if (!isWindowModified())
        return false;
    const int answer = Platform::ShowSaveQuestion(
        QStringLiteral("Do you want to save this picture before closing?"),
        QStringLiteral("If you don't save, your changes will be lost."),
        QStringLiteral("Save As..."), QStringLiteral("Don't Save"));
    if (answer == 1)
        return PictureSaver::SavePictureAs(this, m_chain->Final(), SuggestedSavePath())
            != PictureSaver::Result::Saved;
    return answer != 2;
}

void ImgEffectsWin::UpdateCommands()
{
    const bool busy = Rendering();
    const bool canAdd = !busy && !m_chain->IsFull();
    for (QAction* item : Menu(QStringLiteral("IEAddEffMenu"))->actions())
        item->setEnabled(canAdd);
    IENewEffBtn->setEnabled(canAdd);
    IEUsedEffRemove()->setEnabled(!busy);
    IERemEffBtn->setEnabled(!busy);
    EditPaste()->setEnabled(!busy);
    FileSaveFinalAs()->setEnabled(!busy);
    FileSaveCurrentAs()->setEnabled(!busy);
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
