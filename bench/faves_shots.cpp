// The favourites benchmark's --shot: the Favorites page with two categories
// and the favourite sheet, saved as pictures for a look.
#include "faves.h"

#include "app/varoglobals.h"
#include "browser/thumbs/thumbbrowser.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "mainwindow/varolune.h"
#include "platform/filerefs.h"
#include "ui/controls/pillbutton.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTextEdit>
#include <cstdio>

namespace FavesBench {

// A small document: two categories and a few favourites, one of them gone.
int Shots(const QString& dir, const QString& media)
{
    // Each favourite gets "." as its notes and the same fixed time; the name is read as UTF-8, the
    // kind and type as Latin-1.
    const auto fave = [&media](const char* name, const char* kind, const char* type, const QString& file) {
        return FavesDoc::Favourite{QString::fromUtf8(name), QString::fromLatin1(kind), QString::fromLatin1(type),
                                   Platform::FileRefText(file), QStringLiteral("."),
                                   QStringLiteral("2024-05-06 07:08:09")};
    };
    // The shared favourites document is emptied and refilled, so the page shows only these few
    // favourites and whatever was loaded before is gone.
    pugi::xml_document& doc = VaroGlobals::favesxml;
    doc.reset();
    pugi::xml_node root = doc.append_child("favorites");
    FavesDoc::AppendFavourite(root, fave("Harbour at dusk", "image", "JPEG", media + QStringLiteral("/photo.jpg")));
    pugi::xml_node trips = FavesDoc::AppendCategory(doc, QStringLiteral("Trips"));
    FavesDoc::AppendFavourite(trips, fave("Song", "audio", "MP3", media + QStringLiteral("/song.mp3")));
    FavesDoc::AppendFavourite(root, fave("Media folder", "folder", "Folder", media));
    FavesDoc::AppendCategory(doc, QString::fromUtf8("Family & Friends"));
    // Nothing writes gone.jpg into the media folder, so this favourite points at a missing file.
    FavesDoc::AppendFavourite(root, fave("Lost picture", "image", "JPEG", media + QStringLiteral("/gone.jpg")));
    VaroGlobals::SaveFavesFile();
    Varolune window;
    window.show();
    // Pressed, then mouse down and up, in the order a click on the tab would come, to open the
    // Favorites page.
    window.Controls().FavesTab->Pressed();
    window.FavesTab_MouseDown();
    window.FavesTab_MouseUp();
    // The button is marked pressed before its action runs, as a user's press would leave it.
    window.Controls().FSelNoteBtn->Pressed = true;
    window.FSelNoteBtn_Action();
    window.Controls().FavesLister->selectRow(0);
    QElapsedTimer wait;
    wait.start();
    // The list fills in and looks up its thumbnails over turns of the loop; 1.5 seconds of events
    // lets that finish before the page is grabbed.
    while (wait.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    window.grab().save(dir + QStringLiteral("/favorites-page.png"));
    EditFaveWin sheet(&window);
    sheet.setWindowTitle(QStringLiteral("Edit Favorite"));
    sheet.newfave = false;
    // The first category's first favourite: the song put into Trips above, matching the name and
    // file given to the sheet.
    sheet.favenode = FavesDoc::Resolve(doc, QStringLiteral("favorites/cat[1]/file[1]"));
    sheet.FaveNameField->setText(QStringLiteral("Song"));
    sheet.favefile = media + QStringLiteral("/song.mp3");
    sheet.ShowSource(sheet.favefile);
    sheet.NotesField->setPlainText(QStringLiteral("Heard on the ferry."));
    sheet.PopulateMenu();
    sheet.SetTimeStamp(QStringLiteral("2024-05-06 07:08:09"));
    sheet.show();
    // One turn of the event loop after showing the sheet, before it is grabbed.
    QCoreApplication::processEvents();
    sheet.grab().save(dir + QStringLiteral("/favourite-sheet.png"));
    std::printf("# pictures in %s\n", qPrintable(dir));
    return 0;
}

} // namespace FavesBench
