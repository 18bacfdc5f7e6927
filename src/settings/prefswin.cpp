/*
 * Builds the preferences window at fixed positions on SettingsFrame's content area. Each page's
 * controls are placed beside the tab widget rather than inside its pages, and one page's set shows
 * at a time. The controls are filled once from PrefsChoice::FromGlobals at construction; the
 * sliders report changes only to refresh their value tips. Save gathers the controls through
 * Edited, lets PrefsChoice::Store write the globals, sends the resulting flags and closes. Cancel,
 * Escape or closing the window drop the edits.
 */
#include "settings/prefswin.h"

#include "app/varoalerts.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "favourites/qfdatacaster.h"
#include "ui/controls/canvasslider.h"
#include "ui/pictures/pictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {
constexpr int kPrefsSaved = 301;

// The original's point sizes were pixels on its 72-dpi screen.
void SetPixelFont(QWidget* w, int pixels, bool bold = false)
{
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    w->setFont(f);
}

// Labels default to 11 pixels, plain, left-aligned and vertically centred; the sound page passes
// 16 pixels, bold, for its + and - marks.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& at, int pixels = 11,
                  bool bold = false, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(at);
    label->setAlignment(align);
    SetPixelFont(label, pixels, bold);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& at)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(at);
    SetPixelFont(button, 12);
    return button;
}

// The tip shows the slider's number, e.g. 128 on the volume slider, and is refreshed by hand after
// each value change.
void ShowTip(CanvasSlider* slider) { slider->setToolTip(QString::number(slider->value)); }
} // namespace

PrefsWin::PrefsWin(QWidget* parent)
    : SettingsFrame(QStringLiteral("Preferences"), QSize(400, 190), parent)
{
    CreateControls();
    LoadControls();
}

void PrefsWin::CreateControls()
{
    QWidget* c = Content();
    PrefsTabs = new QTabWidget(c);
    PrefsTabs->setGeometry(10, 10, 380, 135);
    SetPixelFont(PrefsTabs, 12);
    // These pages stay empty; they only give the user tabs to click.
    PrefsTabs->addTab(new QWidget, QStringLiteral("General"));
    PrefsTabs->addTab(new QWidget, QStringLiteral("Sound"));
    CreateGeneralPage();
    CreateSoundPage();
    CancelBtn = MakeButton(c, QStringLiteral("Cancel"), QRect(198, 155, 90, 20));
    SaveBtn = MakeButton(c, QStringLiteral("Save"), QRect(298, 155, 90, 20));
    SaveBtn->setDefault(true);

    // The pages' controls lie over the panel in window coordinates; the
    // panel's value decides which of them show.
    for (const auto& page : m_pages)
        for (QWidget* w : page)
            w->raise();
    // ShowPage is called once directly as well, because currentChanged fires only on later
    // changes; so at start only the current tab's controls show.
    connect(PrefsTabs, &QTabWidget::currentChanged, this, &PrefsWin::ShowPage);
    ShowPage(PrefsTabs->currentIndex());

    connect(AVolSlider, &CanvasSlider::ValueChanged, this, &PrefsWin::AVolSlider_ValueChanged);
    connect(ABassSlider, &CanvasSlider::ValueChanged, this, &PrefsWin::ABassSlider_ValueChanged);
    connect(ATrebleSlider, &CanvasSlider::ValueChanged, this, &PrefsWin::ATrebleSlider_ValueChanged);
    connect(ClearCacheBtn, &QPushButton::clicked, this, &PrefsWin::ClearCacheBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &PrefsWin::CancelBtn_Action);
    connect(SaveBtn, &QPushButton::clicked, this, &PrefsWin::SaveBtn_Action);
}

// Return and Escape press Save and Cancel as a dialog's default and cancel
// buttons do: only keys that no control took reach the window, so a key
// that closes an open pop-up menu, or that a field uses, stays there.
void PrefsWin::keyPressEvent(QKeyEvent* event)
{
    // Keypad Enter carries the keypad modifier; removing it lets that key count as an unmodified
    // press.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && !QApplication::activePopupWidget()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SaveBtn->click();
            return;
        case Qt::Key_Escape:
            CancelBtn->click();
            return;
        default:
            break;
        }
    }
    SettingsFrame::keyPressEvent(event);
}

void PrefsWin::CreateGeneralPage()
{
    QWidget* c = Content();
    SSIntMenu = new QComboBox(c);
    SSIntMenu->setGeometry(20, 45, 60, 20);
    SetPixelFont(SSIntMenu, 12);
    // Item i reads 5 + i seconds, giving 16 items from 5 to 20, so an item's index is its value
    // minus kFirstInterval.
    for (int i = 0; i < PrefsChoice::kIntervalItems; ++i)
        SSIntMenu->addItem(QString::number(PrefsChoice::kFirstInterval + i));
    SSIntLabel = MakeLabel(c, QStringLiteral("Seconds - Interval between Slideshow Items"),
                           QRect(90, 45, 290, 20));
    RevertCheck = new QCheckBox(QStringLiteral("Revert to Default Window Size/Position upon Closing"), c);
    RevertCheck->setGeometry(20, 75, 360, 20);
    SetPixelFont(RevertCheck, 11);
    ThbSizeMenu = new QComboBox(c);
    ThbSizeMenu->setGeometry(20, 105, 175, 20);
    SetPixelFont(ThbSizeMenu, 12);
    ThbSizeMenu->addItems({QStringLiteral("Small Thumbnail Size"), QStringLiteral("Large Thumbnail Size")});
    ClearCacheBtn = MakeButton(c, QStringLiteral("Clear Thumbnail Cache"), QRect(205, 105, 175, 20));
    // This list lets ShowPage hide or show every General control as one set.
    m_pages[0] = {SSIntMenu, SSIntLabel, RevertCheck, ThbSizeMenu, ClearCacheBtn};
}

