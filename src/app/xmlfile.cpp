#include "app/xmlfile.h"

#include "platform/userfile.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cstring>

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

bool Blank(const char* text)
{
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    }
    return true;
}

// Blank text is kept by the parser so that a favourite's notes of blanks load
// back as saved; anywhere else it is layout (an empty root, an empty
// category) and goes, so an empty element reads as empty.
void DropLayoutBlanks(pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pcdata && Blank(child.value())
            && std::strcmp(node.name(), "notes") != 0)
            node.remove_child(child);
        else if (child.type() == pugi::node_element)
            DropLayoutBlanks(child);
        child = next;
    }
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
    if (!result)
        return false;
    DropLayoutBlanks(doc);
    return true;
}

std::optional<QByteArray> ReadFile(const QString& path)
{
    UserFile::Opened opened = UserFile::Open(path);
    const qint64 size = opened ? opened.file->size() : 0;
    if (!opened || size > MaxFileBytes)
        return std::nullopt;
    // One byte more than the size, so a file that grew past the bound since
    // its size was taken is refused too.
    QByteArray bytes = opened.file->read(qMin(size, MaxFileBytes) + 1);
    if (bytes.size() > MaxFileBytes || opened.file->error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool Load(pugi::xml_document& doc, const QString& path)
{
    const std::optional<QByteArray> text = ReadFile(path);
    if (!text) {
        doc.reset();
        return false;
    }
    return LoadText(doc, *text);
}

QString Value(const char* utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8));
}

QString Clean(const QString& text)
{
    const auto allowed = [](char16_t c) {
        return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n' || c == u'\r';
    };
    QString out;
    const qsizetype n = text.size();
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            out += c;
        }
    }
    return out.size() == n ? text : out;
}

QByteArray Text(const pugi::xml_document& doc)
{
    // The loaded file's own declaration is left out: it may name the
    // encoding the file came in, and the text is UTF-8 whatever it was.
    ByteWriter writer;
    writer.bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (const pugi::xml_node child : doc.children()) {
        if (child.type() != pugi::node_declaration)
            child.print(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    }
    return writer.bytes;
}

} // namespace XmlFile
