#pragma once
// Keeping a change of the favourites only when the file was written: the
// favourites file is saved atomically; when that fails, the document goes
// back to what it was before the change and the user is told, so the file,
// the document and the Favorites list never disagree.
namespace FavesDoc { class Change; }

namespace FavesSaving {

bool Commit(FavesDoc::Change& change);

// "The selected Favorite could not be saved."
void SaveFailedAlert();

} // namespace FavesSaving
