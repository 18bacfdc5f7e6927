#pragma once
// Writes file-properties rows into the list: every writer empties it first.
#include "media/view/fileprops.h"

class RowColorList;

namespace PropsList {

void Fill(RowColorList* list, const PropRows& rows);

} // namespace PropsList
