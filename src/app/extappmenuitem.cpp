#include "app/extappmenuitem.h"

#include "app/menubuilder.h"
#include "app/varoglobals.h"
#include "app/windowmenuitem.h"

#include <QApplication>
#include <QMenu>

namespace {
const QString kAddNew = QStringLiteral("Add New Application");
}

ExtAppMenuItem::ExtAppMenuItem(const QString& name, const QString& appPath, QObject* parent)
    : QAction(VaroGlobals::MenuText(name), parent)
    , mNme(name)
    , mApp(appPath)
{
    // A menu draws what follows a tab as the entry's shortcut; the name is
    // shown whole, the tab as a blank. The entry still carries the real name.
    setText(text().replace(QLatin1Char('\t'), QLatin1Char(' ')));
    connect(this, &QAction::triggered, this, &ExtAppMenuItem::Event_Action);
}

ExtAppMenuItem::ExtAppMenuItem(const QString& name, QObject* parent)
    : ExtAppMenuItem(name, QString(), parent)
{
    // A plain line: some styles draw a separator's text beside it.
    if (name == QLatin1String("-")) {
        setSeparator(true);
        setText(QString());
    }
}

bool ExtAppMenuItem::Event_Action()
{
    auto* target = dynamic_cast<OpenInTarget*>(QApplication::activeWindow());
    if (!target)
        return false;
    if (IsApplication())
        target->OpenSelectedWith(mNme, mApp);
    else if (mNme == kAddNew)
        target->ActionsEdit(mNme);
    return false;
}

namespace VaroGlobals {

QMenu* OpenInMenu()
{
    return MenuBuild::SharedMenu(QStringLiteral("EditOpenIn"), QStringLiteral("Open in"));
}

void AddExtAppMenu(const QString& name, const QString& appPath)
{
    QMenu* menu = OpenInMenu();
    menu->addAction(new ExtAppMenuItem(name, appPath, menu));
}

void AddExtAppMenu(const QString& name)
{
    QMenu* menu = OpenInMenu();
    // Any other name is an application's, found in the list of external
    // applications so that its entry opens it.
    const auto app = externaldict.constFind(name);
    if (name == QLatin1String("-") || name == kAddNew || app == externaldict.constEnd())
        menu->addAction(new ExtAppMenuItem(name, menu));
    else
        menu->addAction(new ExtAppMenuItem(name, app.value(), menu));
}

void ClearExtAppMenu()
{
    QMenu* menu = OpenInMenu();
    const QList<QAction*> entries = menu->actions();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        menu->removeAction(entries.at(i));
        entries.at(i)->deleteLater();
    }
}

void RebuildExtAppMenu(const QMap<QString, QString>& apps)
{
    ClearExtAppMenu();
    for (auto it = apps.cbegin(); it != apps.cend(); ++it)
        AddExtAppMenu(it.key(), it.value());
    AddExtAppMenu(QStringLiteral("-"));
    AddExtAppMenu(kAddNew);
}

} // namespace VaroGlobals
