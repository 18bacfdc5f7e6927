#include "app/xmlfile.h"

#include "platform/textencoding.h"
#include "platform/userfile.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace XmlFile {
namespace {
constexpr qsizetype kSideBySideBytes = 1024 * 1024;

struct ByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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
    // Only the declaration at the very start names the encoding; an
    // instruction such as <?xml-stylesheet ...?> is not one, whatever it holds.
    if (!text.startsWith("<?xml") || text.size() < 6 || !Blank(text.at(5)))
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
// as text: a file with a DOCTYPE is written out once more with its entities
// expanded, and both the check and the document are made from that text.
// An entity from outside the file (SYSTEM or PUBLIC) is never fetched: such
// a file is refused.
enum class Checked { Refused, Fine, Expanded };

// The reader that checks a file expands entities too, but gathers all the
// text between two tags into one piece however much it grows and at its own
// pace, so no bound could stand between its steps. The expansion is
// written here instead: the reader tells only what each entity comes to
// (which it bounds at a few thousand characters), and every reference is
// then copied into the text, whose size is looked at after each reference
// and each run of the file's own text, and measured so before it is kept. Attribute defaults declared in the
// DTD are not applied: the program writes every attribute it reads, and
// without a DOCTYPE a file loads without them too.
class Expansion {
public:
    explicit Expansion(QStringView text, qsizetype bodyFrom) : m_text(text), m_body(text.mid(bodyFrom)) {}

    // False when the file is not well-formed where its references stand, or
    // its expansion passes the bound.
    bool Write(QByteArray* out)
    {
        // First the names referenced, so that one reading of the DTD tells
        // what each comes to; then the expanded text is measured, by the
        // same walk that writes it but keeping nothing, so a text past the
        // bound is refused before any of it is written; then it is written.
        qint64 size = 0;
        if (!Walk(Pass::Names) || !Resolve() || !Walk(Pass::Measure, &size))
            return false;
        static const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        out->reserve(declaration.size() + size);
        out->append(declaration);
        return Walk(Pass::Write, &size, out);
    }

private:
    enum Where { InText, InAttribute };
    enum class Pass { Names, Measure, Write };
    static bool NameChar(QChar c)
    {
        return c.isLetterOrNumber() || c == u'_' || c == u':' || c == u'.' || c == u'-' || c.unicode() >= 0x80;
    }
    static bool Predefined(QStringView name)
    {
        return name == u"amp" || name == u"lt" || name == u"gt" || name == u"apos" || name == u"quot";
    }
    // The bytes of the text in UTF-8.
    static qint64 Utf8Size(QStringView text)
    {
        qint64 bytes = 0;
        for (const QChar c : text)
            bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
        return bytes;
    }

    // Walks the body: gathers the names referenced, or measures or writes
    // the body with each reference to a declared entity replaced by what it
    // comes to, the size (`size`) looked at after each reference and each
    // run of the file's own text. Comments, CDATA sections and instructions
    // are kept as they are; whatever is not well-formed is kept too, for the
    // check to find.
    bool Walk(Pass pass, qint64* size = nullptr, QByteArray* out = nullptr)
    {
        const QStringView body = m_body;
        const qsizetype n = body.size();
        qsizetype copied = 0;
        qint64 total = 0;
        const auto run = [&](qsizetype to) {
            if (pass != Pass::Names && to > copied) {
                const QStringView text = body.mid(copied, to - copied);
                if (pass == Pass::Write) {
                    const QByteArray bytes = text.toUtf8();
                    out->append(bytes);
                    total += bytes.size();
                } else {
                    total += Utf8Size(text);
                }
            }
            copied = to;
            return total <= MaxFileBytes;
        };
        const auto skipPast = [&](qsizetype i, QStringView close) {
            const qsizetype end = body.indexOf(close, i);
            return end < 0 ? n : end + close.size();
        };
        // At `i` an "&": a reference to a declared entity is replaced.
        const auto reference = [&](qsizetype& i, Where where) {
            qsizetype end = i + 1;
            while (end < n && NameChar(body[end]))
                ++end;
            const QStringView name = body.mid(i + 1, end - i - 1);
            if (end >= n || body[end] != u';' || name.isEmpty() || Predefined(name)) {
                ++i; // a character reference, a predefined entity, or not one at all
                return true;
            }
            if (pass == Pass::Names) {
                m_names[where].insert(name.toString(), QByteArray());
                i = end + 1;
                return true;
            }
            if (!run(i))
                return false;
            i = end + 1;
            copied = i;
            const QByteArray expanded = m_names[where].value(name.toString());
            if (pass == Pass::Write)
                out->append(expanded);
            total += expanded.size();
            return total <= MaxFileBytes;
        };
        for (qsizetype i = 0; i < n;) {
            const QChar c = body[i];
            if (c == u'&') {
                if (!reference(i, InText))
                    return false;
                continue;
            }
            if (c != u'<') {
                ++i;
                continue;
            }
            const QStringView at = body.mid(i);
            if (at.startsWith(u"<!--")) {
                i = skipPast(i + 4, u"-->");
            } else if (at.startsWith(u"<![CDATA[")) {
                i = skipPast(i + 9, u"]]>");
            } else if (at.startsWith(u"<?")) {
                i = skipPast(i + 2, u"?>");
            } else {
                // A tag: its attribute values hold references too.
                QChar quote;
                for (++i; i < n; ) {
                    const QChar t = body[i];
                    if (!quote.isNull() && t == u'&') {
                        if (!reference(i, InAttribute))
                            return false;
                        continue;
                    }
                    ++i;
                    if (quote.isNull() && t == u'>')
                        break;
                    if (t == u'"' || t == u'\'')
                        quote = quote.isNull() ? t : (quote == t ? QChar() : quote);
                }
            }
        }
        if (!run(n))
            return false;
        // Written as measured, or not at all.
        if (pass == Pass::Write && total != *size)
            return false;
        if (size)
            *size = total;
        return true;
    }

