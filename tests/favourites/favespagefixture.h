#pragma once
// The Favorites page of the main window: listing a level, opening rows, the
// favourites commands with their sheets driven through the controls, the
// receiver of the caster's messages, and node paths that keep naming their
// elements after every change.
//
// What the Favorites page's tests share: a main window on a standard
// favourites document with its files in place, the rows it lists, and the
// check that the list, the document and the file agree.
#include "favesfixture.h"

#include "mainwindow/varolune.h"
#include "testutils/alertrecorder.h"

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class ThumbBrowser;

namespace FavesPageTest {

QString Fave(const char* name, const char* kind, const char* type, const QString& file,
             const char* notes = ".");

// Answers the sheet the next command opens, through its controls.
void OnSheet(const std::function<void(QDialog*)>& drive);

// The alerts' headlines, one text for a readable comparison.
QString Headlines(const TestUtils::AlertRecorder& r);

// A key with the text the keyboard gives it.
void PressKey(QWidget* list, int key, int text);

extern const QString kDeleteFave;

} // namespace FavesPageTest

// The test classes of the page stand on this one: each test starts on a
// main window showing the standard favourites' top level.
class FavesPageFixture : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<Varolune> window;
    QString home;

    const MainControls& C() const { return window->Controls(); }
    ThumbBrowser* List() const { return C().FavesLister; }

    // "name=path" of each row.
    QStringList Rows() const;

    int RowNamed(const QString& name) const;

    void Select(const QString& name);

    // Every row names its element again, the list is what a fresh listing of
    // the level gives, and the file is the document.
    void VerifyConsistent();

    void Start(const QString& body);

    QString Standard() const;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};
