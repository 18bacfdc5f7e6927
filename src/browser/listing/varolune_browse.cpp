// The Browse page's folder: which folder is listed and when it is listed
// again. The listing itself is BrowseListing's (a worker reads the folder, the
// rows come back to this thread); these methods choose the folder and keep
// the one rule that makes quick changes safe: a listing that runs is dropped
// before the next one starts, so the list never mixes two folders.
#include "mainwindow/varolune.h"

#include "app/varoalerts.h"
#include "app/varoformat.h"
#include "browser/commands/itemlook.h"
#include "browser/listing/browselisting.h"
#include "browser/listing/choosefolder.h"
#include "browser/thumbs/rowcolorlist.h"
#include "browser/search/searchscopes.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/rectanglecontrol.h"
#include "media/view/mediarouting.h"
#include "media/view/shownpicture.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/pillbutton.h"
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace {

// The kind of an item the file system just described, by its name.
VaroFormat::Kind KindOf(QString path, const ItemLook::Answer& answer)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return VaroFormat::Classify(QFileInfo(path).fileName(), answer.folder, QString());
}

QString AbsolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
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
    const QString home = Platform::HomeFolder();
    selthumbdir = home;
    selthumbkind = QStringLiteral("folder");
    // A home folder on a share that stopped answering holds only this look.
    m_itemLook->Ask(home, [this, home](const ItemLook::Answer& answer) {
        if (answer.reached && selthumbdir == home)
            LoadThumbnails();
    });
}

void Varolune::ThumbsBackBtn_Action()
{
    m_listing->Kill();
    const QString parent = ParentFolder(selthumbdir);
    if (parent.isEmpty()) {
        LoadFolder();
        return;
    }
    m_itemLook->Ask(parent, [this, parent](const ItemLook::Answer& answer) {
        if (!answer.folder) {
            LoadFolder();
            return;
        }
        selthumbdir = parent;  // the kind stays that of the folder left
        LoadThumbnails();
    });
}

void Varolune::LoadFolder()
{
    const std::optional<ItemLook::Answer> listed = ItemLook::Within(selthumbdir);
    const ChooseFolderRequest request{
        QStringLiteral("Open Folder"), QStringLiteral("Select a Folder, Drive, or Disk to Browse"),
        QStringLiteral("Select"), QStringLiteral("Cancel"),
        listed && listed->reached ? selthumbdir : Platform::DesktopFolder()};
    // The listing that runs goes on while the dialog is up and only stops for
    // a real choice, so cancelling leaves the list as it was, complete.
    const QString chosen = ChooseFolder(request, this);
    if (chosen.isEmpty())
        return;
    m_itemLook->Ask(chosen, [this, chosen](const ItemLook::Answer& answer) {
        if (!answer.reached)
            return;
        m_listing->Kill();
        if (IsMountedVolume(chosen)) {
            LoadMediaFile(chosen, QStringLiteral("volume"), QStringLiteral("Volume"), false, false);
            return;
        }
        const VaroFormat::Kind kind = KindOf(chosen, answer);
        LoadMediaFile(chosen, kind.kind, kind.label, false, false);
    });
}

void Varolune::LoadMediaFile(const QString& file, const QString& kind, const QString& type,
                             bool useZoom, bool useRotation)
{
    // The user moved on: a picture still opening for the item before never
    // lands, whatever the look at this one says.
    if (MediaRouting::BranchFor(kind) != MediaRouting::Branch::Folder)
        PictureShow().ForgetOpening();
    if (MediaRouting::BranchFor(kind) == MediaRouting::Branch::Picture)
        PictureShow().Looking(file);
    m_itemLook->Ask(file, [=, this](const ItemLook::Answer& answer) {
        ShowLookedMediaFile(answer.reached, file, kind, type, useZoom, useRotation);
    });
}

void Varolune::ShowLookedMediaFile(bool reached, const QString& file, const QString& kind,
                                   const QString& type, bool useZoom, bool useRotation)
{
    using MediaRouting::Branch;
    const Branch branch = MediaRouting::BranchFor(kind);
    if (!reached || branch == Branch::Nothing) {
        if (branch != Branch::Folder)
            PictureShow().ForgetOpening();
        selmediafile.clear();
        m_c.FilePropsList->DeleteAllRows();
        return;
    }
    try {
        switch (branch) {
        case Branch::Picture:
            m_c.MediaPlayer->hide();
            m_c.MediaPlayer->Unload();
            m_c.EQTimer->stop();
            ClearEQBands();
            m_c.PlayerBox->hide();
            m_c.EQBox->hide();
            m_c.ViewTabs->SetValue(0);
            selmediafile = file;
            selmediakind = kind;
            selmediatype = type;
            ViewImageFile(file, type, useZoom, useRotation);
            break;
        case Branch::Audio:
        case Branch::Video:
            m_c.ViewTabs->SetValue(1);
            // A picture still decoding must not land on the player's page.
            PictureShow().Drop();
            m_c.MediaCanvas->SetPicture(QImage());
            selmediafile = file;
            selmediakind = kind;
            selmediatype = type;
            if (branch == Branch::Audio)
                PlayAudioFile(file, type);
            else
                PlayVideoFile(file, type, useZoom);
            break;
        case Branch::Folder:
            RedrawToggles();
            m_c.BrowseTab->Pressed();
            m_c.FavesTab->Normal();
            m_c.SearchTab->Normal();
            m_c.MediaTabs->SetValue(0);
            prevthumbdir = selthumbdir;
            prevthumbkind = selthumbkind;
            selthumbdir = file;
            selthumbkind = kind;
            // Listed again even when it is the folder already listed.
            LoadThumbnails();
            break;
        case Branch::Nothing:
            break;
        }
    } catch (const std::exception&) {
        // The Browse page keeps a folder that exists: the one before, or home.
        const MediaRouting::ListedFolder folder =
            MediaRouting::FolderAfterFailure({prevthumbdir, prevthumbkind}, Platform::HomeFolder());
        selmediafile.clear();
        selmediakind = QStringLiteral("none");
        selthumbdir = folder.path;
        selthumbkind = folder.kind;
        m_c.FilePropsList->DeleteAllRows();
        m_c.ThumbsDirLabel->clear();
        VaroGlobals::AlertWarning(this, QStringLiteral("Varolune is having trouble opening this selection."),
                                  QStringLiteral("The file may be invalid, corrupt, or missing. Please check "
                                                 "that this file exists and is readable."));
    }
    // The shown kind decides what the menus allow, even when the page of the
    // right pane did not change.
    Event_EnableMenuItems();
}
