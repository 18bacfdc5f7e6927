/*
 * Fills the scope combo box from the rows SearchScopes gives for the mounted volumes, storing each
 * row's scope and path as item data. ChosenRow rebuilds a row from the current item, and Request
 * passes it to SearchScopes::MakeRequest.
 */
#include "browser/search/searchfilter.h"

#include "platform/alerts.h"

#include <exception>

namespace {
// Two consecutive user roles, so the scope (stored as an int) and the mount point sit on each item
// apart from its display text.
enum Role { ScopeRole = Qt::UserRole, PathRole };
} // namespace

SearchFilter::SearchFilter(QWidget* parent) : QComboBox(parent)
{
    Populate();
}

void SearchFilter::Populate()
{
    clear();
    try {
        const QList<SearchScopeRow> rows = SearchScopes::Rows(SearchScopes::MountedVolumes());
        for (const SearchScopeRow& row : rows)
            AddRow(row);
    } catch (const std::exception&) {
        // The rows added so far stay; the chosen row is not reset.
        Platform::Beep();
        Platform::ShowCaution(
            QStringLiteral("An error occurred when listing the contents of this directory or volume."),
            QStringLiteral("If you removed a disk or volume while running Varolune, select \"Refresh "
                           "File Browser\" from the File Menu to resolve this issue. If the error "
                           "persists, check for corrupt files or folders. "));
        return;
    }
    // Reached only when listing succeeded; index 0 is the favourites row, which Rows always puts
    // first.
    setCurrentIndex(0);
}

void SearchFilter::AddRow(const SearchScopeRow& row)
{
    addItem(row.text);
    const int index = count() - 1;
    setItemData(index, int(row.scope), ScopeRole);
    setItemData(index, row.path, PathRole);
}

SearchScopeRow SearchFilter::ChosenRow() const
{
    // An empty combo reports -1, clamped here to 0; with count 0 the check below returns the first
    // row of Rows({}), the favourites row.
    const int index = std::max(currentIndex(), 0);
    if (index >= count())
        return SearchScopes::Rows({}).first();
    return {itemText(index), SearchRequest::Scope(itemData(index, ScopeRole).toInt()),
            itemData(index, PathRole).toString()};
}

SearchRequest SearchFilter::Request(const QString& text, const pugi::xml_document& faves) const
{
    return SearchScopes::MakeRequest(ChosenRow(), text, faves);
}
