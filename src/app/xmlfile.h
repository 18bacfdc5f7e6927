#pragma once
// Loading and writing the program's XML documents in one way everywhere.
// Files may come from another tool in any encoding XML allows (UTF-8 with or
// without its mark, UTF-16 either way round, UTF-32, or any encoding the
// declaration names that the system can convert); they are always
// written back as UTF-8 under a declaration that says so, so what is saved
// loads back as it was saved.
#include <QByteArray>
#include <QString>
#include <optional>
#include <pugixml.hpp>

namespace XmlFile {

// Text of blanks alone is kept where it is an element's only content; after
// loading it stays only where it can be content rather than layout: in a
// favourite's notes, so notes of blanks load as written however another
// tool wrote them, or in any element that has nothing else.
//
// False when the text is not well-formed XML with a root element (checked
// strictly, as XML defines it; the document is then empty), when it
// declares or uses an entity from outside the file (never fetched), or when
// the bytes read and the bytes of the entity text expanded come to more
// than MaxFileBytes all together (less for a short text: see
// XmlReader::Limit); the parser stops as soon as they do. Attribute
// defaults declared in a DTD are not applied. Any depth of nesting loads.
enum class Blanks { InNotes, InAnyElement };
bool LoadText(pugi::xml_document& doc, const QByteArray& text, Blanks kept = Blanks::InNotes);
// No file of the program's own comes near this size; a larger one is not
// read at all, so a runaway file costs neither the memory nor the time.
inline constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

// The bytes of one of the program's own files. Nothing when it is not a
// regular file (a FIFO, device or socket is refused without waiting on it),
// cannot be read, or is larger than MaxFileBytes.
std::optional<QByteArray> ReadFile(const QString& path);
// False when the file cannot be read (as ReadFile) or is not well-formed.
bool Load(pugi::xml_document& doc, const QString& path);
enum class Layout { Indented, Compact };
// The document's text in UTF-8 under the declaration
// <?xml version="1.0" encoding="UTF-8"?> whatever the loaded file declared;
// indented with tabs, or with no blanks between the elements. Of the
// elements at the document's top, only the document element is written.
// A carriage return in a text is written as "&#13;", as in an attribute, so
// that it reads back as itself rather than as a line feed.
QByteArray Text(const pugi::xml_document& doc, Layout layout = Layout::Indented);
// The text a file of the document is saved with, so that the next start
// reads it: indented, or compact when the indenting would take it past
// MaxFileBytes (as it would for a deep nesting, without being made) (a long list written compactly by another tool grows by its
// indenting); nothing when even the compact text is past the bound.
std::optional<QByteArray> FileText(const pugi::xml_document& doc);

// Takes the node and everything below it out of the document, however deep
// it nests, without recursion.
void Remove(pugi::xml_node node);

// A text of the document as a string. A leading U+FEFF is part of the text
// here, not a byte-order mark: a name that starts with one reads back whole.
QString Value(const char* utf8);

// The text without the characters XML 1.0 cannot hold (NUL and the other
// control characters but tab, line feed and carriage return; U+FFFE, U+FFFF;
// a surrogate without its pair): every text the program writes into its XML
// files goes through it, so its own strict reader never refuses what it wrote.
QString Clean(const QString& text);

} // namespace XmlFile
