#pragma once
// Loading and writing the program's XML documents in one way everywhere: the
// XML declaration is kept, so a document saves back with its encoding.
#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace XmlFile {

// Text of blanks alone is kept where it is an element's only content, so
// notes of blanks load as written however another tool wrote them (layout
// blanks elsewhere are dropped after loading).
inline constexpr unsigned ParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

// False when the text is not well-formed XML with a root element (checked
// strictly, as XML defines it; the document is then empty).
bool LoadText(pugi::xml_document& doc, const QByteArray& text);
// False when the file cannot be read or is not well-formed.
bool Load(pugi::xml_document& doc, const QString& path);
// The document's text, indented with tabs, UTF-8.
QByteArray Text(const pugi::xml_document& doc);

// The text without the characters XML 1.0 cannot hold (NUL and the other
// control characters but tab, line feed and carriage return; U+FFFE, U+FFFF;
// a surrogate without its pair): every text the program writes into its XML
// files goes through it, so its own strict reader never refuses what it wrote.
QString Clean(const QString& text);

} // namespace XmlFile
