/*
 * Fills the image effects editor's bar from one static table with MenuBuild::Fill. No handlers are
 * bound here. The table nests three levels deep: File holds the Export Image submenu with its two
 * save items, and Tools holds three submenus, for adding an effect, the selected effect and the
 * zoom level. Each child names its parent, which appears earlier in the table.
 */
#include "app/menuimgeff.h"

#include "app/menubuilder.h"

using MenuBuild::Entry;
using K = MenuBuild::Kind;

namespace {
// The table is built once. The Help entries follow Window, and their separator is named
// HelpMenuIE1, which no other entry here uses.
const QList<Entry>& Tree()
{
    // FileSave is a Submenu kind inside File, so AddItem makes it a nested menu instead of an
    // action. Its items Save Final As and Save Selected As come right after it. The Window head
    // ViewMenuIE is Shared under its own name, so it is a different shared QMenu from those of the
    // other bars. "Cmd+Shift+S" is turned into Ctrl+Shift+S when the item is made.
    static const QList<Entry> tree = QList<Entry>{
        {nullptr, "FileMenu", "File", "", false, K::Submenu},
        {"FileMenu", "FileSave", "Export Image", "", true, K::Submenu},
        {"FileSave", "FileSaveFinalAs", "Save Final As...", "Cmd+S", true, K::Command},
        {"FileSave", "FileSaveCurrentAs", "Save Selected As...", "Cmd+Shift+S", true, K::Command},
        {"FileMenu", "FileMenuIE1", "-", "", true, K::Command},
        {"FileMenu", "FileQuit", "Quit", "Cmd+Q", true, K::Quit},

        {nullptr, "EditMenu", "Edit", "", false, K::Submenu},
        {"EditMenu", "EditCopy", "Copy", "Cmd+C", true, K::Command},
        {"EditMenu", "EditPaste", "Paste", "Cmd+V", true, K::Command},
        {"EditMenu", "EditMenuIE1", "-", "", false, K::Command},
        {"EditMenu", "EditPrefs", "Preferences...", "Cmd+,", true, K::Prefs},

        {nullptr, "ToolsMenu", "Tools", "", true, K::Submenu},
        {"ToolsMenu", "IEAddEffMenu", "Add New Effect", "", true, K::Submenu},
        {"IEAddEffMenu", "IEAddEffLevels", "Levels", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffSmooth", "Smoothing", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffSharp", "Sharpen", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffPixel", "Pixelation", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffEmboss", "Emboss", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffBlur", "Blur", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffEdge", "Edge Detect", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffTwirl", "Twirl", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffWave", "Wave", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffGray", "Grayscale", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffInvert", "Invert", "", true, K::Command},
        {"IEAddEffMenu", "IEAddEffScale", "Scale", "", true, K::Command},
        {"ToolsMenu", "IEUsedEffMenu", "Selected Effect", "", true, K::Submenu},
        {"IEUsedEffMenu", "IEUsedEffRemove", "Remove Effect", "", true, K::Command},
        {"ToolsMenu", "IEZoomMenu", "Zoom In/Out", "", true, K::Submenu},
        {"IEZoomMenu", "IEZoom50", "50%", "", true, K::Command},
        {"IEZoomMenu", "IEZoom100", "100%", "", true, K::Command},
        {"IEZoomMenu", "IEZoom150", "150%", "", true, K::Command},
        {"IEZoomMenu", "IEZoom200", "200%", "", true, K::Command},

        {nullptr, "ViewMenuIE", "Window", "", true, K::Shared},
    } + MenuBuild::HelpMenu("HelpMenuIE1");
    // The returned reference stays valid for the run, because the table is a function-local
    // static.
    return tree;
}
} // namespace

// Each call appends a full set of menus, so a bar should be filled only once.
void MenuImgEff(QMenuBar* bar)
{
    MenuBuild::Fill(bar, Tree());
}
