#include "app/xmlfile.h"

#include "app/xmlreader.h"
#include "platform/textencoding.h"
#include "platform/userfile.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <cstring>
#include <optional>

namespace XmlFile {
namespace {
struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How the text goes to the parser: as it is, when it is in UTF-8 (said by
// its declaration or by a byte-order mark, or said by nothing); otherwise
// converted to UTF-8 here. The parser is told the encoding whenever it is
// known, so it never goes by the declaration, which may name the encoding
// the file came in or spell UTF-8 in a way the parser does not know.
struct ForParser {
    QByteArray bytes;
    const char* encoding = nullptr; // null: UTF-8, or as the text says
};
constexpr const char* kUtf8 = "UTF-8";

// Nothing when the declared encoding is unknown or the bytes are not valid
// in it.
std::optional<ForParser> AsParsed(const QByteArray& text)
{
    // A byte-order mark, or a "<" in UTF-16 or UTF-32, tells the encoding.
    const bool marked = text.startsWith("\xEF\xBB\xBF") || text.startsWith("\xFE\xFF") || text.startsWith("\xFF\xFE");
    if (marked || (text.size() >= 2 && (text.at(0) == 0 || text.at(1) == 0))) {
        const std::optional<QStringConverter::Encoding> found = QStringDecoder::encodingForData(text, u'<');
        if (!found)
            return ForParser{text};
        if (*found == QStringConverter::Utf8)
            return ForParser{text, kUtf8};
        QStringDecoder decoder(*found);
        const QString decoded = decoder(text);
        if (decoder.hasError())
            return std::nullopt;
        return ForParser{decoded.toUtf8(), kUtf8};
    }
    // Any other file is in an encoding that keeps ASCII, so its declaration
    // can be read as bytes. Only the declaration at the very start names the
    // encoding; an instruction such as <?xml-stylesheet ...?> is not one,
    // whatever it holds.
    if (!text.startsWith("<?xml") || text.size() < 6 || !Blank(text.at(5)))
        return ForParser{text};
    const qsizetype end = text.indexOf("?>");
    if (end < 0)
        return ForParser{text}; // not well-formed; the parser says so
    static const QRegularExpression encodingPart(QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    const QRegularExpressionMatch match = encodingPart.match(QLatin1String(QByteArrayView(text).first(end)));
    if (!match.hasMatch())
        return ForParser{text};
    const QByteArray name = match.captured(2).toLatin1();
    const std::optional<QStringConverter::Encoding> known = QStringConverter::encodingForName(name.constData());
    if (known == QStringConverter::Utf8)
        return ForParser{text, kUtf8}; // however the name is spelt
    // The bytes seen so far were ASCII, which no UTF-16 or UTF-32 text is.
    if (known && *known != QStringConverter::Latin1)
        return std::nullopt;
    // The declaration stays as it was: the parser is told the encoding.
    const std::optional<QByteArray> rest = Platform::ToUtf8(QByteArrayView(text).sliced(end), name);
    if (!rest)
        return std::nullopt;
    return ForParser{text.left(end) + *rest, kUtf8};
}

bool Blank(const char* text)
{
    for (; *text; ++text) {
        if (!Blank(*text))
            return false;
    }
    return true;
}

// The node after `node` in document order below `top`, its children first;
// an empty node past the last. Every walk of a document goes this way, never
// by recursion: a file may nest its elements deeper than any stack reaches.
pugi::xml_node Following(pugi::xml_node node, const pugi::xml_node& top, bool intoChildren = true)
{
    if (intoChildren && node.first_child())
        return node.first_child();
    for (; node && node != top; node = node.parent()) {
        if (node.next_sibling())
            return node.next_sibling();
    }
    return pugi::xml_node();
}

// Blank text is kept by the parser so that a favourite's notes of blanks load
// back as saved; anywhere else it is layout (an empty root, an empty
// category) and goes, so an empty element reads as empty, unless the
// document's blanks are all kept.
void DropLayoutBlanks(const pugi::xml_document& doc, Blanks kept)
{
    if (kept == Blanks::InAnyElement)
        return;
    for (pugi::xml_node node = doc.first_child(); node;) {
        const pugi::xml_node next = Following(node, doc);
        const pugi::xml_node parent = node.parent();
        if (node.type() == pugi::node_pcdata && Blank(node.value()) && std::strcmp(parent.name(), "notes") != 0)
            pugi::xml_node(parent).remove_child(node);
        node = next;
    }
}

// The tabs the indented text gives the document's elements at the least:
// each element's line is indented by its depth, so a deep nesting would
// take its indented text far past any bound (the square of the depth).
qint64 LeastIndenting(const pugi::xml_document& doc)
{
    // The walk stays below the document element, as the text does.
    const pugi::xml_node root = doc.document_element();
    qint64 tabs = 0;
    qint64 depth = 0;
    for (pugi::xml_node node = root; node && tabs <= MaxFileBytes;) {
        if (node.type() == pugi::node_element)
            tabs += depth;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        for (; node && node != root && !node.next_sibling(); node = node.parent())
            --depth;
        node = node && node != root ? node.next_sibling() : pugi::xml_node();
    }
    return tabs;
}
// A carriage return written as itself comes back as a line feed (a reader
// makes every line end of the text one), so a return that a file held as
// "&#13;" would be lost at the first save. The library writes the
// attributes' returns as references but not the texts': they are made
// references here. In a CDATA section a reference would be text, so a
// return there stays as it is; the reader never gives a section one.
void WriteReturnsAsReferences(QByteArray& text)
{
    qsizetype cr = text.indexOf('\r');
    if (cr < 0)
        return;
    QByteArray out;
    out.reserve(text.size() + 64);
    bool inCdata = false;
    // Where the next section opens, or the one open closes: the text holds
    // no comment or instruction, and the library writes "<" as "&lt;" in
    // texts and attributes and splits a section's value at "]]>".
    qsizetype toggle = text.indexOf("<![CDATA[");
    qsizetype copied = 0;
    for (; cr >= 0; cr = text.indexOf('\r', cr + 1)) {
        while (toggle >= 0 && toggle < cr) {
            const qsizetype after = toggle + (inCdata ? 3 : 9);
            inCdata = !inCdata;
            toggle = text.indexOf(inCdata ? "]]>" : "<![CDATA[", after);
        }
        out.append(text.constData() + copied, cr - copied);
        out.append(inCdata ? "\r" : "&#13;");
        copied = cr + 1;
    }
    out.append(text.constData() + copied, text.size() - copied);
    text = std::move(out);
}
} // namespace

bool LoadText(pugi::xml_document& doc, const QByteArray& text, Blanks kept)
{
    doc.reset();
    const std::optional<ForParser> parsed = AsParsed(text);
    if (!parsed || !XmlReader::Read(doc, parsed->bytes, parsed->encoding, MaxFileBytes))
        return false;
    DropLayoutBlanks(doc, kept);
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

void Remove(pugi::xml_node node)
{
    // The library removes a node's children by recursion: they go here one
    // at a time from the deepest up, so only a node without children is
    // ever handed to it.
    for (pugi::xml_node at = node; at;) {
        while (at.first_child())
            at = at.first_child();
        pugi::xml_node parent = at.parent();
        parent.remove_child(at);
        at = at == node ? pugi::xml_node() : parent;
    }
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
    // Of the elements, only the document element: a document holds no other
    // once loaded, and an element the program keeps beside it for a while is
    // not part of the text.
    const pugi::xml_node root = doc.document_element();
    for (const pugi::xml_node child : doc.children()) {
        if (child.type() != pugi::node_declaration && (child.type() != pugi::node_element || child == root))
            child.print(writer, "\t", format, pugi::encoding_utf8);
    }
    WriteReturnsAsReferences(writer.bytes);
    return writer.bytes;
}

std::optional<QByteArray> FileText(const pugi::xml_document& doc)
{
    QByteArray text;
    if (LeastIndenting(doc) <= MaxFileBytes) {
        text = Text(doc);
        if (text.size() <= MaxFileBytes)
            return text;
    }
    text = Text(doc, Layout::Compact);
    if (text.size() <= MaxFileBytes)
        return text;
    return std::nullopt;
}

} // namespace XmlFile
