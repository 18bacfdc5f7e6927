#pragma once
// The main window: the hub of the program, made once at start-up and living
// for the whole run. Its properties are the one store of the browsing and
// viewing state; its controls make up the left pane (page tabs, the Browse,
// Favorites and Search pages, the panel below the lists) and the right pane
// (picture view and player). Several areas write its methods on that shared
// state: this folder holds the frame (controls, panes, tabs, toolbar, menus,
// their enabling, the keyboard, opening and closing); the file commands,
// listing, search, media and favourites add theirs in their own folders.
#include "app/extappmenuitem.h"
#include "favourites/qfdatacaster.h"
#include "mainwindow/maincontrols.h"
#include "browser/search/searchthread.h"
#include "ui/controls/radpicview.h"

#include <QImage>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class BrowseListing;
class ItemLook;
class Movie;
class ShownPicture;
class ControlLayout;
namespace pugi { class xml_node; }
class QAction;
class QMenu;

// The names of the menu bar's menus, items and separators: the window has one
// accessor of each name that returns that item of its bar.
#define VARO_MENU_ITEM_NAMES(X)                                                                  \
    X(HelpMenu) X(TechItem) X(HelpMenuSP1) X(NewsFeedItem) X(UpdatesItem) X(AboutItem)           \
    X(ViewMenu) X(FavesMenu) X(FaveDelCat) X(FaveEditCat) X(FaveAddCat) X(FaveMenuSP2)           \
    X(FaveDelFile) X(FaveEditFile) X(FaveMenuSP1) X(EditAddFave) X(ToolsMenu) X(ToolsImgEffects) \
    X(ToolsRotate) X(ToolsRotateRevert) X(ToolsRotateSP1) X(ToolsRotate90ccw) X(ToolsRotate90cw) \
    X(ToolsRotate180) X(ToolsZoom) X(ToolsZoom400) X(ToolsZoom350) X(ToolsZoom300)               \
    X(ToolsZoom250) X(ToolsZoom200) X(ToolsZoom175) X(ToolsZoom150) X(ToolsZoom125)              \
    X(ToolsZoom100) X(ToolsZoom75) X(ToolsZoom50) X(ToolsZoom25) X(ToolsScaleFit)                \
    X(ToolsSlideShow) X(EditMenu) X(EditPrefs) X(EditMenuSP3) X(EditAddDir) X(EditMenuSP4)       \
    X(EditDelete) X(EditMove) X(EditRename) X(EditMenuSP2) X(EditShowLoc) X(EditOpenIn)          \
    X(EditMenuSP1) X(EditPaste) X(EditCopyMedia) X(EditCopy) X(FileMenu) X(FileQuit)             \
    X(FileMenuSP3) X(FilePrint) X(FilePSetup) X(FileMenuSP2) X(FileSaveAs) X(FileMenuSP1)        \
    X(FileRefresh) X(FileOpenFolder)

class Varolune : public QMainWindow, public OpenInTarget, public QFDataReceiver {
    Q_OBJECT
public:
    // Lays the window out (content area 700 by 493, at least 700 by 400),
    // makes its controls and runs Event_Open.
    explicit Varolune(QWidget* parent = nullptr);
    ~Varolune() override;

    // The bounds the preferences store: Top and Left are the window's position
    // on screen, Width and Height the content area below the menu bar and the
    // toolbar. SetBounds takes any integers and keeps the window usable: the
    // size within its valid range, the title bar on a screen.
    int Top() const;
    int Left() const;
    int Width() const;
    int Height() const;
    void SetBounds(int top, int left, int width, int height);

    // ---- The browsing and viewing state ------------------------------------
    QString selmediafile;   // path of the item shown in the right pane; empty for none
    QString selmediakind;   // "image", "audio" or "video"
    QString selmediatype;   // format label as the list passed it
    QString selthumbdir;    // folder or volume listed on the Browse page
    QString selthumbkind;   // "folder" or "volume"
    QString prevthumbdir;   // the Browse folder and kind before the last folder change
    QString prevthumbkind;
    bool SShowToggle = false;
    bool ScaleCheck = false;
    bool IsMoviePlaying = false;
    QImage VaroPicture;
    double zoomWidth = 0;
    double zoomHeight = 0;
    int zoomImage = 0;
    double rotatenum = 0;
    double MaxPosition = 0;
    bool IsEQReady = false;
    QMenu* EditConMenu = nullptr;
    QMenu* SearchConMenu = nullptr;
    QMenu* FaveConMenu = nullptr;
    QString origsrctext;
    QString selfavecat;
    // The twelve items of the toolbar, in their declared order.
    QAction* TBSpacer = nullptr;
    QAction* TBVarolune = nullptr;
    QAction* TBSlideShow = nullptr;
    QAction* TBScaleFit = nullptr;
    QAction* TBSepLine1 = nullptr;
    QAction* TBZoom = nullptr;
    QAction* TBRotate = nullptr;
    QAction* TBSepLine2 = nullptr;
    QAction* TBAddFave = nullptr;
    QAction* TBImageEffects = nullptr;
    QAction* TBSepLine3 = nullptr;
    QAction* TBSaveImage = nullptr;

