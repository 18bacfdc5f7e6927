/*
 * Builds a window-grey widget filled with real controls, each set into the looks the sheet should
 * show. RenderControlSheet then grabs it into an image. Each section function adds a caption and
 * its controls starting at y, and returns the y where the next section begins. Every control is a
 * child of the sheet widget on RenderControlSheet's stack, so it is gone once the image is taken.
 * SheetPill and SheetSlider set State and ThumbPressed directly, giving the looks that would
 * otherwise need the mouse.
 */
#include "sheetcontrols.h"

#include <QLabel>
#include <QPainter>

#include "ui/controls/bevelbar.h"
#include "ui/controls/bevelheader.h"
#include "ui/controls/canvasslider.h"
#include "ui/controls/pillbutton.h"
#include "ui/controls/radslider.h"
#include "ui/controls/segviewbutton.h"
#include "ui/controls/tbbevelheader.h"
#include "ui/controls/thumbtoggle.h"
#include "ui/pictures/pictures.h"

namespace {

// Looks that only the mouse reaches, set directly for the sheet.
struct SheetPill : PillButton {
    using PillButton::PillButton;
    // In TabBar, per its caption's order pressed, normal, rollover, the tabs are given 1, 0 and 2.
    void Look(int state) { State = state; }
};
struct SheetSlider : CanvasSlider {
    using CanvasSlider::CanvasSlider;
    void HoldThumb() { ThumbPressed = true; }
};

QLabel* Label(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(11);
    label->setFont(f);
    label->move(x, y);
    label->adjustSize();
    return label;
}

int Buttons(QWidget* sheet, int y)
{
    Label(sheet, "SegViewButton: normal, pressed (held), toggle on, disabled back", 16, y);
    // Each face's pressed picture is found by adding "on" to its name, so every name here needs a
    // partner picture named that way.
    const char* faces[] = {"pbiadd", "pbidelete", "pbioptions", "pbigoback", "pbisearch", "pbicancel",
                           "pbiavbegin", "pbiavrewind", "pbiavplay", "pbiavpause", "pbiavskip",
                           "pbiavend", "pbiavoptions"};
    int x = 16;
    for (const char* face : faces) {
        // Each face appears twice, 26 pixels apart: free, then with Pressed and MouseIn both set.
        // Faces are 10 pixels further apart than that.
        for (bool held : {false, true}) {
            auto* b = new SegViewButton(sheet);
            b->setGeometry(x, y + 20, 22, 20);
            b->NormalPicture = Pictures::Named(face);
            b->PressedPicture = Pictures::Named(QString::fromLatin1(face) + "on");
            b->Pressed = b->MouseIn = held;
            x += 26;
        }
        x += 10;
    }
    for (bool on : {false, true}) {
        auto* notes = new SegViewButton(sheet);
        // The notes button is shown with Type 1, unpressed and then pressed, with the toggled
        // picture as its pressed picture.
        notes->Type = 1;
        notes->setGeometry(x, y + 20, 22, 20);
        notes->NormalPicture = Pictures::pbifavnotes();
        notes->PressedPicture = Pictures::pbifavnotestog();
        notes->Pressed = on;
        x += 26;
    }
    auto* noBack = new SegViewButton(sheet);
    noBack->setGeometry(x + 10, y + 20, 22, 20);
    noBack->NormalPicture = Pictures::pbinogoback();
    noBack->setEnabled(false);
    // 20 pixels of caption, 20 of buttons and a 12-pixel gap.
    return y + 52;
}

int TabBar(QWidget* sheet, int y, bool active)
{
    Label(sheet, active ? "BevelBar with ThumbToggles and PillButtons (window active: pressed, normal, rollover)"
                        : "The same bar with the window in the back (Disabled)", 16, y);
    auto* bar = new BevelBar(sheet);
    bar->setGeometry(16, y + 20, 700, 24);
    bar->GradientHeight = 24;
    bar->Event_Open();
    if (!active)
        bar->Disabled();
    auto* small = new ThumbToggle(bar);
    small->Event_Open();
    small->move(0, 1);
    // The backdrops are swapped between the two bars: in the back, the small button shows its "on"
    // backdrop and the large one its plain one.
    small->Backdrop = active ? Pictures::thsmallbtn() : Pictures::thsmallbtnon();
    auto* large = new ThumbToggle(bar);
    large->Event_Open();
    large->move(22, 1);
    large->Backdrop = active ? Pictures::thlargebtnon() : Pictures::thlargebtn();
    if (!active) {
        small->Disabled();
        large->Disabled();
    }
    int x = 54;
    const char* captions[] = {"Browse", "Favorites", "Search"};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new SheetPill(bar);
        tab->Caption = QString::fromLatin1(captions[i]);
        // Caption is set before Event_Open and the width is read after it, so each tab starts 4
        // pixels past the previous tab's width as it then stands.
        tab->Event_Open();
        tab->move(x, 4);
        tab->Look(i == 0 ? 1 : (i == 2 && active ? 2 : 0));
        x += tab->width() + 4;
    }
    return y + 52;
}

