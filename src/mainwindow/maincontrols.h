#pragma once
// The 55 controls of the main window, made in their declared order with their
// declared bounds (content-area coordinates), anchors, parents, pages,
// pictures and settings. Events are bound by the window (varolune_bindings).
#include "browser/thumbs/rowcolorlist.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/search/searchfilter.h"
#include "ui/controls/bevelbar.h"
#include "ui/controls/bevelheader.h"
#include "ui/controls/canvasslider.h"
#include "ui/controls/pillbutton.h"
#include "ui/controls/segviewbutton.h"
#include "ui/controls/thumbtoggle.h"

#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QTextEdit;
class QTimer;
class QObject;
class QWidget;
class ControlLayout;
class EqualizerCanvas;
class MoviePlayer;
class PagePanel;
class ProgressWheel;
class RadPicView;
class RectangleControl;
class VaroToolbar;
class WindowSplitter;

struct MainControls {
    RectangleControl* ViewTabRect = nullptr;
    RectangleControl* SelTabRect = nullptr;
    PagePanel* MediaTabs = nullptr;
    ThumbBrowser* SearchLister = nullptr;
    ThumbBrowser* FavesLister = nullptr;
    QLineEdit* SearchField = nullptr;
    QLabel* SearchStatus = nullptr;
    QLabel* ThumbsDirLabel = nullptr;
    SearchFilter* SrchFilterMenu = nullptr;
    ThumbBrowser* ThumbsList = nullptr;
    QLabel* FaveDirLabel = nullptr;
    ProgressWheel* SearchArrows = nullptr;
    SegViewButton* BrNewDirBtn = nullptr;
    SegViewButton* BrDeleteBtn = nullptr;
    SegViewButton* BrOptionsBtn = nullptr;
    SegViewButton* ThumbsBackBtn = nullptr;
    SegViewButton* FNewListBtn = nullptr;
    SegViewButton* FDeleteBtn = nullptr;
    SegViewButton* FOptionsBtn = nullptr;
    SegViewButton* FSelNoteBtn = nullptr;
    SegViewButton* FaveBackBtn = nullptr;
    SegViewButton* SearchBtn = nullptr;
    PagePanel* FileInfoPanel = nullptr;
    QTimer* SShowTimer = nullptr;
    QTimer* EQTimer = nullptr;
    RowColorList* FilePropsList = nullptr;
    QTextEdit* FaveNoteField = nullptr;
    BevelHeader* FilePropsHeader = nullptr;
    BevelHeader* FaveNotesHeader = nullptr;
    QObject* SearchFilesThread = nullptr;
    QObject* ThumbsThread = nullptr;
    WindowSplitter* HorzSplitter = nullptr;
    WindowSplitter* WinSplitter = nullptr;
    PagePanel* ViewTabs = nullptr;
    RadPicView* MediaCanvas = nullptr;
    MoviePlayer* MediaPlayer = nullptr;
    RectangleControl* PlayerBox = nullptr;
    SegViewButton* PlayEndBtn = nullptr;
    SegViewButton* PlaySkipBtn = nullptr;
    SegViewButton* PlayControlBtn = nullptr;
    SegViewButton* PlayRewindBtn = nullptr;
    SegViewButton* PlayBeginBtn = nullptr;
    SegViewButton* PlayPrefsBtn = nullptr;
    QLabel* PlayDoneLabel = nullptr;
    QLabel* PlayLeftLabel = nullptr;
    CanvasSlider* PlaySlider = nullptr;
    RectangleControl* EQBox = nullptr;
    EqualizerCanvas* Equalizer = nullptr;
    BevelBar* MTabBar = nullptr;
    ThumbToggle* ThumbSmTab = nullptr;
    ThumbToggle* ThumbLgTab = nullptr;
    PillButton* BrowseTab = nullptr;
    PillButton* FavesTab = nullptr;
    PillButton* SearchTab = nullptr;
    VaroToolbar* MainToolbar = nullptr;
};

namespace MainControlsFactory {

// The threads and the picture view are the window's own classes; the window
// hands their makers in so this file needs no window.
struct Makers {
    QTimer* (*sShowTimer)(QObject* owner);
    QTimer* (*eqTimer)(QObject* owner);
    QObject* (*searchFilesThread)(QObject* owner);
    QObject* (*thumbsThread)(QObject* owner);
    RadPicView* (*mediaCanvas)(QWidget* parent);
};

// Controls 1 to 27 and 28 to 54 of the declared order; the window adds its
// toolbar (55) itself.
void CreateControls0(MainControls& c, QWidget* content, ControlLayout& layout, const Makers& makers);
void CreateControls1(MainControls& c, QWidget* content, ControlLayout& layout, const Makers& makers);

} // namespace MainControlsFactory
