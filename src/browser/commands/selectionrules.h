#pragma once
// What the selection of the left pane's shown list allows: the answers the
// main window's menu enabling asks for, as plain functions of the shown page
// and the selected row, so that they hold without a window.
#include <QString>

namespace SelectionRules {

// The pages of the left pane, as the page panel numbers them.
enum Page { BrowsePage = 0, FavoritesPage = 1, SearchPage = 2 };

struct ShownSelection {
    int page = BrowsePage;
    int selectedCount = 0; // selected rows of the shown list
    QString kind;          // kind cell of the selected row when there is one
};

// Rename, move and delete: the Browse page with one selected row.
bool ListFile(const ShownSelection& s);
// "Open in": one selected row that marks a file an application can open.
bool OpenIn(const ShownSelection& s);
// "Show in Finder": one selected row, but no favourites category.
bool ShowFile(const ShownSelection& s);

struct CopyMedia {
    bool enabled = false;
    QString text; // the copy item's text, set on every call
};
CopyMedia CopyMediaFor(const ShownSelection& s);

} // namespace SelectionRules