    // Asks the reader what each name referenced comes to, in a document of
    // the file's own DTD and one use of each: in a text, written again as
    // XML; in an attribute, the value as the reader made it. Each name's
    // expansion goes into the file's text at least once, so past the bound
    // here the file is past it too.
    bool Resolve()
    {
        QString probe = m_text.left(m_text.size() - m_body.size()).toString();
        probe += QStringLiteral("<probe>");
        QStringList order[2];
        for (int where : {InText, InAttribute}) {
            for (auto it = m_names[where].cbegin(); it != m_names[where].cend(); ++it) {
                order[where] << it.key();
                probe += where == InText ? QStringLiteral("<t>&%1;</t>").arg(it.key())
                                         : QStringLiteral("<a v=\"&%1;\"/>").arg(it.key());
            }
        }
        probe += QStringLiteral("</probe>");
        QXmlStreamReader reader(probe);
        reader.setNamespaceProcessing(false);
        qint64 written = 0;
        qsizetype next[2] = {0, 0};
        int depth = 0;
        QByteArray* into = nullptr;
        std::optional<QXmlStreamWriter> writer;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement && ++depth == 2) {
                const Where where = reader.name() == u"t" ? InText : InAttribute;
                if (next[where] >= order[where].size())
                    return false;
                QByteArray& value = m_names[where][order[where][next[where]++]];
                if (where == InAttribute) {
                    value = EscapedAttribute(reader.attributes().value(QStringLiteral("v")));
                    written += value.size();
                } else {
                    into = &value;
                    writer.emplace(into);
                }
            } else if (token == QXmlStreamReader::EndElement && depth-- == 2) {
                writer.reset();
                if (into)
                    written += into->size();
                into = nullptr;
            } else if (writer) {
                WriteToken(reader, *writer);
            }
            if (written > MaxFileBytes || (into && written + into->size() > MaxFileBytes))
                return false;
        }
        return !reader.hasError() && next[InText] == order[InText].size()
            && next[InAttribute] == order[InAttribute].size();
    }

    static void WriteToken(const QXmlStreamReader& reader, QXmlStreamWriter& writer)
    {
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (!attribute.isDefault())
                    writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not see (declared outside the
            // file) stays as its name, as the document's own text.
            writer.writeCharacters(u'&' + reader.name().toString() + u';');
            break;
        default:
            writer.writeCurrentToken(reader);
        }
    }

    // The value in an attribute's quotes, so that it reads back as it is:
    // it was normalised already, and blanks other than the space are kept
    // as references.
    static QByteArray EscapedAttribute(QStringView value)
    {
        QString out;
        out.reserve(value.size());
        for (const QChar c : value) {
            switch (c.unicode()) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            case u'\'': out += u"&apos;"; break;
            case u'\t': out += u"&#9;"; break;
            case u'\n': out += u"&#10;"; break;
            case u'\r': out += u"&#13;"; break;
            default: out += c;
            }
        }
        return out.toUtf8();
    }

    const QStringView m_text;
    const QStringView m_body;
    // What each name referenced comes to, in a text and in an attribute.
    QHash<QString, QByteArray> m_names[2];
};

// Strictly as XML defines it, reading to the end.
bool WellFormed(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

Checked Check(const QByteArray& text, QByteArray* expanded)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::DTD)
            continue;
        for (const QXmlStreamEntityDeclaration& entity : reader.entityDeclarations()) {
            if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty() || !entity.notationName().isEmpty())
                return Checked::Refused;
        }
        // Read no further here: past the DTD the reader would expand.
        QStringDecoder decoder(QStringDecoder::encodingForData(text, u'<').value_or(QStringConverter::Utf8));
        const QString decoded = decoder(text);
        qsizetype bodyFrom = qMin(qsizetype(reader.characterOffset()), decoded.size());
        while (bodyFrom > 0 && decoded.at(bodyFrom - 1) != u'>')
            --bodyFrom;
        if (decoder.hasError() || !Expansion(decoded, bodyFrom).Write(expanded) || !WellFormed(*expanded))
            return Checked::Refused;
        return Checked::Expanded;
    }
    return reader.hasError() ? Checked::Refused : Checked::Fine;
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
} // namespace

bool LoadText(pugi::xml_document& doc, const QByteArray& text, Blanks kept)
{
    doc.reset();
    const std::optional<QByteArray> utf8 = AsUtf8(text);
    if (!utf8)
        return false;
    const auto parse = [&doc](const QByteArray& bytes) {
        return bool(doc.load_buffer(bytes.constData(), size_t(bytes.size()), ParseFlags, pugi::encoding_auto));
    };
    // The strict check takes twice as long as building the document: on a
    // long list the two run side by side, and a start waits for the longer.
    QByteArray expanded;
    Checked checked = Checked::Refused;
    bool parsed = false;
    if (utf8->size() >= kSideBySideBytes) {
        std::thread check([&] { checked = Check(*utf8, &expanded); });
        parsed = parse(*utf8);
        check.join();
    } else {
        checked = Check(*utf8, &expanded);
        parsed = checked == Checked::Fine && parse(*utf8);
    }
    if (checked == Checked::Expanded)
        parsed = parse(expanded);
    if (checked == Checked::Refused || !parsed) {
        doc.reset();
        return false;
    }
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