    // The member classes of single controls; none adds anything to its base.
    class SShowTimer : public QTimer { public: using QTimer::QTimer; };
    class EQTimer : public QTimer { public: using QTimer::QTimer; };
    class SearchFilesThread : public SearchThread { public: using SearchThread::SearchThread; };
    class ThumbsThread : public QObject { public: using QObject::QObject; };
    class MediaCanvas : public RadPicView { public: using RadPicView::RadPicView; };

    // ---- Controls -----------------------------------------------------------
    const MainControls& Controls() const { return m_c; }
    // The control of a declared name; nullptr for a name that is not declared.
    QObject* Control(const QString& name) const;
    // Where each control stands, in content-area coordinates.
    ControlLayout& ControlRects() { return *m_layout; }

    // The window's back colour (the content area behind the controls).
    QColor BackColor() const;

    // ---- Window events --------------------------------------------------------
    void Event_Open();
    void Event_Close();
    // The display has gone: what the close writes is written, and nothing
    // is shown (false when the preferences could not be saved).
    bool KeepWithoutDisplay();
    void Event_Activate();
    void Event_Deactivate();
    bool Event_KeyDown(const QString& key, Qt::KeyboardModifiers modifiers);
    void Event_EnableMenuItems();

    // ---- Panes, splitters and pages -----------------------------------------
    void ViewTabRect_Open();
    void SelTabRect_Open();
    void MediaTabs_Change();
    void HorzSplitter_Open();
    void HorzSplitter_SplitterMoved(int dx, int dy);
    void WinSplitter_Open();
    void WinSplitter_SplitterMoved(int dx, int dy);
    void ViewTabs_Open();
    void ViewTabs_Change();

    // ---- Tab bar --------------------------------------------------------------
    void ThumbSmTab_Open();
    void ThumbSmTab_MouseUp();
    void ThumbLgTab_Open();
    void ThumbLgTab_MouseUp();
    void BrowseTab_Open();
    void BrowseTab_MouseDown();
    void BrowseTab_MouseUp();
    void BrowseTab_MouseEnter();
    void BrowseTab_MouseExit();
    void FavesTab_Open();
    void FavesTab_MouseDown();
    void FavesTab_MouseUp();
    void FavesTab_MouseEnter();
    void FavesTab_MouseExit();
    void SearchTab_Open();
    void SearchTab_MouseDown();
    void SearchTab_MouseUp();
    void SearchTab_MouseEnter();
    void SearchTab_MouseExit();

    // ---- Toolbar --------------------------------------------------------------
    void MainToolbar_Open();
    void MainToolbar_Action(QAction* item);
    void MainToolbar_DropDownMenuAction(QAction* item, QAction* entry);

    // ---- Menu bar ---------------------------------------------------------------
#define VARO_MENU_ACCESSOR(name) QAction* name() const { return MenuItem(QStringLiteral(#name)); }
    VARO_MENU_ITEM_NAMES(VARO_MENU_ACCESSOR)
#undef VARO_MENU_ACCESSOR
    QAction* MenuItem(const QString& name) const;
    QMenu* MenuOf(const QString& name) const;
    void AddMenuHandlers();

    struct MenuBinding {
        const char* item;
        bool (Varolune::*handler)();
    };
    // The 41 bound items with their handlers, in the order of binding.
    static const QList<MenuBinding>& MenuBindings();

