// The picture view's window methods: opening a picture (decoded off the GUI
// thread, laid out when it is ready), zoom, turns, scale to fit, and the
// properties rows of the shown item.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "browser/commands/filecommands.h"
#include "mainwindow/pagepanel.h"
#include "media/view/fileprops.h"
#include "media/view/propsgather.h"
#include "media/view/propslist.h"
#include "media/view/shownpicture.h"
#include "media/view/viewlayout.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/thumbtoggle.h"
#include "ui/pictures/pictures.h"

#include <QAction>
#include <QScrollBar>

namespace {

void TroubleAlert(QWidget* owner)
{
    VaroGlobals::AlertWarning(owner, QStringLiteral("Varolune is having trouble opening this selection."),
                              QStringLiteral("The file may be invalid, corrupt, or missing. Please check "
                                             "that this file exists and is readable."));
}

// The file may well be sound: it is the kind that cannot be read here.
void KindAlert(QWidget* owner)
{
    VaroGlobals::AlertWarning(owner, QStringLiteral("Varolune cannot show this kind of picture."),
                              QStringLiteral("The file may be in order, but pictures of its kind cannot be "
                                             "opened here."));
}

void ZoomAlert(QWidget* owner)
{
    VaroGlobals::AlertWarning(owner, QStringLiteral("Unable to zoom in/out."),
                              QStringLiteral("Please select an image or video before using the Zoom feature."));
}

void RotateAlert(QWidget* owner)
{
    VaroGlobals::AlertWarning(owner, QStringLiteral("Unable to rotate."),
                              QStringLiteral("Please select an image before using the Rotate feature."));
}

// The opened picture arrived: it becomes VaroPicture, fills the rows and is
// laid out as the opening asked.
void FinishOpening(Varolune& w, ShownPicture& s, DecodedPicture decoded, const FileStamp& stamp)
{
    s.opening = 0;
    const std::optional<int> pendingZoom = s.pendingZoom;
    const int pendingTurn = s.pendingTurn;
    s.pendingZoom.reset();
    s.pendingTurn = 0;
    const MainControls& c = w.Controls();
    // A running slideshow shows this picture (or its alert) a whole
    // interval before it steps on.
    if (w.SShowToggle)
        c.SShowTimer->start();
    if (decoded.IsNull()) {
        w.VaroPicture = QImage();
        w.selmediafile.clear();
        PropsGather::Of(c.FilePropsList).Forget();
        c.FilePropsList->DeleteAllRows();
        if (decoded.failure == PictureFailure::Unsupported)
            KindAlert(&w);
        else
            TroubleAlert(&w);
        return;
    }
    QImage picture = decoded.image;
    QSize full = decoded.fullSize;
    const int openTurn = s.openTurn;
    if (openTurn != 0) {
        picture = ShownPicture::Turn(ShownPicture::As32(picture), openTurn);
        full = ViewLayout::RotatedSize(full, openTurn);
    }
    w.VaroPicture = picture;
    // The decode has read the file, but its share may stop answering before
    // the size and dates are asked.
    PropsGather::Of(c.FilePropsList)
        .Gather(s.path, [path = s.path, type = s.type, full, resolution = decoded.resolution, depth = decoded.depth] {
                    return std::optional<PropRows>(FileProps::PictureRows(path, type, full, resolution, depth));
                },
                [list = c.FilePropsList](const std::optional<PropRows>& rows) { PropsList::Fill(list, *rows); });
    int zoom = 100;
    if (pendingZoom)
        zoom = *pendingZoom;
    else if (w.ScaleCheck && !s.useZoom)
        zoom = ViewLayout::FitPercent(s.viewSize, full);
    else if (s.useZoom)
        zoom = w.zoomImage;
    c.MediaCanvas->SetZoom(zoom);
    s.ShowOpened(s.path, decoded, stamp, !s.fitted, picture, openTurn);
    if (pendingTurn != 0)
        s.TurnView(pendingTurn);
}

} // namespace

ShownPicture& Varolune::PictureShow()
{
    if (auto* s = findChild<ShownPicture*>(QString(), Qt::FindDirectChildrenOnly))
        return *s;
    auto* s = new ShownPicture(m_c.MediaCanvas, this);
    connect(s->Loader(), &PictureLoader::pictureReady, this,
            [this, s](quint64 generation, const QString&, const DecodedPicture& picture, const FileStamp& stamp) {
                if (generation == s->opening)
                    FinishOpening(*this, *s, picture, stamp);
            });
    connect(m_c.MediaCanvas, &RadPicView::fullPictureWanted, s, &ShownPicture::FullPictureWanted);
    connect(s, &ShownPicture::turnFailed, this, [this] { RotateAlert(this); });
    connect(s, &ShownPicture::fullPictureFailed, this, [this, s] {
        // The stand-in is not shown as a sharper picture than it is.
        m_c.MediaCanvas->SetZoom(ViewLayout::FitPercent(m_c.MediaCanvas->size(), s->TurnedSize()));
        TroubleAlert(this);
    });
    return *s;
}

