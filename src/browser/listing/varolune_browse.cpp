// The Browse page's folder: which folder is listed and when it is listed
// again. The listing itself is BrowseListing's (a worker reads the folder, the
// rows come back to this thread); these methods choose the folder and keep
// the one rule that makes quick changes safe: a listing that runs is dropped
// before the next one starts, so the list never mixes two folders.
#include "mainwindow/varolune.h"

#include "app/varoformat.h"
#include "browser/listing/browselisting.h"
#include "browser/listing/choosefolder.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/search/searchscopes.h"
#include "mainwindow/pagepanel.h"
#include "ui/controls/pillbutton.h"
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool Exists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString AbsolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool IsFolderKind(const QString& kind)
{
    return kind == QLatin1String("volume") || kind == QLatin1String("ipod")
        || kind == QLatin1String("podfolder") || kind == QLatin1String("folder");
}

bool IsMediaKind(const QString& kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("audio")
        || kind == QLatin1String("video");
}

// The folder one level up; empty at the root, where there is none.
QString ParentFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QString path = AbsolutePath(folder);
    if (QDir(path).isRoot())
        return {};
    return QFileInfo(path).path();
}

bool IsMountedVolume(const QString& path)
{
    const QString wanted = AbsolutePath(path);
    for (const VolumeInfo& volume : SearchScopes::MountedVolumes())
        if (AbsolutePath(volume.mountPoint) == wanted)
            return true;
    return false;
}

} // namespace

void Varolune::LoadThumbnails()
{
    if (selthumbdir.isEmpty()) {
        m_listing->Kill();  // nothing to list: the list keeps what it shows
        return;
    }
    m_listing->Restart(selthumbdir);
}

bool Varolune::ListingRunning() const
{
    return m_listing->IsRunning();
}

void Varolune::LoadDefaultThumbs()
{
    selthumbdir = Platform::HomeFolder();
    selthumbkind = QStringLiteral("folder");
    if (Exists(selthumbdir))
        LoadThumbnails();
}

void Varolune::ThumbsBackBtn_Action()
{
    m_listing->Kill();
    const QString parent = ParentFolder(selthumbdir);
    if (!parent.isEmpty() && QFileInfo(parent).isDir()) {
        selthumbdir = parent;  // the kind stays that of the folder left
        LoadThumbnails();
        return;
    }
    LoadFolder();
}

void Varolune::LoadFolder()
{
    const ChooseFolderRequest request{
        QStringLiteral("Open Folder"), QStringLiteral("Select a Folder, Drive, or Disk to Browse"),
        QStringLiteral("Select"), QStringLiteral("Cancel"),
        Exists(selthumbdir) ? selthumbdir : Platform::DesktopFolder()};
    // The listing that runs goes on while the dialog is up and only stops for
    // a real choice, so cancelling leaves the list as it was, complete.
    const QString chosen = ChooseFolder(request, this);
    if (!Exists(chosen))
        return;
    m_listing->Kill();
    if (IsMountedVolume(chosen)) {
        LoadMediaFile(chosen, QStringLiteral("volume"), QStringLiteral("Volume"), false, false);
        return;
    }
    const VaroFormat::Kind kind = VaroFormat::Detect(chosen);
    LoadMediaFile(chosen, kind.kind, kind.label, false, false);
}

void Varolune::LoadMediaFile(const QString& file, const QString& kind, const QString& type,
                             bool useZoom, bool useRotation)
{
    Q_UNUSED(type)
    Q_UNUSED(useZoom)
    Q_UNUSED(useRotation)
    if (!Exists(file) || (!IsFolderKind(kind) && !IsMediaKind(kind))) {
        selmediafile.clear();
        m_c.FilePropsList->DeleteAllRows();
        return;
    }
    if (IsMediaKind(kind))
        return;  // shown in the right pane by the viewer, which is not here yet
    RedrawToggles();
    m_c.BrowseTab->Pressed();
    m_c.FavesTab->Normal();
    m_c.SearchTab->Normal();
    m_c.MediaTabs->SetValue(0);
    selthumbdir = file;
    selthumbkind = kind;
    // Listed again even when it is the folder already listed.
    LoadThumbnails();
}
