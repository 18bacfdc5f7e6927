#include "app/xmlfile.h"

#include <QFile>

namespace XmlFile {
namespace {
struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};
} // namespace

bool LoadText(pugi::xml_document& doc, const QByteArray& text)
{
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
