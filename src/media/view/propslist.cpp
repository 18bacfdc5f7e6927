/*
 * Replaces a list's rows with the given label and value pairs, in order.
 */
#include "media/view/propslist.h"

#include "browser/thumbs/rowcolorlist.h"

namespace PropsList {

void Fill(RowColorList* list, const PropRows& rows)
{
    list->DeleteAllRows();
    for (const PropRow& row : rows)
        list->AddRow(row.label, row.value);
}

} // namespace PropsList