void Varolune::ShownItemMoved(const QString& from, const QString& to)
{
    selmediafile = FileCommands::MovedPath(selmediafile, from, to);
    PictureShow().FileMoved(from, to);
}

void Varolune::ViewImageFile(const QString& file, const QString& type, bool useZoom, bool useRotation)
{
    // Whether the file is there is the loader's to find, on its worker: a
    // missing or unreadable one gives the trouble alert.
    if (file.isEmpty())
        return;
    m_c.MediaCanvas->scrlHor->setValue(0);
    m_c.MediaCanvas->scrlVer->setValue(0);
    m_c.MediaCanvas->setVisible(true);
    ShownPicture& s = PictureShow();
    s.path = file;
    s.type = type;
    s.useZoom = useZoom;
    s.openTurn = useRotation ? int(rotatenum) : 0;
    s.viewSize = m_c.MediaCanvas->size();
    // Fitted, a photo is decoded at the scale the view needs; the full
    // picture follows when a zoom asks for it.
    s.fitted = ScaleCheck && !useZoom;
    s.Open(file, s.fitted ? s.viewSize : QSize());
}

void Varolune::ActionsZoom(const QString& label)
{
    if (selmediafile.isEmpty()) {
        ZoomAlert(this);
        return;
    }
    if (const std::optional<int> percent = ViewLayout::ZoomPercent(label)) {
        zoomImage = *percent;
        zoomWidth = zoomHeight = *percent / 100.0;
    }
    const int page = m_c.ViewTabs->Value();
    if (selmediakind == QLatin1String("image") && page == 0 && PictureShow().Opening())
        PictureShow().pendingZoom = zoomImage;  // for the picture that comes
    else if (selmediakind == QLatin1String("image") && page == 0)
        m_c.MediaCanvas->SetZoom(zoomImage);
    else if (selmediakind == QLatin1String("video") && page == 1)
        LoadMediaFile(selmediafile, selmediakind, selmediatype, true, false);
    else
        ZoomAlert(this);
}

void Varolune::ActionsRotate(const QString& label)
{
    if (selmediafile.isEmpty()) {
        RotateAlert(this);
        return;
    }
    rotatenum = ViewLayout::RotationAngle(label);
    if (selmediakind != QLatin1String("image") || m_c.ViewTabs->Value() != 0) {
        RotateAlert(this);
        return;
    }
    if (rotatenum == 0) {
        LoadMediaFile(selmediafile, selmediakind, selmediatype, false, true);
        return;
    }
    if (PictureShow().Opening()) {
        // Turns the picture that comes, once it is in the view.
        PictureShow().pendingTurn += int(rotatenum);
        return;
    }
    if (m_c.MediaCanvas->Picture().isNull()) {
        RotateAlert(this);
        return;
    }
    // Turns add up on what the view shows; the picture as opened stays. A
    // large picture turns on a worker and shows when it is ready.
    PictureShow().TurnView(int(rotatenum));
}

void Varolune::ActionScaleFit()
{
    ScaleCheck = !ScaleCheck;
    TBScaleFit->setIcon(QIcon(Pictures::Named(ScaleCheck ? QStringLiteral("tbiconfiton")
                                                          : QStringLiteral("tbiconfit"))));
    TBScaleFit->setToolTip(ScaleCheck ? QStringLiteral("Scale to Fit is turned ON")
                                      : QStringLiteral("Scale to Fit is turned OFF"));
    if (QAction* item = ToolsScaleFit()) {
        item->setCheckable(true);
        item->setChecked(ScaleCheck);
    }
    if (!selmediafile.isEmpty()) {
        const int page = m_c.ViewTabs->Value();
        if (selmediakind == QLatin1String("image") && page == 0 && PictureShow().Opening()) {
            // The picture that comes is laid out by the new setting.
            PictureShow().pendingZoom.reset();
        } else if (selmediakind == QLatin1String("image") && page == 0) {
            // The picture as the view shows it, turned or not, is fitted.
            m_c.MediaCanvas->SetZoom(ScaleCheck ? ViewLayout::FitPercent(m_c.MediaCanvas->size(),
                                                                         PictureShow().TurnedSize())
                                                : 100);
        } else if (selmediakind == QLatin1String("video") && page == 1) {
            LoadMediaFile(selmediafile, selmediakind, selmediatype, false, false);
        }
    }
    RedrawToggles();
    m_c.BrowseTab->Update();
    m_c.FavesTab->Update();
    m_c.SearchTab->Update();
}

void Varolune::ShowFileProps(const QString& file, const QString& kind, const QString& type)
{
    PropsGather::Of(m_c.FilePropsList)
        .Gather(file, [file, kind, type] { return FileProps::ShownItemRows(file, kind, type); },
                [this, file](const std::optional<PropRows>& rows) {
                    // Late rows of an item no longer shown are dropped.
                    if (rows && file == selmediafile)
                        PropsList::Fill(m_c.FilePropsList, *rows);
                });
}
