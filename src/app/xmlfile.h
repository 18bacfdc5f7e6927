#pragma once
// Loading and writing the program's XML documents in one way everywhere: the
// XML declaration is kept, so a document saves back with its encoding.
#include <QByteArray>
#include <QString>
#include <pugixml.hpp>

namespace XmlFile {

inline constexpr unsigned ParseFlags = pugi::parse_default | pugi::parse_declaration;

// False when the text is not well-formed XML with a root element (checked
// strictly, as XML defines it; the document is then empty).
bool LoadText(pugi::xml_document& doc, const QByteArray& text);
// False when the file cannot be read or is not well-formed.
bool Load(pugi::xml_document& doc, const QString& path);
// The document's text, indented with tabs, UTF-8.
QByteArray Text(const pugi::xml_document& doc);

} // namespace XmlFile
