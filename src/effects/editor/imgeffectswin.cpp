#include "effects/editor/imgeffectswin.h"

#include "app/quitcommand.h"
#include "app/varoalerts.h"
#include "app/windowmenuitem.h"
#include "effects/editor/chainrenderer.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "effects/editor/picturerelease.h"
#include "effects/editor/picturework.h"
#include "effects/editor/stepeffects.h"
#include "effects/routines/effectprogress.h"
#include "media/decode/picturedecoder.h"
#include "platform/dialogowner.h"
#include "ui/controls/progresswheel.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"
#include "ui/controls/tbbevelheader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

ImgEffectsWin::ImgEffectsWin(QWidget* parent)
    : QMainWindow(parent)
    , m_chain(new EffectChain(this))
    , m_renderer(new ChainRenderer(StepEffects::ApplyChainStep, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    EffectsToolbar_Open();
    AddMenuHandlers();
    connect(m_renderer, &ChainRenderer::rowStarted, this, &ImgEffectsWin::OnRowStarted);
    MyProgress1 = new MyProgress(this);
    connect(m_renderer, &ChainRenderer::progressed, MyProgress1,
            [this](int, int current, int total) { MyProgress1->OnProgress(current, total); });
    connect(MyProgress1, &MyProgress::OnProg, this, &ImgEffectsWin::MyProgress1_OnProg);
    connect(m_renderer, &ChainRenderer::rowRendered, this, &ImgEffectsWin::OnRowRendered);
    connect(m_renderer, &ChainRenderer::rowFailed, this, &ImgEffectsWin::OnRowFailed);
    connect(m_renderer, &ChainRenderer::finished, this, &ImgEffectsWin::OnFinished);
    UpdateCommands();
    MakeCloseOwner();
    Event_Open();
}

ImgEffectsWin::~ImgEffectsWin()
{
    // Nothing asks a window that is going any more.
    delete m_close;
    // Work that nobody will take any more stops.
    if (m_openCancel)
        m_openCancel->store(true);
    if (m_pasteCancel)
        m_pasteCancel->store(true);
    // A large picture costs the window a noticeable pause to free: the
    // preview lets go of its holds here, so that the chain's are the last
    // and go on the release thread with it.
    zoomPic->SetPicture(QImage());
    ReleaseOffThread(std::move(m_preview));
}

bool ImgEffectsWin::Rendering() const
{
    // Jobs run one after the other, so when the current one has ended no
    // older one still runs.
    return m_renderer->IsRendering();
}

bool ImgEffectsWin::Busy() const
{
    return Rendering() || m_opening || m_pasting || m_saving;
}

int ImgEffectsWin::FailedRow() const
{
    return listUsed->RowDelegate()->FailedRow;
}

QImage ImgEffectsWin::PreviewPicture() const
{
    return m_preview;
}

void ImgEffectsWin::OpenPicture(const QString& file)
{
    if (file.isEmpty()) {
        Refuse();
        return;
    }
    m_file = file;
    zoomImgEff = 100;
    const QString title = QStringLiteral("Image Effects - Original: ") + QFileInfo(file).fileName();
    // "[*]" is where the title shows the modified mark; one in the file's
    // name is the name's own.
    setWindowTitle(VaroGlobals::TitleText(title) + QStringLiteral("[*]"));
    VaroGlobals::AddWindowMenu(this, title);
    SetPreviewZoom(100);
    m_opening = true;
    UpdateLook();
    UpdateCommands();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_openCancel = cancel;
    // The picture view's decoder: full size, upright, and a truncated file
    // is refused as the view refuses it.
    PictureWork::Run(this, file, [file, cancel] {
        PictureWork::Outcome outcome;
        const PictureDecoder::CancelScope scope(cancel.get());
        const DecodedPicture decoded = PictureDecoder::Decode(file, QSize());
        // A picture given up is not made the chain's.
        if (cancel->load())
            return outcome;
        outcome.picture = StepEffects::ChainPictureOfDecoded(decoded.image);
        outcome.noMemory = !decoded.IsNull() && outcome.picture.isNull();
        // A photo larger than the decoder holds whole comes at a smaller scale.
        if (decoded.IsReduced())
            outcome.fullSize = decoded.fullSize;
        return outcome;
    }, [this, cancel](PictureWork::Outcome outcome) {
        if (!cancel->load())
            OnOpened(outcome.picture, outcome.noMemory, outcome.fullSize);
        ReleaseOffThread(std::move(outcome.picture));
    });
}

void ImgEffectsWin::Abandon(std::shared_ptr<std::atomic<bool>>& cancel, bool& running)
{
    if (!cancel)
        return;
    cancel->store(true);
    cancel.reset();
    running = false;
    UpdateLook();
    UpdateCommands();
}

void ImgEffectsWin::OnOpened(const QImage& picture, bool noMemory, const QSize& fullSize)
{
    m_opening = false;
    m_openCancel.reset();
    if (picture.isNull()) {
        WorkDone();
        Refuse(noMemory ? QStringLiteral("There is not enough memory to open this picture.") : QString());
        return;
    }
    ShowPreview(picture);
    // A zoom chosen while the picture opened stands.
    SetPreviewZoom(zoomImgEff);
    m_chain->SetPicture(0, picture);
    WorkDone();
    if (m_chain->ListCount() > 0)
        ReRenderFromRowOn(0);
    // Said before anything is done to it: every effect and every save works
    // on the smaller picture.
    if (fullSize.isValid() && fullSize != picture.size())
        VaroGlobals::AlertWarning(
            this, QStringLiteral("The picture is opened at a smaller size."),
            QStringLiteral("\"%1\" is %2 x %3 pixels, more than can be opened whole. Its effects are applied "
                           "and saved at %4 x %5.")
                .arg(QFileInfo(m_file).fileName())
                .arg(fullSize.width())
                .arg(fullSize.height())
                .arg(picture.width())
                .arg(picture.height()));
}

void ImgEffectsWin::Refuse(const QString& reason)
{
    VaroGlobals::AlertWarning(this, QStringLiteral("Unable to open Image Effects."),
                              reason.isEmpty()
                                  ? QStringLiteral("Please select an image before using the Image Effects feature.")
                                  : reason);
    // Not shown when refused before the caller's show(); hidden otherwise.
    m_refused = true;
    VaroGlobals::RemoveWindowMenu(this);
    hide();
    deleteLater();
}

void ImgEffectsWin::AddEffectToUse(int effectType)
{
    if (Busy() || m_chain->IsFull() || m_chain->Picture(0).isNull())
        return;
    const int row = m_chain->Append(effectType, StepEffects::Name(effectType),
                                    StepEffects::StartCells(effectType));
    if (row < 0)
        return;
    // The new step starts as a copy of its input; it is in place before the
    // selection shows it.
    m_chain->SetPicture(row + 1, m_chain->Picture(row));
    listUsed->SelectRow(row);
    if (StepEffects::RendersWhenAdded(effectType))
        ReRenderFromRowOn(row);
    RunOnChangedListUsed();
    UpdateCommands();
}

void ImgEffectsWin::ReRenderFromRowOn(int row)
{
    if (DontUpdate)
        return;
    if (row >= 0 && row < m_chain->ListCount())
        m_dirtyFrom = qMin(m_dirtyFrom, row);
    if (m_dirtyFrom < m_chain->ListCount()) {
        RenderEffect(m_dirtyFrom);
        return;
    }
    if (!Rendering())
        ShowUnselectedPreview();
}

void ImgEffectsWin::RenderEffect(int row)
{
    if (DontUpdate)
        return;
    NowRenderingRow = row;
    m_failed = false;
    // The failed step is rendered again (it may fail again).
    if (FailedRow() >= row)
        listUsed->RowDelegate()->FailedRow = -1;
    // A job already running for an older state of the chain is superseded:
    // its results are dropped and this one follows it.
    m_renderer->Start(row, m_chain->Picture(row), m_chain->Steps(row));
    UpdateLook();
    UpdateCommands();
}

void ImgEffectsWin::RemoveEffectRow(int row)
{
    const int selected = listUsed->SelectedRow();
    if (selected < 0 || row != selected || Busy())
        return;
    DontUpdate = true;
    int& failed = listUsed->RowDelegate()->FailedRow;
    if (failed == row)
        failed = -1;
    else if (failed > row)
        --failed;
    m_chain->Remove(row);
    if (m_chain->ListCount() > 0)
        listUsed->SelectRow(qMin(row, m_chain->ListCount() - 1));
    else
        listUsed->SelectRow(-1);
    listUsed_Change();
    listUsed_CellBackgroundPaint();
    DontUpdate = false;
    if (row < m_chain->ListCount())
        ReRenderFromRowOn(row);
    listUsed->setFocus();
    UpdateCommands();
}

void ImgEffectsWin::RunOnChangedListUsed()
{
    const bool wasDontUpdate = DontUpdate;
    DontUpdate = true;
    const int s = listUsed->SelectedRow();
    if (s < 0) {
        pageEffect->setCurrentIndex(0);
        ShowUnselectedPreview();
    } else {
        const ChainStep step = m_chain->Step(s);
        pageEffect->setCurrentIndex(qBound(0, step.type, pageEffect->count() - 1));
        ShowPreview(m_chain->Picture(s + 1));
        const struct { radSlider* slider; int type; int column; } loads[] = {
            {slidR, 1, 2}, {slidG, 1, 3}, {slidB, 1, 4}, {slidBrightness, 1, 5}, {slidContrast, 1, 6},
            {slidSmoothing, 4, 2}, {slidPixelation, 6, 2}, {slidTwirl, 10, 2}, {slidWave, 11, 2},
            {slidScale, 15, 2},
        };
        for (const auto& load : loads) {
            if (load.type == step.type)
                load.slider->setValue(step.Value(load.column));
        }
    }
    pageEffect_Change();
    DontUpdate = wasDontUpdate;
}

void ImgEffectsWin::ShowUnselectedPreview()
{
    ShowPreview(m_chain->Final().isNull() ? m_chain->Picture(0) : m_chain->Final());
}

// The preview is set here only, so the picture view's zoom stays in one place.
void ImgEffectsWin::ShowPreview(const QImage& picture)
{
    QImage old = std::move(m_preview);
    m_preview = picture;
    zoomPic->SetPicture(picture);
    ReleaseOffThread(std::move(old));
}

void ImgEffectsWin::SetPreviewZoom(int percent)
{
    zoomPic->SetZoom(percent);
}

int ImgEffectsWin::PreviewZoom() const
{
    return zoomPic->Zoom();
}

void ImgEffectsWin::OnRowStarted(int row)
{
    NowRenderingRow = row;
    listUsed->ClearProgress();
}

void ImgEffectsWin::OnRowRendered(int row, const QImage& picture)
{
    listUsed->ClearProgress();
    if (row >= m_chain->ListCount())
        return;
    if (FailedRow() == row)
        listUsed->RowDelegate()->FailedRow = -1;
    m_chain->SetPicture(row + 1, picture);
    m_dirtyFrom = row + 1;
    setWindowModified(true);
    if (row == listUsed->SelectedRow()) {
        ShowPreview(picture);
        SetPreviewZoom(zoomImgEff);
    }
    Q_EMIT stepRendered(row);
}

void ImgEffectsWin::OnRowFailed(int row)
{
    m_failed = true;
    m_dirtyFrom = row;
    listUsed->RowDelegate()->FailedRow = row;
    listUsed->ClearProgress();
    VaroGlobals::AlertWarning(this, QStringLiteral("The effect could not be applied."),
                              QStringLiteral("There is not enough memory for the picture that \"%1\" makes.")
                                  .arg(m_chain->Cell(row, 0)));
}

void ImgEffectsWin::OnFinished()
{
    if (!m_failed)
        m_dirtyFrom = INT_MAX;
    UpdateLook();
    if (listUsed->SelectedRow() < 0)
        ShowUnselectedPreview();
    UpdateCommands();
    Q_EMIT renderFinished();
    RunPendingSave();
    ContinueClose();
}

void ImgEffectsWin::UpdateLook()
{
    const bool rendering = Rendering();
    // The list is off while a render runs: its selection and order are what
    // the running job was built from. The parameter page stays on, so a newer
    // value of the selected step can supersede the render; while the picture
    // is opened, pasted or saved, nothing of the chain changes.
    const bool holding = m_opening || m_pasting || m_saving;
    // A list that loses the keyboard while off gets it back when it is on
    // again, unless the user has put it elsewhere meanwhile: so Delete after
    // Delete goes on removing rows.
    const bool listOn = !rendering && !holding;
    if (!listOn && listUsed->isEnabled() && listUsed->hasFocus()) {
        listUsed->setEnabled(false);
        m_focusWhileListOff = QApplication::focusWidget();
        m_refocusList = true;
    }
    listUsed->setEnabled(listOn);
    if (listOn && m_refocusList) {
        m_refocusList = false;
        if (QApplication::focusWidget() == m_focusWhileListOff.data())
            listUsed->setFocus();
    }
    pageEffect->setEnabled(!holding);
    chaseStatus->setVisible(rendering || holding);
    QString status;
    if (rendering)
        status = QStringLiteral("Rendering...");
    else if (m_opening)
        status = QStringLiteral("Opening...");
    else if (m_pasting)
        status = QStringLiteral("Pasting...");
    else if (m_saving)
        status = QStringLiteral("Saving...");
    lblStatus->setText(status);
    if (!rendering)
        listUsed->ClearProgress();
    listUsed->viewport()->update();
}

void ImgEffectsWin::WorkDone()
{
    UpdateLook();
    UpdateCommands();
    Q_EMIT workFinished();
    RunPendingSave();
    ContinueClose();
}

void ImgEffectsWin::MyProgress1_OnProg(int current, int total)
{
    listUsed->ShowProgress(NowRenderingRow, current, total);
}

void ImgEffectsWin::Event_Open()
{
    setWindowModified(false);
}

void ImgEffectsWin::Event_Close()
{
    VaroGlobals::RemoveWindowMenu(this);
}

void ImgEffectsWin::setVisible(bool visible)
{
    if (visible && m_refused)
        return;
    QMainWindow::setVisible(visible);
}
