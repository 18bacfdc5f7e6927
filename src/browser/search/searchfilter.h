#pragma once
// The scope pop-up of the Search page (SrchFilterMenu): the favourites, the
// home folder, or one mounted volume. Filled when it is made and again each
// time the Search page is shown; each fill chooses "Search Favorites".
#include "browser/search/searchscopes.h"

#include <QComboBox>

class SearchFilter : public QComboBox
{
    Q_OBJECT
public:
    explicit SearchFilter(QWidget* parent = nullptr);

    void Populate();

    // The chosen row as a scope; the favourites row when nothing is chosen.
    SearchScopeRow ChosenRow() const;
    // The request for searching text in the chosen scope.
    SearchRequest Request(const QString& text, const pugi::xml_document& faves) const;

private:
    void AddRow(const SearchScopeRow& row);
};
