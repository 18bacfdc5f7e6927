#pragma once
// Keeping a change of the favourites only when the file was written. The
// change is made in the document at once and the list shows it; the file is
// written on the favourites file's save thread, so the window never waits
// for a long list to be written. When that save fails, the document goes
// back to what the file holds (that change and every one made since, last
// first), the user is told which changes were undone (and which open sheet
// closed with them), and the listed level is listed again from the
// restored document, so the file, the document and the Favorites list never
// disagree for longer than a save takes.
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace FavesDoc { class Change; }

namespace FavesSaving {

// What the change was made to, for the words of the alert.
enum class Subject { Favourite, Category };

// Hands the change's save to the save thread and keeps the change until the
// file holds it; a save that fails there undoes it and shows the alert.
void Commit(FavesDoc::Change& change, Subject subject = Subject::Favourite);

// "The selected Favorite could not be saved.", or its words for a category.
struct AlertWords {
    QString message;
    QString explanation;
};
AlertWords SaveFailedText(Subject subject);
// Over `owner`, the window whose command it was.
void SaveFailedAlert(Subject subject = Subject::Favourite, QWidget* owner = nullptr);

// Called on the window's thread after a failed save was undone, while
// `context` lives.
void OnRestored(QObject* context, std::function<void()> restored);

// Changes whose save has not landed yet.
int Unsaved();

} // namespace FavesSaving
