// The effects window's settings, controls, parameter pages and toolbar.
#include "effects/editor/imgeffectswin.h"

#include "app/menubuilder.h"
#include "app/menuimgeff.h"
#include "effects/editor/effectchain.h"
#include "effects/editor/effectlistview.h"
#include "ui/controls/progresswheel.h"
#include "ui/controls/radpicview.h"
#include "ui/controls/radslider.h"
#include "ui/controls/segviewbutton.h"
#include "ui/controls/tbbevelheader.h"
#include "ui/pictures/pictures.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {
// The design size of the content area: every rect given to Anchor is measured against it, and
// ApplyAnchors adds only the difference between the live size and this one. The resize at the end
// of EffectsToolbar_Open starts the content at exactly this size, so that difference begins at
// zero.
const QSize kContentSize(750, 460);
// The minimum has the design width but is 85 pixels shorter. Width changes are therefore never
// negative, while height changes can go down to -85, which shrinks stretched controls and moves
// bottom-anchored ones up.
const QSize kMinimumContent(750, 375);
const QColor kBackColor(238, 238, 238);
const QColor kViewBackColor(187, 187, 187);
// Page controls are placed in content coordinates and then shifted by minus this point, because
// each page sits inside pageEffect, which is anchored here. For example, the note at (185, 40)
// lands at (5, 15) on its page.
const QPoint kPageOrigin(180, 25);

// Makes a 12-pixel label on a page from a content-coordinate rect. It always adds vertical
// centring to the given horizontal alignment.
QLabel* PageLabel(QWidget* page, const QString& text, const QRect& at, Qt::Alignment align,
                  bool bold = false)
{
    auto* label = new QLabel(text, page);
    label->setGeometry(at.translated(-kPageOrigin));
    label->setAlignment(align | Qt::AlignVCenter);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Every page slider is 100 by 20 pixels. It moves by 1 per arrow step and by 20 per page step.
radSlider* PageSlider(QWidget* page, const char* name, QPoint at, int minimum, int maximum, int value)
{
    auto* slider = new radSlider(page);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setGeometry(QRect(at - kPageOrigin, QSize(100, 20)));
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setSingleStep(1);
    slider->setPageStep(20);
    // The value is reported when the thumb is let go, not while it moves.
    slider->setTracking(false);
    return slider;
}
} // namespace

// Builds the menu bar and the central content widget. CreateControls parents its controls to
// m_content, so this must run first. AddMenuHandlers and the toolbar buttons look items up in the
// menu bar made here.
void ImgEffectsWin::Layout()
{
    setWindowTitle(QStringLiteral("Image Effects[*]"));
    MenuImgEff(menuBar());
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setAutoFillBackground(true);
    QPalette pal = m_content->palette();
    pal.setColor(QPalette::Window, kBackColor);
    m_content->setPalette(pal);
    m_content->setMinimumSize(kMinimumContent);
    // The filter catches the content's own resizes so that ApplyAnchors can re-place the anchored
    // controls.
    m_content->installEventFilter(this);
    setCentralWidget(m_content);
}

// Places a control at its design rect now and records which edges it holds from the letters L, T,
// R and B. Any other letter is ignored.
void ImgEffectsWin::Anchor(QWidget* control, const QRect& at, const char* edges)
{
    const QString e = QString::fromLatin1(edges);
    control->setGeometry(at);
    m_anchored.append({control, at, e.contains(QLatin1Char('L')), e.contains(QLatin1Char('T')),
                       e.contains(QLatin1Char('R')), e.contains(QLatin1Char('B'))});
}

// Each control is rebuilt from its stored design rect, never from its current geometry, so
// repeated resizes do not add up. For example, growing the content to 750 by 560 gives dh 100:
// listUsed ("LTB") grows from 403 to 503 high, and the buttons ("LB") move from y 430 to 530.
// Controls held only by left or top never move.
void ImgEffectsWin::ApplyAnchors()
{
    const int dw = m_content->width() - kContentSize.width();
    const int dh = m_content->height() - kContentSize.height();
    for (const AnchoredControl& a : std::as_const(m_anchored)) {
        QRect r = a.at;
        if (a.right && a.left)
            r.setWidth(r.width() + dw);
        else if (a.right)
            r.translate(dw, 0);
        if (a.bottom && a.top)
            r.setHeight(r.height() + dh);
        else if (a.bottom)
            r.translate(0, dh);
        a.control->setGeometry(r);
    }
}

