#include "app/xmlfile.h"

#include "platform/textencoding.h"
#include "platform/userfile.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstring>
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
// as text: a file that declares entities is written out once more by the
// checking reader, which expands them, and the document is built from that.
// An entity from outside the file (SYSTEM or PUBLIC) is never fetched: such
// a file is refused.
enum class Checked { Refused, Fine, Expanded };

// Past this, a count stands for "more than the bound" and grows no further.
constexpr qint64 kPastBound = MaxFileBytes + 1;

// The next reference "&name;" in `text` from `from`: where it starts and its
// name; the name is empty for a character reference. False when none is left.
bool NextReference(QStringView text, qsizetype& from, qsizetype& at, QStringView& name)
{
    at = text.indexOf(u'&', from);
    if (at < 0)
        return false;
    qsizetype end = text.indexOf(u';', at + 1);
    if (end < 0)
        end = text.size();
    name = text.mid(at + 1, end - at - 1);
    if (name.startsWith(u'#'))
        name = QStringView();
    from = end + 1;
    return true;
}

// The characters each declared entity comes to once the entities it refers
// to are expanded in turn, counted without expanding any: a chain of
// entities each ten times the last is counted in as many steps as it has
// entities. Walked with a stack of its own, as a file may chain any number.
QHash<QString, qint64> EntitySizes(const QXmlStreamEntityDeclarations& declared)
{
    QHash<QString, QStringView> values;
    for (const QXmlStreamEntityDeclaration& entity : declared) {
        if (!values.contains(entity.name().toString())) // the first declaration binds
            values.insert(entity.name().toString(), entity.value());
    }
    constexpr qint64 kCounting = -1;
    QHash<QString, qint64> sizes;
    struct Step {
        QString name;
        qsizetype from = 0;
        qint64 size = 0;
    };
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (sizes.contains(it.key()))
            continue;
        std::vector<Step> stack{{it.key(), 0, it.value().size()}};
        sizes.insert(it.key(), kCounting);
        while (!stack.empty()) {
            Step& step = stack.back();
            const QStringView value = values.value(step.name);
            qsizetype at = 0;
            QStringView name;
            const qsizetype before = step.from;
            if (!NextReference(value, step.from, at, name)) {
                sizes.insert(step.name, qMin(step.size, kPastBound));
                stack.pop_back();
                continue;
            }
            const qsizetype written = step.from - at;
            // A character reference or a predefined entity is one character;
            // an entity referring to itself is refused by the reader when
            // used, and an undeclared one too: both count as one here.
            qint64 size = 1;
            if (!name.isEmpty() && values.contains(name.toString())) {
                const qint64 known = sizes.value(name.toString(), -2);
                if (known == -2) {
                    step.from = before; // this reference again, once counted
                    sizes.insert(name.toString(), kCounting);
                    stack.push_back({name.toString(), 0, values.value(name.toString()).size()});
                    continue;
                }
                size = known == kCounting ? 1 : known;
            }
            step.size = qMin(step.size + size - written, kPastBound);
        }
    }
    return sizes;
}

// The characters of the document once its entities are expanded, counted
// from the references in its text after the DTD (in character data and in
// attribute values; not in comments, CDATA sections or instructions, which
// are never expanded), without expanding any; kPastBound when more than the
// bound.
qint64 ExpandedSize(const QByteArray& bytes, qint64 bodyFrom, const QXmlStreamEntityDeclarations& declared)
{
    const QHash<QString, qint64> sizes = EntitySizes(declared);
    QStringDecoder decoder(QStringDecoder::encodingForData(bytes).value_or(QStringConverter::Utf8));
    const QString text = decoder(bytes);
    const QStringView body = QStringView(text).mid(qMin(qsizetype(bodyFrom), text.size()));
    qint64 total = body.size();
    const auto skip = [&body](qsizetype& i, const char16_t* open, const char16_t* close) {
        if (!body.mid(i).startsWith(QStringView(open)))
            return false;
        const qsizetype end = body.indexOf(QStringView(close), i + QStringView(open).size());
        i = end < 0 ? body.size() : end + QStringView(close).size();
        return true;
    };
    for (qsizetype i = 0; i < body.size();) {
        const char16_t c = body[i].unicode();
        if (c == u'<') {
            if (!skip(i, u"<!--", u"-->") && !skip(i, u"<![CDATA[", u"]]>") && !skip(i, u"<?", u"?>"))
                ++i;
            continue;
        }
        if (c != u'&') {
            ++i;
            continue;
        }
        qsizetype at = 0;
        QStringView name;
        NextReference(body, i, at, name);
        const auto size = sizes.constFind(name.toString());
        if (!name.isEmpty() && size != sizes.cend())
            total = qMin(total + *size - (i - at), kPastBound);
        if (total >= kPastBound)
            return kPastBound;
    }
    return total;
}

Checked Check(const QByteArray& text, QByteArray* expanded)
{
    QXmlStreamReader reader(text);
    bool entities = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::DTD)
            continue;
        const QXmlStreamEntityDeclarations declared = reader.entityDeclarations();
        for (const QXmlStreamEntityDeclaration& entity : declared) {
            if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty() || !entity.notationName().isEmpty())
                return Checked::Refused;
            entities = true;
        }
        // Counted before the reader expands any of them: the reader bounds
        // only what one reference comes to, and a short file of many
        // references would otherwise grow into gigabytes before the bound
        // could be seen.
        if (entities && ExpandedSize(text, reader.characterOffset(), declared) > MaxFileBytes)
            return Checked::Refused;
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
    qint64 tabs = 0;
    qint64 depth = 0;
    for (pugi::xml_node node = doc.document_element(); node && tabs <= MaxFileBytes;) {
        if (node.type() == pugi::node_element)
            tabs += depth;
        if (node.first_child()) {
            node = node.first_child();
            ++depth;
            continue;
        }
        for (; node && node != doc && !node.next_sibling(); node = node.parent())
            --depth;
        node = node && node != doc ? node.next_sibling() : pugi::xml_node();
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
    for (const pugi::xml_node child : doc.children()) {
        if (child.type() != pugi::node_declaration)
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
