#include "app/xmlfile.h"

#include "platform/textencoding.h"
#include "platform/userfile.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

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
// The text in UTF-8 under a declaration that says so. A file that starts
// with a byte-order mark or with "<" in UTF-16 or UTF-32 is left as it is:
// both readers tell those encodings apart by their first bytes. Any other
// file is in an encoding that keeps ASCII, so its declaration can be read as
// bytes; what it names is decoded here, because the reader that builds the
// document knows only UTF-8, UTF-16, UTF-32 and Latin-1 and would keep the
// bytes of any other encoding as they are. Nothing when the declared
// encoding is unknown or the bytes are not valid in it.
std::optional<QByteArray> AsUtf8(const QByteArray& text)
{
    const bool marked = text.startsWith("\xEF\xBB\xBF") || text.startsWith("\xFE\xFF") || text.startsWith("\xFF\xFE");
    if (marked || (text.size() >= 2 && (text.at(0) == 0 || text.at(1) == 0)))
        return text;
    if (!text.startsWith("<?xml"))
        return text;
    const qsizetype end = text.indexOf("?>");
    if (end < 0)
        return text; // not well-formed; the check says so
    const QByteArray declaration = text.left(end);
    static const QRegularExpression encodingPart(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch match = encodingPart.match(QLatin1String(declaration));
    if (!match.hasMatch())
        return text;
    const QByteArray name = match.captured(2).toLatin1();
    const std::optional<QStringConverter::Encoding> known = QStringConverter::encodingForName(name.constData());
    if (known == QStringConverter::Utf8)
        return text;
    // The bytes seen so far were ASCII, which no UTF-16 or UTF-32 text is.
    if (known && *known != QStringConverter::Latin1)
        return std::nullopt;
    const std::optional<QByteArray> rest = Platform::ToUtf8(QByteArrayView(text).sliced(end), name);
    if (!rest)
        return std::nullopt;
    return declaration.left(match.capturedStart(2)) + "UTF-8" + declaration.mid(match.capturedEnd(2)) + *rest;
}

// pugixml forgives what XML forbids (a second root element, text after the
// root, a repeated attribute, an undeclared entity, "<" in an attribute);
// such a file is not the program's own, so it is refused before loading.
// pugixml also knows nothing of a DOCTYPE's entities and would keep "&name;"
// as text: a file that declares entities is written out once more by the
// checking reader, which expands them, and the document is built from that.
// An entity from outside the file (SYSTEM or PUBLIC) is never fetched: such
// a file is refused.
enum class Checked { Refused, Fine, Expanded };

Checked Check(const QByteArray& text, QByteArray* expanded)
{
    QXmlStreamReader reader(text);
    bool entities = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::DTD)
            continue;
        for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations()) {
            if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty() || !entity.notationName().isEmpty())
                return Checked::Refused;
            entities = true;
        }
    }
    if (reader.hasError())
        return Checked::Refused;
    if (!entities)
        return Checked::Fine;
    QXmlStreamReader again(text);
    QXmlStreamWriter writer(expanded);
    while (!again.atEnd()) {
        if (again.readNext() != QXmlStreamReader::DTD)
            writer.writeCurrentToken(again);
    }
    return again.hasError() || writer.hasError() ? Checked::Refused : Checked::Expanded;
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
    doc.reset();
    std::optional<QByteArray> utf8 = AsUtf8(text);
    QByteArray expanded;
    const Checked checked = utf8 ? Check(*utf8, &expanded) : Checked::Refused;
    if (checked == Checked::Refused)
        return false;
    const QByteArray& parsed = checked == Checked::Expanded ? expanded : *utf8;
    const pugi::xml_parse_result result =
        doc.load_buffer(parsed.constData(), size_t(parsed.size()), ParseFlags, pugi::encoding_auto);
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

QByteArray Text(const pugi::xml_document& doc, Layout layout)
{
    // The loaded file's own declaration is left out: it may name the
    // encoding the file came in, and the text is UTF-8 whatever it was.
    ByteWriter writer;
    writer.bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const unsigned format = layout == Layout::Indented ? pugi::format_default : pugi::format_raw;
    for (const pugi::xml_node child : doc.children()) {
        if (child.type() != pugi::node_declaration)
            child.print(writer, "\t", format, pugi::encoding_utf8);
    }
    return writer.bytes;
}

std::optional<QByteArray> FileText(const pugi::xml_document& doc)
{
    QByteArray text = Text(doc);
    if (text.size() <= MaxFileBytes)
        return text;
    text = Text(doc, Layout::Compact);
    if (text.size() <= MaxFileBytes)
        return text;
    return std::nullopt;
}

} // namespace XmlFile