// Events are always passed on after the anchors run, so the content widget still gets its own
// resize handling.
bool ImgEffectsWin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        ApplyAnchors();
    return QMainWindow::eventFilter(watched, event);
}

// The list shows m_chain directly as its model. Each signal is wrapped in a lambda that drops the
// handler's bool result.
void ImgEffectsWin::CreateControls()
{
    listUsed = new EffectListView(m_content);
    listUsed->setObjectName(QStringLiteral("listUsed"));
    listUsed->setModel(m_chain);
    Anchor(listUsed, QRect(0, 20, 175, 403), "LTB");
    connect(listUsed->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { listUsed_Change(); });
    connect(listUsed, &EffectListView::DeleteKey, this, [this] { listUsed_KeyDown(); });
    connect(listUsed, &EffectListView::DragRow, this, [this](int row) { listUsed_DragRow(row); });
    connect(listUsed, &EffectListView::DragReorderRows, this,
            [this](int position) { listUsed_DragReorderRows(position); });
    connect(listUsed, &EffectListView::ContextClick, this,
            [this](int row, const QPoint& at) { listUsed_CellClick(row, at); });

    // A single-shot timer restarted by every drag reorder. Drags made within 500 ms of each other
    // end in one re-render, from the lowest row any of them touched.
    timerReorder = new QTimer(this);
    timerReorder->setObjectName(QStringLiteral("timerReorder"));
    timerReorder->setSingleShot(true);
    timerReorder->setInterval(500);
    connect(timerReorder, &QTimer::timeout, this, &ImgEffectsWin::timerReorder_Action);

    chaseStatus = new ProgressWheel(m_content);
    chaseStatus->setObjectName(QStringLiteral("chaseStatus"));
    // The wheel starts hidden; it is placed between the add and remove buttons and the status
    // label.
    Anchor(chaseStatus, QRect(65, 432, 16, 16), "LB");
    chaseStatus->hide();

    lblStatus = new QLabel(m_content);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    QFont bold = lblStatus->font();
    bold.setPixelSize(12);
    bold.setBold(true);
    lblStatus->setFont(bold);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Anchor(lblStatus, QRect(85, 430, 90, 20), "LB");

    // CreatePages runs before currentChanged is connected, so the page changes made while pages
    // are added reach no handler.
    pageEffect = new QStackedWidget(m_content);
    pageEffect->setObjectName(QStringLiteral("pageEffect"));
    Anchor(pageEffect, QRect(kPageOrigin, QSize(565, 55)), "LT");
    CreatePages();
    connect(pageEffect, &QStackedWidget::currentChanged, this, [this] { pageEffect_Change(); });

    IENewEffBtn = new SegViewButton(m_content);
    IENewEffBtn->setObjectName(QStringLiteral("IENewEffBtn"));
    IENewEffBtn->Type = 0;
    IENewEffBtn->NormalPicture = Pictures::pbiadd();
    IENewEffBtn->PressedPicture = Pictures::pbiaddon();
    IENewEffBtn->setToolTip(QStringLiteral("Add New Effect"));
    IENewEffBtn->setFocusPolicy(Qt::NoFocus);
    Anchor(IENewEffBtn, QRect(10, 430, 23, 20), "LB");
    connect(IENewEffBtn, &SegViewButton::Action, this, &ImgEffectsWin::IENewEffBtn_Action);

    IERemEffBtn = new SegViewButton(m_content);
    IERemEffBtn->setObjectName(QStringLiteral("IERemEffBtn"));
    IERemEffBtn->Type = 0;
    IERemEffBtn->NormalPicture = Pictures::pbidelete();
    IERemEffBtn->PressedPicture = Pictures::pbideleteon();
    IERemEffBtn->setToolTip(QStringLiteral("Remove Effect"));
    IERemEffBtn->setFocusPolicy(Qt::NoFocus);
    Anchor(IERemEffBtn, QRect(33, 430, 22, 20), "LB");
    connect(IERemEffBtn, &SegViewButton::Action, this, &ImgEffectsWin::IERemEffBtn_Action);

    UsedEffHeader = new TBBevelHeader(m_content);
    UsedEffHeader->setObjectName(QStringLiteral("UsedEffHeader"));
    UsedEffHeader->GradientHeight = 20;
    UsedEffHeader->Caption = QStringLiteral("Used Effects");
    Anchor(UsedEffHeader, QRect(-1, 0, 176, 20), "LT");

    SelEffHeader = new TBBevelHeader(m_content);
    SelEffHeader->setObjectName(QStringLiteral("SelEffHeader"));
    SelEffHeader->GradientHeight = 20;
    Anchor(SelEffHeader, QRect(175, 0, 575, 20), "LTR");

    // A grey backdrop behind the picture view. zoomPic is inset 10 pixels from its left and top,
    // and both stretch with the window.
    ViewImgRect = new QWidget(m_content);
    ViewImgRect->setObjectName(QStringLiteral("ViewImgRect"));
    ViewImgRect->setAutoFillBackground(true);
    QPalette viewPal = ViewImgRect->palette();
    viewPal.setColor(QPalette::Window, kViewBackColor);
    ViewImgRect->setPalette(viewPal);
    Anchor(ViewImgRect, QRect(175, 82, 575, 378), "LTRB");
    ViewImgRect_Open();

    zoomPic = new RadPicView(m_content);
    zoomPic->setObjectName(QStringLiteral("zoomPic"));
    zoomPic->setFocusPolicy(Qt::NoFocus);
    zoomPic->EraseBackground = true;
    Anchor(zoomPic, QRect(185, 92, 565, 368), "LTRB");
    // The picture view is kept above the backdrop, which shares its parent.
    zoomPic->raise();
}

