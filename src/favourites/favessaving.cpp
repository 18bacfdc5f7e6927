#include "favourites/favessaving.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "favourites/favesdoc.h"

namespace FavesSaving {

bool Commit(FavesDoc::Change& change, Subject subject)
{
    if (change.Commit(VaroGlobals::SaveFavesFile))
        return true;
    SaveFailedAlert(subject);
    return false;
}

void SaveFailedAlert(Subject subject)
{
    if (subject == Subject::Category) {
        VaroGlobals::AlertWarning(
            QStringLiteral("The Category could not be saved."),
            QStringLiteral("The Favorites file could not be written. Please make sure that the Varolune "
                           "folder in the Preferences directory can be written to."));
        return;
    }
    VaroGlobals::AlertWarning(
        QStringLiteral("The selected Favorite could not be saved."),
        QStringLiteral("The related media file may have been moved or modified, or could not be "
                       "accessed by Varolune."));
}

} // namespace FavesSaving