int Headers(QWidget* sheet, int y)
{
    Label(sheet, "BevelHeader and TBBevelHeader", 16, y);
    auto* props = new BevelHeader(sheet);
    props->setGeometry(16, y + 20, 250, 20);
    props->GradientHeight = 20;
    props->Caption = "File Properties";
    auto* used = new TBBevelHeader(sheet);
    used->setGeometry(290, y + 20, 176, 20);
    used->GradientHeight = 20;
    used->Caption = "Used Effects";
    auto* sel = new TBBevelHeader(sheet);
    sel->setGeometry(465, y + 20, 575, 20);
    sel->GradientHeight = 20;
    sel->Caption = "Twirl";
    return y + 52;
}

int Sliders(QWidget* sheet, int y)
{
    Label(sheet, "CanvasSlider: minimum, middle, maximum, thumb held, disabled; radSlider", 16, y);
    struct Case { int width, min, max, value; bool held, enabled; };
    // The five cases are a 0 to 100 range at its minimum, middle and maximum; a range that goes
    // below zero, from -256 to 256 at 64, with its thumb held; and a disabled 0 to 255 slider.
    const Case cases[] = {{83, 0, 100, 0, false, true}, {83, 0, 100, 50, false, true},
                          {83, 0, 100, 100, false, true}, {230, -256, 256, 64, true, true},
                          {230, 0, 255, 128, false, false}};
    int x = 16;
    for (const Case& c : cases) {
        auto* s = new SheetSlider(sheet);
        s->setGeometry(x, y + 22, c.width, 16);
        s->Minimum = c.min;
        s->Maximum = c.max;
        // value is set as a field, not through a setter, like Minimum and Maximum above it.
        s->value = c.value;
        if (c.held)
            s->HoldThumb();
        s->setEnabled(c.enabled);
        x += c.width + 16;
    }
    auto* rad = new radSlider(sheet);
    rad->setGeometry(x, y + 20, 150, 20);
    rad->setRange(0, 100);
    rad->setValue(30);
    return y + 52;
}

int Artwork(QWidget* sheet, int y)
{
    Label(sheet, "Window artwork in place: About banner, media emblem, volume speakers", 16, y);
    auto* banner = new QLabel(sheet);
    banner->setPixmap(Pictures::varobanner());
    banner->setGeometry(16, y + 20, 380, 48);
    auto* emblem = new QLabel(sheet);
    emblem->setPixmap(Pictures::qt());
    emblem->setGeometry(410, y + 20, 92, 102);
    auto* low = new QLabel(sheet);
    low->setPixmap(Pictures::speakerlow());
    low->setGeometry(520, y + 22, 17, 18);
    auto* vol = new CanvasSlider(sheet);
    vol->setGeometry(540, y + 22, 230, 16);
    vol->Maximum = 255;
    vol->value = 180;
    auto* high = new QLabel(sheet);
    high->setPixmap(Pictures::speakerhigh());
    high->setGeometry(774, y + 21, 26, 19);
    // The emblem is the tallest piece, 20 + 102 pixels below y, so this section takes 130.
    return y + 130;
}

} // namespace

QImage RenderControlSheet(int width)
{
    QWidget sheet;
    // Auto-fill paints the Window colour, so the grabbed image has the grey background rather than
    // an empty one.
    sheet.setAutoFillBackground(true);
    QPalette pal = sheet.palette();
    pal.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    sheet.setPalette(pal);
    int y = 16;
    y = Buttons(&sheet, y);
    y = TabBar(&sheet, y, true);
    y = TabBar(&sheet, y, false);
    y = Headers(&sheet, y);
    y = Sliders(&sheet, y);
    y = Artwork(&sheet, y);
    // The final y after the last section gives the height, so the image is exactly as tall as the
    // sections stacked.
    sheet.resize(width, y);
    sheet.show();
    return sheet.grab().toImage();
}