// Builds 16 parameter pages up front. Pages 2 and 3 get no controls here, and several share the
// same note.
void ImgEffectsWin::CreatePages()
{
    const Qt::Alignment centred = Qt::AlignHCenter;
    const Qt::Alignment right = Qt::AlignRight;
    const QRect noteAt(185, 40, 550, 20);
    // The pages are made without a parent; addWidget gives them to pageEffect, which then owns
    // them.
    for (int page = 0; page < 16; ++page) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("page%1").arg(page));
        pageEffect->addWidget(w);
    }
    auto page = [this](int i) { return pageEffect->widget(i); };

    PageLabel(page(0), QStringLiteral("No Used Effect Selected"), noteAt, centred);
    // These pages carry only the note that the effect has no settings.
    for (int i : {5, 7, 8, 9, 13, 14})
        PageLabel(page(i), QStringLiteral("This Effect Is Not Customizable"), noteAt, centred);

    PageLabel(page(1), QStringLiteral("Red"), QRect(185, 30, 100, 20), centred);
    PageLabel(page(1), QStringLiteral("Green"), QRect(295, 30, 100, 20), centred);
    PageLabel(page(1), QStringLiteral("Blue"), QRect(405, 30, 100, 20), centred);
    PageLabel(page(1), QStringLiteral("Brightness"), QRect(530, 30, 100, 20), centred);
    PageLabel(page(1), QStringLiteral("Contrast"), QRect(640, 30, 100, 20), centred);
    // The colour and brightness sliders run from -255 to 255 and contrast from -100 to 100, all
    // starting at 0.
    slidR = PageSlider(page(1), "slidR", {185, 50}, -255, 255, 0);
    slidG = PageSlider(page(1), "slidG", {295, 50}, -255, 255, 0);
    slidB = PageSlider(page(1), "slidB", {405, 50}, -255, 255, 0);
    slidBrightness = PageSlider(page(1), "slidBrightness", {530, 50}, -255, 255, 0);
    slidContrast = PageSlider(page(1), "slidContrast", {640, 50}, -100, 100, 0);

    PageLabel(page(4), QStringLiteral("Smoothing"), QRect(330, 40, 100, 20), right);
    slidSmoothing = PageSlider(page(4), "slidSmoothing", {440, 42}, 0, 30, 0);
    PageLabel(page(6), QStringLiteral("Pixelation"), QRect(330, 40, 100, 20), right);
    slidPixelation = PageSlider(page(6), "slidPixelation", {440, 42}, 1, 15, 1);
    PageLabel(page(10), QStringLiteral("Twirl"), QRect(320, 40, 100, 20), right);
    slidTwirl = PageSlider(page(10), "slidTwirl", {430, 42}, 0, 360, 0);
    PageLabel(page(11), QStringLiteral("Wave"), QRect(320, 40, 100, 20), right);
    slidWave = PageSlider(page(11), "slidWave", {430, 42}, 0, 50, 0);
    PageLabel(page(15), QStringLiteral("Scale"), QRect(305, 40, 100, 20), right);
    // Scale runs from 10 to 500 and starts at 100, matching the "100%" label beside it.
    // SliderChanged rewrites that label on each change.
    slidScale = PageSlider(page(15), "slidScale", {415, 42}, 10, 500, 100);
    lblPercent = PageLabel(page(15), QStringLiteral("100%"), QRect(525, 40, 100, 20), Qt::AlignLeft);
    lblPercent->setObjectName(QStringLiteral("lblPercent"));

    // The Motion Blur page: no effect reads it, and no row ever shows it.
    int x = 185;
    // The three labels land at x 185, 295 and 405, over the three sliders below them.
    for (const char* text : {"Repetitions", "Angle", "Distance"}) {
        PageLabel(page(12), QString::fromLatin1(text), QRect(x, 28, 100, 20), centred);
        x += 110;
    }
    SuperSlider11 = PageSlider(page(12), "SuperSlider11", {185, 50}, 0, 100, 0);
    SuperSlider12 = PageSlider(page(12), "SuperSlider12", {295, 50}, 0, 100, 0);
    SuperSlider13 = PageSlider(page(12), "SuperSlider13", {405, 50}, 0, 100, 0);
    x = 525;
    // The radios land at x 525, 595 and 665, and only the first starts checked. They share one
    // parent, so Qt makes them exclusive.
    for (const char* text : {"Linear", "Zoom", "Radial"}) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), page(12));
        radio->setGeometry(QRect(x, 30, 70, 20).translated(-kPageOrigin));
        radio->setChecked(x == 525);
        x += 70;
    }

    // The handlers are connected only after every slider has its starting value, so those initial
    // setValue calls run no handler. The three sliders on page 12 get no handler.
    const struct { radSlider* slider; void (ImgEffectsWin::*handler)(); } handlers[] = {
        {slidR, &ImgEffectsWin::slidR_ValueChanged},
        {slidG, &ImgEffectsWin::slidG_ValueChanged},
        {slidB, &ImgEffectsWin::slidB_ValueChanged},
        {slidBrightness, &ImgEffectsWin::slidBrightness_ValueChanged},
        {slidContrast, &ImgEffectsWin::slidContrast_ValueChanged},
        {slidSmoothing, &ImgEffectsWin::slidSmoothing_ValueChanged},
        {slidPixelation, &ImgEffectsWin::slidPixelation_ValueChanged},
        {slidTwirl, &ImgEffectsWin::slidTwirl_ValueChanged},
        {slidWave, &ImgEffectsWin::slidWave_ValueChanged},
        {slidScale, &ImgEffectsWin::slidScale_ValueChanged},
    };
    for (const auto& h : handlers)
        connect(h.slider, &QSlider::valueChanged, this, h.handler);
    // Page 0, the "nothing selected" note, is the one shown first.
    pageEffect->setCurrentIndex(0);
}

