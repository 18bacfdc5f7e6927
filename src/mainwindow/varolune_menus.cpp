// The window's side of its menu bar: the items found by name, the handlers
// bound to them, and the one call each handler makes.
#include "mainwindow/varolune.h"

#include "app/menubuilder.h"
#include "app/windowopeners.h"

#include <QAction>
#include <QMenuBar>

// Looks the action up by name in the menu bar through MenuBuild, so item names here must match the
// names given when the bar is built.
QAction* Varolune::MenuItem(const QString& name) const
{
    return MenuBuild::FindItem(menuBar(), name);
}

// Same lookup as MenuItem, but for a submenu, such as EditOpenIn or ToolsZoom.
QMenu* Varolune::MenuOf(const QString& name) const
{
    return MenuBuild::FindMenu(menuBar(), name);
}

// Maps menu item names to their handlers. As a function-local static, the list is built once on
// first use and shared by every window.
const QList<Varolune::MenuBinding>& Varolune::MenuBindings()
{
    static const QList<MenuBinding> bindings = {
        {"FilePrint", &Varolune::_FilePrint_Action},
        {"EditDelete", &Varolune::_EditDelete_Action},
        {"EditPrefs", &Varolune::_EditPrefs_Action},
        {"AboutItem", &Varolune::_AboutItem_Action},
        {"UpdatesItem", &Varolune::_UpdatesItem_Action},
        {"NewsFeedItem", &Varolune::_NewsFeedItem_Action},
        {"TechItem", &Varolune::_TechItem_Action},
        {"EditMove", &Varolune::_EditMove_Action},
        {"EditRename", &Varolune::_EditRename_Action},
        {"EditAddFave", &Varolune::_EditAddFave_Action},
        {"FilePSetup", &Varolune::_FilePSetup_Action},
        {"FileRefresh", &Varolune::_FileRefresh_Action},
        {"FaveEditFile", &Varolune::_FaveEditFile_Action},
        {"FaveDelFile", &Varolune::_FaveDelFile_Action},
        {"FaveAddCat", &Varolune::_FaveAddCat_Action},
        {"FaveEditCat", &Varolune::_FaveEditCat_Action},
        {"FaveDelCat", &Varolune::_FaveDelCat_Action},
        {"ToolsZoom25", &Varolune::_ToolsZoom25_Action},
        {"ToolsZoom50", &Varolune::_ToolsZoom50_Action},
        {"ToolsZoom75", &Varolune::_ToolsZoom75_Action},
        {"ToolsZoom100", &Varolune::_ToolsZoom100_Action},
        {"ToolsZoom125", &Varolune::_ToolsZoom125_Action},
        {"ToolsZoom150", &Varolune::_ToolsZoom150_Action},
        {"ToolsZoom175", &Varolune::_ToolsZoom175_Action},
        {"ToolsZoom200", &Varolune::_ToolsZoom200_Action},
        {"ToolsZoom250", &Varolune::_ToolsZoom250_Action},
        {"ToolsZoom300", &Varolune::_ToolsZoom300_Action},
        {"ToolsZoom350", &Varolune::_ToolsZoom350_Action},
        {"ToolsZoom400", &Varolune::_ToolsZoom400_Action},
        {"ToolsRotate180", &Varolune::_ToolsRotate180_Action},
        {"ToolsRotate90cw", &Varolune::_ToolsRotate90cw_Action},
        {"ToolsRotate90ccw", &Varolune::_ToolsRotate90ccw_Action},
        {"ToolsRotateRevert", &Varolune::_ToolsRotateRevert_Action},
        {"EditShowLoc", &Varolune::_EditShowLoc_Action},
        {"EditAddDir", &Varolune::_EditAddDir_Action},
        {"ToolsScaleFit", &Varolune::_ToolsScaleFit_Action},
        {"ToolsSlideShow", &Varolune::_ToolsSlideShow_Action},
        {"EditCopyMedia", &Varolune::_EditCopyMedia_Action},
        {"FileOpenFolder", &Varolune::_FileOpenFolder_Action},
        {"ToolsImgEffects", &Varolune::_ToolsImgEffects_Action},
        {"FileSaveAs", &Varolune::_FileSaveAs_Action},
    };
    return bindings;
}

