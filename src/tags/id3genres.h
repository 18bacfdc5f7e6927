#pragma once
// The genre list of ID3 tags: the ID3v1 numbers 0 to 79, the common extension
// 80 to 147, and the keys "RX", "CR" and "255". Tags store a genre as a key
// (a number, sometimes in brackets); people read and type it as a name.
#include <QString>

namespace ID3Genres {

// Rows in table order: "0" to "147", then "RX", "CR", "255".
int Count();
QString Key(int row);
QString Name(int row);

// The name of the row whose key equals `key` (letter case ignored), or an
// empty text when there is none.
QString NameForKey(const QString& key);
// The key of the first row whose name equals `name` (letter case ignored,
// nothing trimmed), or an empty text when there is none.
QString KeyForName(const QString& name);

} // namespace ID3Genres
