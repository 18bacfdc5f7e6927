#pragma once
// Keeping a change of the favourites only when the file was written: the
// favourites file is saved atomically; when that fails, the document goes
// back to what it was before the change and the user is told, so the file,
// the document and the Favorites list never disagree.
namespace FavesDoc { class Change; }

namespace FavesSaving {

// What the change was made to, for the words of the alert.
enum class Subject { Favourite, Category };

bool Commit(FavesDoc::Change& change, Subject subject = Subject::Favourite);

// "The selected Favorite could not be saved.", or its words for a category.
void SaveFailedAlert(Subject subject = Subject::Favourite);

} // namespace FavesSaving
