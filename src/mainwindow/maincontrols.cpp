/*
 * Builds the main window's controls in two passes, registering each widget with the ControlLayout
 * under its object name, with its rectangle in content coordinates, its anchors and the name of
 * the control it lies in. CreateControls0 makes the left column: the three-page media panel with
 * its lists, labels and buttons, and the two-page file-info panel. CreateControls1 places its
 * headers on FileInfoPanel's pages, so it must run after CreateControls0; it then adds the
 * splitters, the viewer pages, the player controls and the tab bar. Timers, worker threads and the
 * media canvas come from the Makers callbacks; only names and intervals are set here.
 */
#include "mainwindow/maincontrols.h"

#include "mainwindow/controllayout.h"
#include "media/player/equalizercanvas.h"
#include "media/player/movieplayer.h"
#include "mainwindow/pagepanel.h"
#include "ui/controls/progresswheel.h"
#include "ui/controls/radpicview.h"
#include "mainwindow/rectanglecontrol.h"
#include "mainwindow/windowsplitter.h"
#include "ui/pictures/pictures.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>

namespace MainControlsFactory {
namespace {

using namespace Anchor;

// A zero or negative size keeps the default font size; only a positive value sets pixels.
QFont SystemFont(int pixels)
{
    QFont f;
    if (pixels > 0)
        f.setPixelSize(pixels);
    return f;
}

// Where a control goes: the content area, or a page of a panel, or another
// control; the layout keeps its rectangle in content coordinates.
struct Place {
    ControlLayout& layout;
    QWidget* content;