void ImgEffectsWin::EffectsToolbar_Open()
{
    // The bar cannot be moved, floated or hidden from its context menu, since its toggle action is
    // made invisible.
    EffectsToolbar = new ImgEffToolbar(this);
    EffectsToolbar->setObjectName(QStringLiteral("EffectsToolbar"));
    EffectsToolbar->setMovable(false);
    EffectsToolbar->setFloatable(false);
    EffectsToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    EffectsToolbar->setIconSize(QSize(32, 32));
    EffectsToolbar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, EffectsToolbar);

    // Builds a text-under-icon button that opens a menu-bar menu, looked up by name, as an instant
    // popup.
    auto button = [this](const char* name, const char* menu, const QString& caption,
                         const QString& tip, const QPixmap& icon) {
        auto* b = new QToolButton(EffectsToolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(true);
        // The very menu of the bar, so a choice runs the bar's own handler.
        b->setMenu(Menu(QString::fromLatin1(menu)));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setText(caption);
        b->setToolTip(tip);
        b->setIcon(QIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        EffectsToolbar->addWidget(b);
        return b;
    };
    TBAddEffect = button("TBAddEffect", "IEAddEffMenu", QStringLiteral("Add New Effect"),
                         QStringLiteral("Add a new effect to the current image"), Pictures::tbiconaddeff());
    TBSepLine1 = EffectsToolbar->addSeparator();
    TBSepLine1->setObjectName(QStringLiteral("TBSepLine1"));
    TBImgZoom = button("TBImgZoom", "IEZoomMenu", QStringLiteral("Zoom In/Out"),
                       QStringLiteral("Set the Zoom for a displayed image or video"), Pictures::tbiconzoom());
    // The expanding spacer pushes the export button to the far right of the bar.
    auto* spacer = new QWidget(EffectsToolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    TBSpacer = EffectsToolbar->addWidget(spacer);
    TBSpacer->setObjectName(QStringLiteral("TBSpacer"));
    TBSaveImage = button("TBSaveImage", "FileSave", QStringLiteral("Export Image"),
                         QStringLiteral("Save the image in either the selected effect or the final result"),
                         Pictures::tbiconsaveas());

    // The window height adds the menu bar and toolbar to the design content height, so the content
    // starts at kContentSize. This has to come after the toolbar is added, so that its height is
    // known.
    resize(kContentSize.width(),
           kContentSize.height() + menuBar()->sizeHint().height() + EffectsToolbar->sizeHint().height());
}

// Looks items and menus up by object name in this window's menu bar; the result may be null when a
// name is not found.
QAction* ImgEffectsWin::MenuItem(const QString& name) const
{
    return MenuBuild::FindItem(menuBar(), name);
}

QMenu* ImgEffectsWin::Menu(const QString& name) const
{
    return MenuBuild::FindMenu(menuBar(), name);
}

// Connects each named menu item to its action. The handler's bool result is dropped.
void ImgEffectsWin::AddMenuHandlers()
{
    const struct { const char* item; bool (ImgEffectsWin::*handler)(); } handlers[] = {
        {"EditCopy", &ImgEffectsWin::_EditCopy_Action},
        {"FileSaveFinalAs", &ImgEffectsWin::_FileSaveFinalAs_Action},
        {"FileSaveCurrentAs", &ImgEffectsWin::_FileSaveCurrentAs_Action},
        {"EditPaste", &ImgEffectsWin::_EditPaste_Action},
        {"IEZoom50", &ImgEffectsWin::_IEZoom50_Action},
        {"IEZoom100", &ImgEffectsWin::_IEZoom100_Action},
        {"IEZoom150", &ImgEffectsWin::_IEZoom150_Action},
        {"IEZoom200", &ImgEffectsWin::_IEZoom200_Action},
        {"IEUsedEffRemove", &ImgEffectsWin::_IEUsedEffRemove_Action},
        {"IEAddEffBlur", &ImgEffectsWin::_IEAddEffBlur_Action},
        {"IEAddEffEdge", &ImgEffectsWin::_IEAddEffEdge_Action},
        {"IEAddEffEmboss", &ImgEffectsWin::_IEAddEffEmboss_Action},
        {"IEAddEffGray", &ImgEffectsWin::_IEAddEffGray_Action},
        {"IEAddEffInvert", &ImgEffectsWin::_IEAddEffInvert_Action},
        {"IEAddEffLevels", &ImgEffectsWin::_IEAddEffLevels_Action},
        {"IEAddEffPixel", &ImgEffectsWin::_IEAddEffPixel_Action},
        {"IEAddEffScale", &ImgEffectsWin::_IEAddEffScale_Action},
        {"IEAddEffSharp", &ImgEffectsWin::_IEAddEffSharp_Action},
        {"IEAddEffSmooth", &ImgEffectsWin::_IEAddEffSmooth_Action},
        {"IEAddEffTwirl", &ImgEffectsWin::_IEAddEffTwirl_Action},
        {"IEAddEffWave", &ImgEffectsWin::_IEAddEffWave_Action},
        {"AboutItem", &ImgEffectsWin::_AboutItem_Action},
        {"EditPrefs", &ImgEffectsWin::_EditPrefs_Action},
        {"NewsFeedItem", &ImgEffectsWin::_NewsFeedItem_Action},
        {"TechItem", &ImgEffectsWin::_TechItem_Action},
        {"UpdatesItem", &ImgEffectsWin::_UpdatesItem_Action},
    };
    for (const auto& h : handlers) {
        QAction* item = MenuItem(QString::fromLatin1(h.item));
        // A missing item stops a debug build here; otherwise it is skipped and its command does
        // nothing.
        Q_ASSERT_X(item, "ImgEffectsWin::AddMenuHandlers", h.item);
        if (!item)
            continue;
        // The member pointer is copied into the lambda, because h refers to the local table, which
        // is gone once this method returns.
        const auto handler = h.handler;
        connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
}
