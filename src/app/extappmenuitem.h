#pragma once
// The run-time entries of the "Open in" submenu: one per external
// application, then a separator and "Add New Application". An application
// entry carries its application, so choosing it opens exactly that program,
// whatever its name says (an application may be called "Delete Item" or "-").
#include <QAction>
#include <QMap>
#include <QString>

class QMenu;

// What the main window offers the "Open in" entries; an entry acts only when
// the front window implements it.
class OpenInTarget {
public:
    virtual ~OpenInTarget() = default;
    // Opens the selected row's file with the application at appPath.
    virtual void OpenSelectedWith(const QString& name, const QString& appPath) = 0;
    // A file command by its command string ("Add New Application").
    virtual void ActionsEdit(const QString& command) = 0;
};

class ExtAppMenuItem : public QAction {
    Q_OBJECT
public:
    // An application entry.
    ExtAppMenuItem(const QString& name, const QString& appPath, QObject* parent = nullptr);
    // A fixed entry: "-" (the separator) or "Add New Application".
    explicit ExtAppMenuItem(const QString& name, QObject* parent = nullptr);

    QString Name() const { return mNme; }
    QString Application() const { return mApp; }
    bool IsApplication() const { return !mApp.isEmpty(); }

    // What choosing the entry does; false, as the command is never handled here.
    bool Event_Action();

protected:
    QString mNme;
    QString mApp;
};

namespace VaroGlobals {

// The shared "Open in" submenu (EditOpenIn) of every main-window bar.
QMenu* OpenInMenu();
void AddExtAppMenu(const QString& name, const QString& appPath);
void AddExtAppMenu(const QString& name);
void ClearExtAppMenu();
// Clears the submenu and fills it from the dictionary of external
// applications (display name -> application path): the applications in key
// order, a separator and "Add New Application".
void RebuildExtAppMenu(const QMap<QString, QString>& apps);

} // namespace VaroGlobals