    bool _FilePrint_Action();
    bool _EditDelete_Action();
    bool _EditPrefs_Action();
    bool _AboutItem_Action();
    bool _UpdatesItem_Action();
    bool _NewsFeedItem_Action();
    bool _TechItem_Action();
    bool _EditMove_Action();
    bool _EditRename_Action();
    bool _EditAddFave_Action();
    bool _FilePSetup_Action();
    bool _FileRefresh_Action();
    bool _FaveEditFile_Action();
    bool _FaveDelFile_Action();
    bool _FaveAddCat_Action();
    bool _FaveEditCat_Action();
    bool _FaveDelCat_Action();
    bool _ToolsZoom25_Action();
    bool _ToolsZoom50_Action();
    bool _ToolsZoom75_Action();
    bool _ToolsZoom100_Action();
    bool _ToolsZoom125_Action();
    bool _ToolsZoom150_Action();
    bool _ToolsZoom175_Action();
    bool _ToolsZoom200_Action();
    bool _ToolsZoom250_Action();
    bool _ToolsZoom300_Action();
    bool _ToolsZoom350_Action();
    bool _ToolsZoom400_Action();
    bool _ToolsRotate180_Action();
    bool _ToolsRotate90cw_Action();
    bool _ToolsRotate90ccw_Action();
    bool _ToolsRotateRevert_Action();
    bool _EditShowLoc_Action();
    bool _EditAddDir_Action();
    bool _ToolsScaleFit_Action();
    bool _ToolsSlideShow_Action();
    bool _EditCopyMedia_Action();
    bool _FileOpenFolder_Action();
    bool _ToolsImgEffects_Action();
    bool _FileSaveAs_Action();

    // Tests stand in for the dispatchers: when set, every menu and toolbar
    // command is handed here (the dispatcher's name and the command string)
    // instead of being carried out.
    std::function<void(const QString& dispatcher, const QString& argument)> CommandHook;

    // ---- File browser: list events, buttons, commands (browser/) -----------
    void ThumbsList_Change();
    void ThumbsList_CellAction(int row, int column);
    void ThumbsList_DoubleClick();
    void ThumbsList_ThumbPicsUpdated(int row, int count);
    bool ThumbsList_KeyDown(const QString& key);
    bool ThumbsList_DragRow(int top);
    void BrNewDirBtn_Action();
    void BrDeleteBtn_Action();
    void BrOptionsBtn_Action();
    void ActionsEdit(const QString& command) override;
    void OpenSelectedWith(const QString& name, const QString& appPath) override;
    void BuildEditCMenu(int mode);
    bool SelectedListFile();
    bool SelectedOpenIn();
    bool SelectedShowFile();
    bool SelectedCopyMedia();

    // ---- Listing (browser/) ----------------------------------------------------
    void ThumbsBackBtn_Action();
    // Makes the home folder the listed one and lists it.
    void LoadDefaultThumbs();
    void LoadFolder();
    // Folder listing: lists selthumbdir afresh, dropping a listing that runs.
    void LoadThumbnails();
    bool ListingRunning() const;
    // Shows a file or enters a folder or volume (kinds "folder", "volume",
    // "ipod", "podfolder"); only the folder branch is built so far.
    void LoadMediaFile(const QString& file, const QString& kind, const QString& type, bool useZoom,
                       bool useRotation);
    // Whether the item to show is still there, asked off this thread; the
    // newest item asked for wins.
    ItemLook& ItemLooks() { return *m_itemLook; }

    // ---- Search (browser/) -----------------------------------------------------
    void SearchLister_Change();
    void SearchLister_DoubleClick();
    bool SearchField_KeyDown(const QString& key);
    void SearchStatus_Open();
    void SearchBtn_Action();
    // Search page: start or stop, the context menu, dragging a row out, and
    // the binding of the search thread and the list's gestures at open.
    void SearchActivate();
    void BuildSearchCMenu();
    bool SearchLister_DragRow(int top);
    void SearchPage_Open();

    // ---- Media viewing and playback (media/) -----------------------------------
    void ShowFileProps(const QString& file, const QString& kind, const QString& type);
    void ActionsZoom(const QString& label);
    void ActionsRotate(const QString& label);
    void ActionSlideShow();
    void ActionScaleFit();
    void ActionImgEffects();
    void SaveCurrentImage();
    void PrintShownMedia();
    void CopyShownMedia();
    void SShowTimer_Action();
    void EQTimer_Action();
    void MediaPlayer_Play();
    void MediaPlayer_Stop();
    void PlayEndBtn_Action();
    void PlaySkipBtn_Action();
    void PlayControlBtn_Action();
    void PlayRewindBtn_Action();
    void PlayBeginBtn_Action();
    void PlayPrefsBtn_Action();
    void PlaySlider_MouseUp(int x, int y);
    // Opens a picture into the picture view (decoded off the GUI thread; the
    // rows and the layout follow when it is ready).
    void ViewImageFile(const QString& file, const QString& type, bool useZoom, bool useRotation);
    void PlayAudioFile(const QString& file, const QString& type);
    void PlayVideoFile(const QString& file, const QString& type, bool useZoom);
    double GetPlayerPosition();
    // The picture view's loader and the state of the picture it shows.
    ShownPicture& PictureShow();
    // This program renamed or moved `from` to `to`: the item the right pane
    // shows, when it is that item or inside it, is followed to its new place,
    // so the commands that open it again find it.
    void ShownItemMoved(const QString& from, const QString& to);