CanvasSlider* PrefsWin::MakeSlider(int top, int minimum, int maximum)
{
    auto* slider = new CanvasSlider(Content());
    slider->setGeometry(115, top, 230, 16);
    slider->Minimum = minimum;
    slider->Maximum = maximum;
    // LoadControls replaces this start value right after construction.
    slider->value = 0;
    slider->LiveScroll = true;
    slider->PointsDownRight = true;
    slider->AbortOnDragOut = false;
    slider->setFocusPolicy(Qt::NoFocus);
    return slider;
}

void PrefsWin::CreateSoundPage()
{
    QWidget* c = Content();
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    AVolLabel = MakeLabel(c, QStringLiteral("Volume:"), QRect(20, 45, 70, 20));
    AVolLow = new QLabel(c);
    AVolLow->setGeometry(90, 46, 17, 18);
    AVolLow->setPixmap(Pictures::speakerlow());
    AVolSlider = MakeSlider(50, 0, 255);
    AVolHigh = new QLabel(c);
    AVolHigh->setGeometry(354, 45, 26, 19);
    AVolHigh->setPixmap(Pictures::speakerhigh());
    BassLabel = MakeLabel(c, QStringLiteral("Bass:"), QRect(20, 75, 70, 20));
    // The minus marks are right-aligned against the slider's left end, and the plus marks
    // left-aligned against its right end.
    ABassNeg = MakeLabel(c, QStringLiteral("-"), QRect(90, 75, 15, 20), 16, true, right);
    ABassSlider = MakeSlider(80, -256, 256);
    ABassPos = MakeLabel(c, QStringLiteral("+"), QRect(354, 75, 26, 20), 16, true, left);
    TrebleLabel = MakeLabel(c, QStringLiteral("Treble:"), QRect(20, 105, 70, 20));
    ATrebleNeg = MakeLabel(c, QStringLiteral("-"), QRect(90, 105, 15, 20), 16, true, right);
    ATrebleSlider = MakeSlider(110, -256, 256);
    ATreblePos = MakeLabel(c, QStringLiteral("+"), QRect(354, 105, 26, 20), 16, true, left);
    m_pages[1] = {AVolLabel, AVolLow, AVolSlider, AVolHigh, BassLabel, ABassNeg, ABassSlider,
                  ABassPos, TrebleLabel, ATrebleNeg, ATrebleSlider, ATreblePos};
}

void PrefsWin::ShowPage(int page)
{
    // Any page other than 0 or 1, such as -1 for no current tab, hides both sets.
    for (int i = 0; i < 2; ++i)
        for (QWidget* w : m_pages[i])
            w->setVisible(i == page);
}

// Loaded once per window: showing an open window again keeps its edits.
void PrefsWin::LoadControls()
{
    // Out-of-range globals arrive already clamped, so every index and slider value set here lies
    // within its control.
    const PrefsChoice::Choice shown = PrefsChoice::FromGlobals();
    RevertCheck->setChecked(shown.revert);
    SSIntMenu->setCurrentIndex(shown.intervalIndex);
    ThbSizeMenu->setCurrentIndex(shown.thumbsIndex);
    // Assigned directly: no change is reported, the next paint shows it.
    AVolSlider->value = shown.volume;
    ShowTip(AVolSlider);
    ABassSlider->value = shown.bass;
    ShowTip(ABassSlider);
    ATrebleSlider->value = shown.treble;
    ShowTip(ATrebleSlider);
}

PrefsChoice::Choice PrefsWin::Edited() const
{
    PrefsChoice::Choice c;
    // Indexes and slider values are passed as they are; Store bounds them on its side.
    c.intervalIndex = SSIntMenu->currentIndex();
    c.revert = RevertCheck->isChecked();
    c.thumbsIndex = ThbSizeMenu->currentIndex();
    c.volume = AVolSlider->value;
    c.bass = ABassSlider->value;
    c.treble = ATrebleSlider->value;
    return c;
}

void PrefsWin::AVolSlider_ValueChanged() { ShowTip(AVolSlider); }
void PrefsWin::ABassSlider_ValueChanged() { ShowTip(ABassSlider); }
void PrefsWin::ATrebleSlider_ValueChanged() { ShowTip(ATrebleSlider); }

void PrefsWin::ClearCacheBtn_Action()
{
    const int answer = VaroGlobals::AlertChoice(this,
        QStringLiteral("Are you sure you want to clear your Thumbnail Cache?"),
        QStringLiteral("Clearing the cache will force all new thumbnails to load in the file browser."), 2);
    // Only an answer of 1 clears the cache; any other answer returns with nothing changed.
    if (answer != 1)
        return;
    VaroThumbCache::EmptyCache();
    // The lists keep the pictures they hold; they are drawn again, so none
    // shows a stale row while the cache fills anew.
    for (QWidget* window : QApplication::topLevelWidgets())
        for (ThumbBrowser* list : window->findChildren<ThumbBrowser*>())
            list->viewport()->update();
}

// Cancel writes nothing; the edited copies in the controls go away with the deleted window.
void PrefsWin::CancelBtn_Action() { close(); }

void PrefsWin::SaveBtn_Action()
{
    // flags holds 1 or 0 for volume, bass and treble, in that order; for example, moving only the
    // bass slider gives 0, 1, 0.
    const QVariantList flags = PrefsChoice::Store(Edited());
    // The receiver runs inside Send and reads the new globals.
    QFDataCaster::Send(kPrefsSaved, flags);
    // SettingsFrame sets delete-on-close, so this is the last use of the window here.
    close();
}
