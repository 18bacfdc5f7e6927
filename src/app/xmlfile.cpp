#include "app/xmlfile.h"

#include <QFile>
#include <QXmlStreamReader>

namespace XmlFile {
namespace {
struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};
// pugixml forgives what XML forbids (a second root element, text after the
// root, a repeated attribute, an undeclared entity, "<" in an attribute);
// such a file is not the program's own, so it is refused before loading.
bool WellFormed(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}
} // namespace

bool LoadText(pugi::xml_document& doc, const QByteArray& text)
{
    if (!WellFormed(text)) {
        doc.reset();
        return false;
    }
    const pugi::xml_parse_result result =
        doc.load_buffer(text.constData(), size_t(text.size()), ParseFlags, pugi::encoding_auto);
    return bool(result);
}

bool Load(pugi::xml_document& doc, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        doc.reset();
        return false;
    }
    return LoadText(doc, file.readAll());
}

QByteArray Text(const pugi::xml_document& doc)
{
    ByteWriter writer;
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return writer.bytes;
}

} // namespace XmlFile
