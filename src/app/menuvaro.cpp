/*
 * Fills the main window's bar from one static table with MenuBuild::Fill. Many items here have a
 * false flag. They start disabled, and ApplyAutoEnable puts them back to disabled on each refresh
 * until the window's own enabling turns on whatever applies. Two heads are Shared kinds: "Open in"
 * inside Edit and the Window menu. Every bar that names them gets the same QMenu, so entries added
 * at run time appear everywhere.
 */
#include "app/menuvaro.h"

#include "app/menubuilder.h"

using MenuBuild::Entry;
using K = MenuBuild::Kind;

namespace {
// The table is built once and returned by reference. The separators' names differ from each other
// and from HelpMenuSP1, so a lookup by name finds the intended item.
const QList<Entry>& Tree()
{
    // EditOpenIn sits inside Edit but is Shared, so AddItem takes it from SharedMenu, and its true
    // flag keeps that submenu enabled. ToolsZoom and ToolsRotate are submenu heads with a false
    // flag, so each whole submenu is disabled until the window enables its head. The eleven
    // shortcuts all differ, for example Cmd+K for Copy Special and Cmd+B for Add to Favorites, and
    // each becomes a Ctrl form.
    static const QList<Entry> tree = QList<Entry>{
        {nullptr, "FileMenu", "File", "", false, K::Submenu},
        {"FileMenu", "FileOpenFolder", "Open Folder...", "Cmd+O", true, K::Command},
        {"FileMenu", "FileRefresh", "Refresh List", "Cmd+R", true, K::Command},
        {"FileMenu", "FileMenuSP1", "-", "", false, K::Command},
        {"FileMenu", "FileSaveAs", "Export Image...", "Cmd+S", false, K::Command},
        {"FileMenu", "FileMenuSP2", "-", "", false, K::Command},
        {"FileMenu", "FilePSetup", "Page Setup...", "", true, K::Command},
        {"FileMenu", "FilePrint", "Print...", "Cmd+P", true, K::Command},
        {"FileMenu", "FileMenuSP3", "-", "", false, K::Command},
        {"FileMenu", "FileQuit", "Quit", "Cmd+Q", true, K::Quit},

        {nullptr, "EditMenu", "Edit", "", false, K::Submenu},
        {"EditMenu", "EditCopy", "Copy", "Cmd+C", true, K::Command},
        {"EditMenu", "EditCopyMedia", "Copy Special", "Cmd+K", false, K::Command},
        {"EditMenu", "EditPaste", "Paste", "Cmd+V", true, K::Command},
        {"EditMenu", "EditMenuSP1", "-", "", false, K::Command},
        {"EditMenu", "EditOpenIn", "Open in", "", true, K::Shared},
        {"EditMenu", "EditShowLoc", "Show in Finder", "", false, K::Command},
        {"EditMenu", "EditMenuSP2", "-", "", false, K::Command},
        {"EditMenu", "EditRename", "Rename Item", "", false, K::Command},
        {"EditMenu", "EditMove", "Move Item", "", false, K::Command},
        {"EditMenu", "EditDelete", "Delete Item", "", false, K::Command},
        {"EditMenu", "EditMenuSP4", "-", "", false, K::Command},
        {"EditMenu", "EditAddDir", "Add New Folder", "", false, K::Command},
        {"EditMenu", "EditMenuSP3", "-", "", false, K::Command},
        {"EditMenu", "EditPrefs", "Preferences...", "Cmd+,", true, K::Prefs},

        {nullptr, "ToolsMenu", "Tools", "", true, K::Submenu},
        {"ToolsMenu", "ToolsSlideShow", "Slideshow", "", false, K::Command},
        {"ToolsMenu", "ToolsScaleFit", "Scale to Fit", "Cmd+F", false, K::Command},
        {"ToolsMenu", "ToolsZoom", "Zoom In/Out", "", false, K::Submenu},
        {"ToolsZoom", "ToolsZoom25", "25%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom50", "50%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom75", "75%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom100", "100%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom125", "125%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom150", "150%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom175", "175%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom200", "200%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom250", "250%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom300", "300%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom350", "350%", "", false, K::Command},
        {"ToolsZoom", "ToolsZoom400", "400%", "", false, K::Command},
        {"ToolsMenu", "ToolsRotate", "Rotate Image", "", false, K::Submenu},
        {"ToolsRotate", "ToolsRotate180", "180°", "", false, K::Command},
        {"ToolsRotate", "ToolsRotate90cw", "90° CW", "", false, K::Command},
        {"ToolsRotate", "ToolsRotate90ccw", "90° CCW", "", false, K::Command},
        {"ToolsRotate", "ToolsRotateSP1", "-", "", false, K::Command},
        {"ToolsRotate", "ToolsRotateRevert", "Revert", "", false, K::Command},
        {"ToolsMenu", "ToolsImgEffects", "Image Effects", "", false, K::Command},

        {nullptr, "FavesMenu", "Favorites", "", true, K::Submenu},
        {"FavesMenu", "EditAddFave", "Add to Favorites", "Cmd+B", false, K::Command},
        {"FavesMenu", "FaveMenuSP1", "-", "", false, K::Command},
        {"FavesMenu", "FaveEditFile", "Edit Favorite", "", false, K::Command},
        {"FavesMenu", "FaveDelFile", "Delete Favorite", "", false, K::Command},
        {"FavesMenu", "FaveMenuSP2", "-", "", false, K::Command},
        {"FavesMenu", "FaveAddCat", "Add Category", "", false, K::Command},
        {"FavesMenu", "FaveEditCat", "Edit Category", "", false, K::Command},
        {"FavesMenu", "FaveDelCat", "Delete Category", "", false, K::Command},

        {nullptr, "ViewMenu", "Window", "", true, K::Shared},
    } + MenuBuild::HelpMenu("HelpMenuSP1");
    // Help is appended after Window, so the main bar ends File, Edit, Tools, Favorites, Window,
    // Help.
    return tree;
}
} // namespace

// Each call appends a full set of menus to the bar, so a bar should be filled only once.
void MenuVaro(QMenuBar* bar)
{
    MenuBuild::Fill(bar, Tree());
}