// Binds each item in MenuBindings. An item missing from the bar is skipped without any notice.
// Lambda connections cannot be made unique, so calling this twice would run each handler twice per
// trigger.
void Varolune::AddMenuHandlers()
{
    for (const MenuBinding& b : MenuBindings()) {
        QAction* item = MenuItem(QString::fromLatin1(b.item));
        if (!item)
            continue;
        const auto handler = b.handler;
        // The lambda ignores triggered's checked flag and the handler's bool. With this as the
        // context object, Qt drops the connection when the window is destroyed.
        connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
}

// When CommandHook is set, the command is not run at all. The hook receives its name and argument
// instead; for example, _ToolsZoom50_Action then calls CommandHook("ActionsZoom", "50%"). Without
// a hook, the switch runs the command. Both paths return true.
bool Varolune::Send(Command command, const QString& argument)
{
    if (CommandHook) {
        CommandHook(QString::fromLatin1(CommandName(command)), argument);
        return true;
    }
    // Commands that take no argument ignore it, so any argument passed with them is dropped.
    switch (command) {
    case Command::Edit: ActionsEdit(argument); break;
    case Command::Faves: ActionsFaves(argument); break;
    case Command::Zoom: ActionsZoom(argument); break;
    case Command::Rotate: ActionsRotate(argument); break;
    case Command::SlideShow: ActionSlideShow(); break;
    case Command::ScaleFit: ActionScaleFit(); break;
    case Command::ImgEffects: ActionImgEffects(); break;
    case Command::SaveImage: SaveCurrentImage(); break;
    case Command::OpenFolder: LoadFolder(); break;
    case Command::About: VaroGlobals::MShowAbout(); break;
    case Command::Prefs: VaroGlobals::MShowPrefs(); break;
    case Command::Updates: VaroGlobals::MShowUpdates(); break;
    case Command::News: VaroGlobals::MShowENews(); break;
    case Command::Support: VaroGlobals::MShowSupport(); break;
    case Command::PageSetup: VaroGlobals::MShowPSetup(); break;
    case Command::Print: PrintShownMedia(); break;
    case Command::CopyMedia: CopyShownMedia(); break;
    }
    return true;
}

// Gives the hook the name of the method Send would call for that command. The exceptions are Print
// and CopyMedia, whose names differ from PrintShownMedia and CopyShownMedia.
const char* Varolune::CommandName(Command command)
{
    switch (command) {
    case Command::Edit: return "ActionsEdit";
    case Command::Faves: return "ActionsFaves";
    case Command::Zoom: return "ActionsZoom";
    case Command::Rotate: return "ActionsRotate";
    case Command::SlideShow: return "ActionSlideShow";
    case Command::ScaleFit: return "ActionScaleFit";
    case Command::ImgEffects: return "ActionImgEffects";
    case Command::SaveImage: return "SaveCurrentImage";
    case Command::OpenFolder: return "LoadFolder";
    case Command::About: return "MShowAbout";
    case Command::Prefs: return "MShowPrefs";
    case Command::Updates: return "MShowUpdates";
    case Command::News: return "MShowENews";
    case Command::Support: return "MShowSupport";
    case Command::PageSetup: return "MShowPSetup";
    case Command::Print: return "Print";
    case Command::CopyMedia: return "CopyMedia";
    }
    // Reached only for a value that is none of the listed enumerators.
    return "";
}

// Each handler makes its one call and reports the command handled.
bool Varolune::_EditDelete_Action() { return Send(Command::Edit, QStringLiteral("Delete Item")); }
bool Varolune::_EditMove_Action() { return Send(Command::Edit, QStringLiteral("Move Item")); }
bool Varolune::_EditRename_Action() { return Send(Command::Edit, QStringLiteral("Rename Item")); }
// Refresh is sent as an Edit command, so ActionsEdit, not a File handler, receives the "Refresh
// List" text.
bool Varolune::_FileRefresh_Action() { return Send(Command::Edit, QStringLiteral("Refresh List")); }
bool Varolune::_EditShowLoc_Action() { return Send(Command::Edit, QStringLiteral("Show in Finder")); }
bool Varolune::_EditAddDir_Action() { return Send(Command::Edit, QStringLiteral("Add New Folder")); }

// The Faves commands carry a text that ActionsFaves chooses its operation by.
bool Varolune::_EditAddFave_Action() { return Send(Command::Faves, QStringLiteral("Add Favorite")); }
bool Varolune::_FaveEditFile_Action() { return Send(Command::Faves, QStringLiteral("Edit Favorite")); }
bool Varolune::_FaveDelFile_Action() { return Send(Command::Faves, QStringLiteral("Delete Favorite")); }
bool Varolune::_FaveAddCat_Action() { return Send(Command::Faves, QStringLiteral("Add Category")); }
// ActionsFaves tells a category from a favourite by the selected row.
bool Varolune::_FaveEditCat_Action() { return Send(Command::Faves, QStringLiteral("Edit Favorite")); }
bool Varolune::_FaveDelCat_Action() { return Send(Command::Faves, QStringLiteral("Delete Favorite")); }

// The zoom level is sent as percent text, such as "50%", and ActionsZoom receives that string
// rather than a number.
bool Varolune::_ToolsZoom25_Action() { return Send(Command::Zoom, QStringLiteral("25%")); }
bool Varolune::_ToolsZoom50_Action() { return Send(Command::Zoom, QStringLiteral("50%")); }
bool Varolune::_ToolsZoom75_Action() { return Send(Command::Zoom, QStringLiteral("75%")); }
bool Varolune::_ToolsZoom100_Action() { return Send(Command::Zoom, QStringLiteral("100%")); }
bool Varolune::_ToolsZoom125_Action() { return Send(Command::Zoom, QStringLiteral("125%")); }
bool Varolune::_ToolsZoom150_Action() { return Send(Command::Zoom, QStringLiteral("150%")); }
bool Varolune::_ToolsZoom175_Action() { return Send(Command::Zoom, QStringLiteral("175%")); }
bool Varolune::_ToolsZoom200_Action() { return Send(Command::Zoom, QStringLiteral("200%")); }
bool Varolune::_ToolsZoom250_Action() { return Send(Command::Zoom, QStringLiteral("250%")); }
bool Varolune::_ToolsZoom300_Action() { return Send(Command::Zoom, QStringLiteral("300%")); }
bool Varolune::_ToolsZoom350_Action() { return Send(Command::Zoom, QStringLiteral("350%")); }
bool Varolune::_ToolsZoom400_Action() { return Send(Command::Zoom, QStringLiteral("400%")); }

// Rotations are sent as text with a degree sign. "Revert" is passed the same way, as a Rotate
// command.
bool Varolune::_ToolsRotate180_Action() { return Send(Command::Rotate, QStringLiteral("180°")); }
bool Varolune::_ToolsRotate90cw_Action() { return Send(Command::Rotate, QStringLiteral("90° CW")); }
bool Varolune::_ToolsRotate90ccw_Action() { return Send(Command::Rotate, QStringLiteral("90° CCW")); }
bool Varolune::_ToolsRotateRevert_Action() { return Send(Command::Rotate, QStringLiteral("Revert")); }

// These commands pass only the command, relying on Send's default for the argument.
bool Varolune::_ToolsSlideShow_Action() { return Send(Command::SlideShow); }
bool Varolune::_ToolsScaleFit_Action() { return Send(Command::ScaleFit); }
bool Varolune::_ToolsImgEffects_Action() { return Send(Command::ImgEffects); }
bool Varolune::_FileSaveAs_Action() { return Send(Command::SaveImage); }
bool Varolune::_FileOpenFolder_Action() { return Send(Command::OpenFolder); }

// Each of these maps to one VaroGlobals call in Send and passes no state from this window.
bool Varolune::_AboutItem_Action() { return Send(Command::About); }
bool Varolune::_EditPrefs_Action() { return Send(Command::Prefs); }
bool Varolune::_UpdatesItem_Action() { return Send(Command::Updates); }
bool Varolune::_NewsFeedItem_Action() { return Send(Command::News); }
bool Varolune::_TechItem_Action() { return Send(Command::Support); }
bool Varolune::_FilePSetup_Action() { return Send(Command::PageSetup); }

// Print and copy act on the shown media through this window's own methods, not through
// VaroGlobals.
bool Varolune::_FilePrint_Action() { return Send(Command::Print); }
bool Varolune::_EditCopyMedia_Action() { return Send(Command::CopyMedia); }