    // ---- Player: tone, level display and time texts (media/player/) -----------
    void SetBass(Movie* movie, int level);
    void SetTreble(Movie* movie, int level);
    int InitEQBands(Movie* movie);
    // The first `count` band levels of the movie's sound; null when it has none yet.
    QByteArray GetEQBandLevels(Movie* movie, int count);
    void UpdateEQBands();
    void ClearEQBands();
    QString TrkCountUp(double position);
    QString TrkCountDown(double position, double length);

    // ---- Favourites (favourites/) ----------------------------------------------
    void ActionsFaves(const QString& command);
    bool SelectedFaveFile();
    bool SelectedFaveCat();
    bool SelectedAddFave();
    void FavesLister_Change();
    void FavesLister_Open();
    void FavesLister_DoubleClick();
    void FavesLister_ThumbPicsUpdated(int row, int count);
    bool FavesLister_KeyDown(const QString& key);
    void FNewListBtn_Action();
    void FDeleteBtn_Action();
    void FOptionsBtn_Action();
    void FSelNoteBtn_Action();
    void FaveBackBtn_Action();
    bool FavesLister_DragRow(int top);
    // Listing one level of the favourites into FavesLister.
    void LoadFavorites();
    void LoadFaveCategory(const pugi::xml_node& node, const QString& path, const QString& title);
    // The listing of a level, a part per turn of the event loop.
    void ListFaveLevel(const pugi::xml_node& node, const QString& path, const QString& title, bool inCategory);
    void ContinueFaveListing(quint64 token);
    void EndFaveListing();
    std::shared_ptr<struct FaveListing> faveListing;
    void UpdateFaveList(const QVariantList& data, const QString& catpath);
    // After the row of the element at `removed` (a node path) was removed:
    // every row names its element again.
    void UpdateFaveCats(const QString& removed);
    void UpdateFaveFiles(const QString& removed);
    void BuildFaveCMenu();
    void QFDataReceive(int code, const QVariantList& data) override;
    // The sound part of message 301, for a loaded movie: the changed volume,
    // bass and treble go to the player.
    void ApplySoundPrefs(bool volume, bool bass, bool treble);
    // The title of the listed favourites level, put back after the thumbnails.
    QString favetitle;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Command {
        Edit, Faves, Zoom, Rotate, SlideShow, ScaleFit, ImgEffects, SaveImage, OpenFolder,
        About, Prefs, Updates, News, Support, PageSetup, Print, CopyMedia
    };
    bool Send(Command command, const QString& argument = {});
    static const char* CommandName(Command command);

    void Layout();
    void CreateControls();
    void BindControlEvents();
    void RunControlOpenEvents();
    void SetBackColor(const QColor& color);
    // Height of what sits above and below the content area.
    int ChromeHeight() const;
    // The window's rectangle in its normal state, even when it is minimised
    // or maximised.
    QRect RestoredGeometry() const;
    void StoreBounds();
    // The window manager's frame around the window; zero while none is known.
    QMargins FrameMargins() const;
    // Puts the window where SetBounds last asked, counting the frame.
    void PlaceWanted();
    void PlaceOnceFramed();
    QRect m_wantedBounds;         // the window's own geometry as asked
    bool m_awaitingFrame = false; // placed before the frame was known
    QObject* m_exposeWatch = nullptr;
    void ShowPropsOfShownFile();
    void ShowLookedMediaFile(bool reached, const QString& file, const QString& kind, const QString& type,
                             bool useZoom, bool useRotation);
    void RedrawToggles();
    void SetThumbSize(bool large);
    static void SetBackdrop(ThumbToggle* toggle, const char* picture);
    static void DeleteAllRows(QAbstractItemView* list);
    bool ZoomAllowed() const;
    void LoadMovie(const QString& file, const QString& type, bool video, bool useZoom);
    void ShowPlayLook(bool play);
    bool PictureCommandsAllowed() const;
    void WatchMenusForEnabling();

    MainControls m_c;
    // The Browse page's listing, run in the background (ThumbsThread's work).
    BrowseListing* m_listing = nullptr;
    ItemLook* m_itemLook = nullptr;
    ItemLook* m_propsLook = nullptr;
    std::unique_ptr<ControlLayout> m_layout;
    QWidget* m_content = nullptr;
};