    // The object name doubles as the layout key; a null parent registers the control against the
    // content area, whatever its Qt parent is.
    template <class W>
    W* Put(W* w, const char* name, QRect r, int anchors, const char* parent = nullptr)
    {
        w->setObjectName(QString::fromLatin1(name));
        layout.Add(w->objectName(), w, r, anchors, parent ? QString::fromLatin1(parent) : QString());
        return w;
    }
};

// Hides and shows a widget with the one it watches, as a child would.
class FollowHiding : public QObject {
public:
    // Owned by the follower, so the filter is deleted with the widget its pointer names.
    explicit FollowHiding(QWidget* follower)
        : QObject(follower)
        , m_follower(follower)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // HideToParent and ShowToParent come from hide() and show() on the watched widget itself;
        // the event goes on unchanged, since the base filter returns false.
        if (event->type() == QEvent::HideToParent)
            m_follower->hide();
        else if (event->type() == QEvent::ShowToParent)
            m_follower->show();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_follower;
};

QWidget* PageOf(PagePanel* panel, int page)
{
    return panel->Page(page);
}

// Buttons never take focus, so clicking one leaves keyboard focus on the list. FSelNoteBtn alone
// passes type 1, and FSelNoteBtn_Action reads its Pressed state as a toggle.
SegViewButton* PictureButton(QWidget* parent, const char* tip, const char* normal,
                             const char* pressed, int type = 0)
{
    auto* b = new SegViewButton(parent);
    b->NormalPicture = Pictures::Named(QString::fromLatin1(normal));
    b->PressedPicture = Pictures::Named(QString::fromLatin1(pressed));
    b->Type = type;
    b->MouseIn = false;
    b->Pressed = false;
    b->setToolTip(QString::fromLatin1(tip));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Shared by the three thumbnail lists and the properties list: whole rows, one row at a time, and
// rows can be dragged out but nothing dropped in.
template <class List>
List* ThumbListControl(QWidget* parent)
{
    auto* list = new List(parent);
    list->setFocusPolicy(Qt::StrongFocus);
    // A table walks its cells on Tab, so the keyboard could never leave the
    // list, and in the Browse list each Tab would open the next file. Tab
    // goes to the next control, as it does from a list on every desktop.
    list->setTabKeyNavigation(false);
    list->setAttribute(Qt::WA_MacShowFocusRect, false);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setDragEnabled(true);
    list->setDragDropMode(QAbstractItemView::DragOnly);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QLabel* StaticText(QWidget* parent, const QString& text, Qt::Alignment align)
{
    auto* label = new QLabel(parent);
    // They show names of folders, files and categories: never as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(SystemFont(11));
    // Vertical centring is always added to the caller's horizontal alignment.
    label->setAlignment(align | Qt::AlignVCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    return label;
}

// The border colour defaults to black when only fill and width are given.
RectangleControl* Rect(QWidget* parent, QColor fill, int border, QColor borderColor = Qt::black)
{
    auto* r = new RectangleControl(parent);
    r->SetFillColor(fill);
    r->SetBorderWidth(border);
    r->SetBorderColor(borderColor);
    return r;
}

} // namespace

// Rectangles of nested controls stay in content coordinates; SearchField at (10,31) inside
// MediaTabs at (-1,24) lands at (11,7) on its page.
void CreateControls0(MainControls& c, QWidget* content, ControlLayout& layout, const Makers& makers)
{
    Place at{layout, content};
    // Anchored on all four sides, ViewTabRect stretches both ways; SelTabRect keeps its width and
    // only grows taller.
    c.ViewTabRect = at.Put(Rect(content, QColor(0xBB, 0xBB, 0xBB), 0), "ViewTabRect",
                           {249, 24, 451, 469}, Left | Top | Right | Bottom);
    c.SelTabRect = at.Put(Rect(content, QColor(0xEE, 0xEE, 0xEE), 0), "SelTabRect",
                          {-6, 24, 255, 462}, Left | Top | Bottom);
    // Both its Qt parent and its layout parent are SelTabRect at (-6,24), so the panel sits at
    // (5,0) within it.
    c.MediaTabs = at.Put(new PagePanel(3, c.SelTabRect), "MediaTabs", {-1, 24, 250, 334},
                         Left | Top | Bottom, "SelTabRect");
    // FavesLister_Change treats page 1 as the Favorites page.
    QWidget* browse = PageOf(c.MediaTabs, 0);
    QWidget* faves = PageOf(c.MediaTabs, 1);
    QWidget* search = PageOf(c.MediaTabs, 2);

    // Left|Top|Bottom lists grow taller with the window but keep their width of 250, since
    // ResizeContent moves every control directly rather than through MediaTabs.
    c.SearchLister = at.Put(ThumbListControl<ThumbBrowser>(search), "SearchLister",
                            {-1, 85, 250, 245}, Left | Top | Bottom, "MediaTabs");
    // FavesLister and ThumbsList share one rectangle on different pages, so only one is visible at
    // a time.
    c.FavesLister = at.Put(ThumbListControl<ThumbBrowser>(faves), "FavesLister",
                           {-1, 58, 250, 272}, Left | Top | Bottom, "MediaTabs");
    auto* field = new QLineEdit(search);
    field->setFont(SystemFont(11));
    field->setToolTip(QStringLiteral("Enter Search Keywords"));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    c.SearchField = at.Put(field, "SearchField", {10, 31, 202, 20}, Left | Top, "MediaTabs");
    // SearchStatus and the button rows below the lists are anchored to the bottom and slide down
    // as the window grows.
    c.SearchStatus = at.Put(StaticText(search, {}, Qt::AlignLeft), "SearchStatus",
                            {10, 337, 208, 20}, Left | Bottom, "MediaTabs");
    c.ThumbsDirLabel = at.Put(StaticText(browse, {}, Qt::AlignLeft), "ThumbsDirLabel",
                              {42, 31, 196, 20}, Left | Top, "MediaTabs");
    auto* filter = new SearchFilter(search);
    filter->setFont(SystemFont(12));
    c.SrchFilterMenu = at.Put(filter, "SrchFilterMenu", {10, 58, 229, 20}, Left | Top, "MediaTabs");
    c.ThumbsList = at.Put(ThumbListControl<ThumbBrowser>(browse), "ThumbsList",
                          {-1, 58, 250, 272}, Left | Top | Bottom, "MediaTabs");
    c.FaveDirLabel = at.Put(StaticText(faves, {}, Qt::AlignLeft), "FaveDirLabel",
                            {42, 31, 196, 20}, Left | Top, "MediaTabs");
    // Bottom alone moves the wheel down with the window but never sideways; it starts hidden.
    c.SearchArrows = at.Put(new ProgressWheel(search), "SearchArrows", {223, 339, 16, 16},
                            Bottom, "MediaTabs");
    c.SearchArrows->setVisible(false);

    // The Browse and Favorites pages repeat the same button positions, each on its own page.
    c.BrNewDirBtn = at.Put(PictureButton(browse, "Add New Folder", "pbiadd", "pbiaddon"),
                           "BrNewDirBtn", {10, 337, 23, 20}, Left | Bottom, "MediaTabs");
    c.BrDeleteBtn = at.Put(PictureButton(browse, "Delete Item", "pbidelete", "pbideleteon"),
                           "BrDeleteBtn", {33, 337, 22, 20}, Left | Bottom, "MediaTabs");
    c.BrOptionsBtn = at.Put(PictureButton(browse, "Options", "pbioptions", "pbioptionson"),
                            "BrOptionsBtn", {217, 337, 22, 20}, Bottom, "MediaTabs");
    c.ThumbsBackBtn = at.Put(PictureButton(browse, "View Parent Directory", "pbigoback", "pbigobackon"),
                             "ThumbsBackBtn", {10, 31, 22, 20}, Left | Top, "MediaTabs");
    c.FNewListBtn = at.Put(PictureButton(faves, "Add Category", "pbiadd", "pbiaddon"),
                           "FNewListBtn", {10, 337, 23, 20}, Left | Bottom, "MediaTabs");
    c.FDeleteBtn = at.Put(PictureButton(faves, "Delete Item", "pbidelete", "pbideleteon"),
                          "FDeleteBtn", {33, 337, 22, 20}, Left | Bottom, "MediaTabs");
    c.FOptionsBtn = at.Put(PictureButton(faves, "Options", "pbioptions", "pbioptionson"),
                           "FOptionsBtn", {217, 337, 22, 20}, Bottom, "MediaTabs");
    c.FSelNoteBtn = at.Put(PictureButton(faves, "Favorite Notes", "pbifavnotes", "pbifavnotestog", 1),
                           "FSelNoteBtn", {185, 337, 22, 20}, Bottom, "MediaTabs");
    c.FaveBackBtn = at.Put(PictureButton(faves, "Go Back to Main Favorites", "pbigoback", "pbigobackon"),
                           "FaveBackBtn", {10, 31, 22, 20}, Left | Top, "MediaTabs");
    // Anchored to nothing, SearchBtn stays at (217,31) whatever the window size.
    c.SearchBtn = at.Put(PictureButton(search, "Search", "pbisearch", "pbisearchon"),
                         "SearchBtn", {217, 31, 22, 20}, None, "MediaTabs");

    // Its Qt parent is the content area, not SelTabRect; Left|Bottom keeps its height and slides
    // it down with the window's bottom.
    c.FileInfoPanel = at.Put(new PagePanel(2, content), "FileInfoPanel", {-1, 366, 250, 143},
                             Left | Bottom);
    // Only the object name and interval are set: SShowTimer fires every 5000 ms and EQTimer every
    // 50 ms.
    c.SShowTimer = makers.sShowTimer(content);
    c.SShowTimer->setObjectName(QStringLiteral("SShowTimer"));
    c.SShowTimer->setInterval(5000);
    c.EQTimer = makers.eqTimer(content);
    c.EQTimer->setObjectName(QStringLiteral("EQTimer"));
    c.EQTimer->setInterval(50);

    auto* props = ThumbListControl<RowColorList>(PageOf(c.FileInfoPanel, 0));
    props->setFont(SystemFont(11));
    // The shared list setup enables dragging, so it is turned off again for the properties list.
    props->setDragEnabled(false);
    props->setDragDropMode(QAbstractItemView::NoDragDrop);
    // FilePropsList and FaveNoteField share one rectangle on FileInfoPanel's two pages;
    // FSelNoteBtn_Action switches between them by setting the panel's value to 1 or 0.
    c.FilePropsList = at.Put(props, "FilePropsList", {-1, 385, 250, 108}, Left | Bottom, "FileInfoPanel");
    auto* notes = new QTextEdit(PageOf(c.FileInfoPanel, 1));
    // Read-only: FavesLister_Change writes the date and notes through setPlainText.
    notes->setReadOnly(true);
    notes->setFrameShape(QFrame::NoFrame);
    notes->setFont(SystemFont(11));
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    notes->setAlignment(Qt::AlignLeft);
    c.FaveNoteField = at.Put(notes, "FaveNoteField", {-1, 385, 250, 108}, Left | Bottom, "FileInfoPanel");
}

// Uses FileInfoPanel's pages, so CreateControls0 must have filled c first.
void CreateControls1(MainControls& c, QWidget* content, ControlLayout& layout, const Makers& makers)
{
    Place at{layout, content};
    // Each header shades from light to darker grey over its 20-pixel height.
    auto header = [](QWidget* parent, const char* caption) {
        auto* h = new BevelHeader(parent);
        h->Caption = QString::fromUtf8(caption);
        h->TopColor = QColor(0xEE, 0xEE, 0xEE);
        h->BottomColor = QColor(0xBB, 0xBB, 0xBB);
        h->GradientHeight = 20;
        return h;
    };
    c.FilePropsHeader = at.Put(header(PageOf(c.FileInfoPanel, 0), "File Properties"),
                               "FilePropsHeader", {-1, 366, 250, 20}, Left | Bottom, "FileInfoPanel");
    c.FaveNotesHeader = at.Put(header(PageOf(c.FileInfoPanel, 1), "Favorite Notes"),
                               "FaveNotesHeader", {-1, 366, 250, 20}, Left | Bottom, "FileInfoPanel");
    c.SearchFilesThread = makers.searchFilesThread(content);
    c.SearchFilesThread->setObjectName(QStringLiteral("SearchFilesThread"));
    c.ThumbsThread = makers.thumbsThread(content);
    c.ThumbsThread->setObjectName(QStringLiteral("ThumbsThread"));

    auto splitter = [](QWidget* parent, int minBefore, int minAfter) {
        auto* s = new WindowSplitter(parent);
        s->MinBeforeArea = minBefore;
        s->MinAfterArea = minAfter;
        return s;
    };
    // HorzSplitter lies between the media lists and the file-info panel, WinSplitter between the
    // left column and the viewer; each gets the layout and its own name in it.
    c.HorzSplitter = at.Put(splitter(content, 265, 130), "HorzSplitter", {-1, 359, 251, 6}, Left | Bottom);
    // Top|Bottom keeps WinSplitter at x 250 while it grows taller.
    c.WinSplitter = at.Put(splitter(content, 240, 420), "WinSplitter", {250, 24, 9, 471}, Top | Bottom);
    c.HorzSplitter->SetControlLayout(&layout, QStringLiteral("HorzSplitter"));
    c.WinSplitter->SetControlLayout(&layout, QStringLiteral("WinSplitter"));

    // Page 0 holds the media canvas, page 1 the player controls; ViewTabs and MediaCanvas stretch
    // both ways.
    c.ViewTabs = at.Put(new PagePanel(2, content), "ViewTabs", {259, 34, 441, 475}, All);
    QWidget* picture = PageOf(c.ViewTabs, 0);
    QWidget* player = PageOf(c.ViewTabs, 1);
    // Its layout parent ViewTabs sits at (259,34), so the canvas starts at (0,0) inside it, 441 by
    // 459.
    c.MediaCanvas = at.Put(makers.mediaCanvas(picture), "MediaCanvas", {259, 34, 441, 459}, All, "ViewTabs");
    c.MediaCanvas->EraseBackground = true;
    c.MediaPlayer = at.Put(new MoviePlayer(player), "MediaPlayer", {259, 92, 16, 16}, Left | Top, "ViewTabs");
    // PlayerBox widens with the window; its transport buttons stay Left|Top, while PlayPrefsBtn
    // and PlayLeftLabel, anchored Top|Right, slide with its right edge.
    c.PlayerBox = at.Put(Rect(player, QColor(0xBB, 0xBB, 0xBB), 1, QColor(0x88, 0x88, 0x88)),
                         "PlayerBox", {260, 35, 371, 46}, Left | Top | Right, "ViewTabs");
    QWidget* box = c.PlayerBox;
    // Inside PlayerBox at (260,35), PlayBeginBtn at (270,48) lands at (10,13); the five buttons
    // run left to right from 270 to 362.
    c.PlayEndBtn = at.Put(PictureButton(box, "Track End", "pbiavend", "pbiavendon"), "PlayEndBtn",
                          {362, 48, 22, 20}, Left | Top, "PlayerBox");
    c.PlaySkipBtn = at.Put(PictureButton(box, "Fast Forward", "pbiavskip", "pbiavskipon"), "PlaySkipBtn",
                           {339, 48, 23, 20}, Left | Top, "PlayerBox");
    c.PlayControlBtn = at.Put(PictureButton(box, "Play/Pause", "pbiavplay", "pbiavplayon"), "PlayControlBtn",
                              {316, 48, 23, 20}, Left | Top, "PlayerBox");
    c.PlayRewindBtn = at.Put(PictureButton(box, "Rewind", "pbiavrewind", "pbiavrewindon"), "PlayRewindBtn",
                             {293, 48, 23, 20}, Left | Top, "PlayerBox");
    c.PlayBeginBtn = at.Put(PictureButton(box, "Track Start", "pbiavbegin", "pbiavbeginon"), "PlayBeginBtn",
                            {270, 48, 23, 20}, Left | Top, "PlayerBox");
    c.PlayPrefsBtn = at.Put(PictureButton(box, "Options", "pbiavoptions", "pbiavoptionson"), "PlayPrefsBtn",
                            {599, 48, 22, 20}, Top | Right, "PlayerBox");
    c.PlayDoneLabel = at.Put(StaticText(box, QStringLiteral("00:00:00"), Qt::AlignRight), "PlayDoneLabel",
                             {390, 50, 55, 16}, Left | Top, "PlayerBox");
    c.PlayLeftLabel = at.Put(StaticText(box, QStringLiteral("00:00:00"), Qt::AlignLeft), "PlayLeftLabel",
                             {538, 50, 55, 16}, Top | Right, "PlayerBox");
    // Over the box, not in it: the box is disabled while no movie is loaded,
    // and a disabled slider would lose its release. It hides with the box.
    auto* slider = new CanvasSlider(player);
    // The filter watches the box but is owned by the slider.
    box->installEventFilter(new FollowHiding(slider));
    slider->Minimum = 0;
    slider->Maximum = 100;
    slider->value = 0;
    slider->LiveScroll = true;
    slider->PointsDownRight = true;
    slider->AbortOnDragOut = false;
    // Its layout parent is ViewTabs, not PlayerBox, so its Qt position is (191,18); Left|Top|Right
    // widens it along with the box.
    c.PlaySlider = at.Put(slider, "PlaySlider", {450, 52, 83, 16}, Left | Top | Right, "ViewTabs");
    // EQBox and Equalizer slide with the right edge; Equalizer's parent EQBox at (631,35) puts it
    // at (3,2).
    c.EQBox = at.Put(Rect(player, QColor(0x88, 0x88, 0x88), 0), "EQBox", {631, 35, 60, 46}, Top | Right, "ViewTabs");
    c.Equalizer = at.Put(new EqualizerCanvas(c.EQBox), "Equalizer", {634, 37, 56, 42}, Top | Right, "EQBox");

    auto* bar = new BevelBar(content);
    bar->TopColor = QColor(0xEE, 0xEE, 0xEE);
    bar->BottomColor = QColor(0x99, 0x99, 0x99);
    bar->GradientHeight = 24;
    // The tab bar spans the top and widens with the window.
    c.MTabBar = at.Put(bar, "MTabBar", {0, 0, 700, 24}, Left | Top | Right);
    auto toggle = [](QWidget* parent, const char* tip, const char* backdrop) {
        auto* t = new ThumbToggle(parent);
        t->setToolTip(QString::fromLatin1(tip));
        t->IsSelected = false;
        t->LineColor = Qt::black;
        t->Backdrop = Pictures::Named(QString::fromLatin1(backdrop));
        t->setFocusPolicy(Qt::NoFocus);
        return t;
    };
    // Toggles anchored to nothing and pills anchored to the top alone never move, since
    // ResizeContent passes no top delta.
    c.ThumbSmTab = at.Put(toggle(bar, "Small Thumbnail Size", "thsmallbtn"), "ThumbSmTab",
                          {0, 1, 22, 22}, None, "MTabBar");
    c.ThumbLgTab = at.Put(toggle(bar, "Large Thumbnail Size", "thlargebtnon"), "ThumbLgTab",
                          {22, 1, 22, 22}, None, "MTabBar");
    auto pill = [](QWidget* parent, const char* caption) {
        auto* p = new PillButton(parent);
        p->Caption = QString::fromLatin1(caption);
        p->setFocusPolicy(Qt::NoFocus);
        return p;
    };
    c.BrowseTab = at.Put(pill(bar, "Browse"), "BrowseTab", {54, 4, 60, 17}, Top, "MTabBar");
    c.FavesTab = at.Put(pill(bar, "Favorites"), "FavesTab", {124, 4, 60, 17}, Top, "MTabBar");
    c.SearchTab = at.Put(pill(bar, "Search"), "SearchTab", {194, 4, 60, 17}, Top, "MTabBar");
}

} // namespace MainControlsFactory
