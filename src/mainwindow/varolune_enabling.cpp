// Menu enabling: every item whose automatic enabling is off is enabled or
// disabled from the window's state each time the menus may be used.
#include "mainwindow/varolune.h"

#include "browser/thumbs/thumbbrowser.h"
#include "mainwindow/pagepanel.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

namespace {

void Enable(QAction* item, bool on)
{
    if (item)
        item->setEnabled(on);
}

// Runs the enabling when a key may be about to fire a shortcut.
class ShortcutEnabling : public QObject {
public:
    explicit ShortcutEnabling(Varolune* window)
        : QObject(window)
        , m_window(window)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride)
            m_window->Event_EnableMenuItems();
        return QObject::eventFilter(watched, event);
    }

private:
    Varolune* m_window;
};

} // namespace

bool Varolune::ZoomAllowed() const
{
    const int page = m_c.ViewTabs->Value();
    return (selmediakind == QLatin1String("image") && page == 0)
        || (selmediakind == QLatin1String("video") && page == 1);
}

bool Varolune::PictureCommandsAllowed() const
{
    return selmediakind == QLatin1String("image") && m_c.ViewTabs->Value() == 0;
}

void Varolune::Event_EnableMenuItems()
{
    if (!menuBar())
        return;
    Enable(EditOpenIn(), true);
    if (QMenu* openIn = MenuOf(QStringLiteral("EditOpenIn"))) {
        // The last two entries, the separator and "Add New Application",
        // keep their own state.
        const QList<QAction*> entries = openIn->actions();
        for (qsizetype i = entries.size() - 3; i >= 0; --i)
            entries[i]->setEnabled(SelectedOpenIn());
    }
    Enable(EditCopyMedia(), SelectedCopyMedia());
    Enable(EditShowLoc(), SelectedShowFile());
    Enable(EditRename(), SelectedListFile());
    Enable(EditMove(), SelectedListFile());
    Enable(EditDelete(), SelectedListFile());
    Enable(EditAddDir(), true);

    const bool zoom = ZoomAllowed();
    const bool picture = PictureCommandsAllowed();
    Enable(ToolsSlideShow(), true);
    Enable(ToolsScaleFit(), true);
    Enable(ToolsZoom(), true);
    for (QAction* item : {ToolsZoom25(), ToolsZoom50(), ToolsZoom75(), ToolsZoom100(), ToolsZoom125(),
                          ToolsZoom150(), ToolsZoom175(), ToolsZoom200(), ToolsZoom250(),
                          ToolsZoom300(), ToolsZoom350(), ToolsZoom400()})
        Enable(item, zoom);
    Enable(ToolsRotate(), true);
    for (QAction* item : {ToolsRotate180(), ToolsRotate90cw(), ToolsRotate90ccw(), ToolsRotateRevert(),
                          ToolsImgEffects(), FileSaveAs()})
        Enable(item, picture);
    Enable(EditAddFave(), SelectedAddFave());
    Enable(FaveEditFile(), SelectedFaveFile());
    Enable(FaveDelFile(), SelectedFaveFile());
    Enable(FaveAddCat(), true);
    Enable(FaveEditCat(), SelectedFaveCat());
    Enable(FaveDelCat(), SelectedFaveCat());
}

void Varolune::WatchMenusForEnabling()
{
    // Run the enabling before any menu of the bar (or a toolbar drop-down,
    // which shows the same submenus) opens.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &Varolune::Event_EnableMenuItems, Qt::UniqueConnection);
    for (const char* name : {"ToolsZoom", "ToolsRotate", "EditOpenIn"})
        if (QMenu* menu = MenuOf(QString::fromLatin1(name)))
            connect(menu, &QMenu::aboutToShow, this, &Varolune::Event_EnableMenuItems, Qt::UniqueConnection);
    // A relist resets a list's model and a removal takes rows, both dropping
    // the selection without a selection signal.
    for (ThumbBrowser* list : {m_c.ThumbsList, m_c.FavesLister, m_c.SearchLister}) {
        connect(list->model(), &QAbstractItemModel::modelReset, this, &Varolune::Event_EnableMenuItems);
        connect(list->model(), &QAbstractItemModel::rowsRemoved, this, &Varolune::Event_EnableMenuItems);
    }
    // Shortcuts: the focus widget and its parents up to this window are asked
    // about a key before any shortcut of it fires.
    installEventFilter(new ShortcutEnabling(this));
}
