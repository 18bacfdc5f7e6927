#include "browser/commands/selectionrules.h"

namespace SelectionRules {
namespace {
bool One(const ShownSelection& s) { return s.selectedCount == 1; }
}

bool ListFile(const ShownSelection& s)
{
    return s.page == BrowsePage && One(s);
}

bool OpenIn(const ShownSelection& s)
{
    if (!One(s))
        return false;
    // A favourite keeps the kind it was stored with, so there "none" may
    // still be a file an application opens; a listed "none" is not.
    const QLatin1String first = s.page == FavoritesPage ? QLatin1String("category")
                                                        : QLatin1String("none");
    return s.kind != first && s.kind != QLatin1String("folder")
        && s.kind != QLatin1String("volume");
}

bool ShowFile(const ShownSelection& s)
{
    if (!One(s))
        return false;
    return s.page != FavoritesPage || s.kind != QLatin1String("category");
}

CopyMedia CopyMediaFor(const ShownSelection& s)
{
    if (One(s) && s.kind == QLatin1String("image"))
        return {true, QStringLiteral("Copy Image")};
    if (One(s) && s.kind == QLatin1String("video"))
        return {true, QStringLiteral("Copy Video Frame")};
    return {false, QStringLiteral("Copy Special")};
}

} // namespace SelectionRules
