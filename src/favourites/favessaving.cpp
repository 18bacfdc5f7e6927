#include "favourites/favessaving.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "favourites/favesdoc.h"

namespace FavesSaving {

bool Commit(FavesDoc::Change& change)
{
    if (change.Commit(VaroGlobals::SaveFavesFile))
        return true;
    SaveFailedAlert();
    return false;
}

void SaveFailedAlert()
{
    VaroGlobals::AlertWarning(
        QStringLiteral("The selected Favorite could not be saved."),
        QStringLiteral("The related media file may have been moved or modified, or could not be "
                       "accessed by Varolune."));
}

} // namespace FavesSaving
