// The main toolbar: its twelve items, made when it opens, and the dispatch of
// a click by the item's name.
#include "mainwindow/varolune.h"

#include "mainwindow/varotoolbar.h"
#include "ui/pictures/pictures.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// One toolbar item: `slot` is the window member that receives the item's action, and `kind`
// chooses how it is built. Separators and the spacer leave the text, icon and menu fields null.
struct ToolItem {
    QAction* Varolune::*slot;
    const char* name;
    enum Kind { Push, Separator, DropDown, Space } kind;
    const char* caption;
    const char* tip;
    const char* icon;
    const char* menu;
};

// Table order is the order on the bar. Each `name` becomes the action's object name, which
// MainToolbar_Action matches, and `menu` names the menu that a drop-down opens.
const ToolItem kItems[] = {
    {&Varolune::TBSlideShow, "TBSlideShow", ToolItem::Push, "Slideshow", "Slideshow is turned OFF",
     "tbiconslide", nullptr},
    {&Varolune::TBScaleFit, "TBScaleFit", ToolItem::Push, "Scale to Fit", "Scale to Fit is turned OFF",
     "tbiconfit", nullptr},
    {&Varolune::TBSepLine1, "TBSepLine1", ToolItem::Separator, nullptr, nullptr, nullptr, nullptr},
    {&Varolune::TBZoom, "TBZoom", ToolItem::DropDown, "Zoom In/Out",
     "Set the Zoom for a displayed image or video", "tbiconzoom", "ToolsZoom"},
    {&Varolune::TBSepLine2, "TBSepLine2", ToolItem::Separator, nullptr, nullptr, nullptr, nullptr},
    {&Varolune::TBImageEffects, "TBImageEffects", ToolItem::Push, "Image Effects",
     "Add cool effects to a selected image", "tbiconimgeff", nullptr},
    {&Varolune::TBRotate, "TBRotate", ToolItem::DropDown, "Rotate Image",
     "Set the Rotation of a displayed image", "tbiconrotate", "ToolsRotate"},
    {&Varolune::TBSaveImage, "TBSaveImage", ToolItem::Push, "Export Image",
     "Save the current image in a new file", "tbiconsaveas", nullptr},
    {&Varolune::TBSepLine3, "TBSepLine3", ToolItem::Separator, nullptr, nullptr, nullptr, nullptr},
    {&Varolune::TBAddFave, "TBAddFave", ToolItem::Push, "Add Favorite",
     "Add a selected media file or folder to your Favorites list", "tbiconfave", nullptr},
    {&Varolune::TBSpacer, "TBSpacer", ToolItem::Space, nullptr, nullptr, nullptr, nullptr},
    {&Varolune::TBVarolune, "TBVarolune", ToolItem::Push, "Varolune", "Varolune 4.5 by Quillfen",
     "tbiconvaro", nullptr},
};

} // namespace

void Varolune::MainToolbar_Open()
{
    VaroToolbar* bar = m_c.MainToolbar;
    for (const ToolItem& item : kItems) {
        QAction* a = nullptr;
        if (item.kind == ToolItem::Space) {
            auto* space = new QWidget(bar);
            // An expanding blank widget takes up the spare width and pushes the items after it to
            // the bar's far end.
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            a = bar->addWidget(space);
        } else if (item.kind == ToolItem::Separator) {
            a = bar->addSeparator();
        } else {
            // Push and drop-down items get an action owned by the window. A drop-down's menu is
            // looked up by name and attached before the action is added.
            a = new QAction(this);
            if (item.kind == ToolItem::DropDown)
                a->setMenu(MenuOf(QString::fromLatin1(item.menu)));
            a->setText(QString::fromUtf8(item.caption));
            a->setToolTip(QString::fromUtf8(item.tip));
            a->setIcon(QIcon(Pictures::Named(QString::fromLatin1(item.icon))));
            bar->addAction(a);
            // The button for an action exists only once the action is on the bar, so the popup
            // mode is set after addAction. InstantPopup opens the menu on any click of the button.
            if (item.kind == ToolItem::DropDown) {
                if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                    button->setPopupMode(QToolButton::InstantPopup);
            }
        }
        // Every kind ends here: the action is enabled, named for dispatch and stored in its
        // member, so each member in the table points at its action after opening.
        a->setEnabled(true);
        a->setObjectName(QString::fromLatin1(item.name));
        this->*item.slot = a;
    }
}

void Varolune::MainToolbar_Action(QAction* item)
{
    // A null action gives an empty name, which matches no branch. Separators, the spacer and the
    // two drop-downs have no branch either, so their clicks send nothing.
    const QString name = item ? item->objectName() : QString();
    if (name == QLatin1String("TBSlideShow"))
        Send(Command::SlideShow);
    else if (name == QLatin1String("TBScaleFit"))
        Send(Command::ScaleFit);
    else if (name == QLatin1String("TBImageEffects"))
        Send(Command::ImgEffects);
    else if (name == QLatin1String("TBSaveImage"))
        Send(Command::SaveImage);
    else if (name == QLatin1String("TBAddFave"))
        Send(Command::Faves, QStringLiteral("Add Favorite"));
    else if (name == QLatin1String("TBVarolune"))
        Send(Command::About);
}

void Varolune::MainToolbar_DropDownMenuAction(QAction*, QAction*)
{
    // The chosen entry is an item of the menu bar and runs its own handler.
}
