/*
 * Reads, lists, addresses and edits the favourites XML with no Change around it. ListMore walks
 * one level's children through a Walk that keeps its place between calls, so a long level can be
 * listed in parts. Resolve, PathOf, ChildPath and AfterRemoval keep node paths and the elements
 * they name in step, and ParseStep checks each "name[k]" step. Every function here that edits the
 * document first calls Changed, so Generation tells a partial listing when its Walk no longer
 * holds.
 */
#include "favourites/favesdoc.h"
#include "favourites/favesdocnodes.h"

#include "app/xmlfile.h"
#include "platform/filerefs.h"

#include <QStringList>
#include <QStringView>

namespace FavesDoc {
using namespace Nodes;
namespace {

QByteArray Utf8(const QString& text) { return text.toUtf8(); }
// Notes keep their "." rule after the cleaning, so notes of control
// characters alone never leave the element without its text.
QString WrittenNotes(const QString& notes) { return StoredNotes(XmlFile::Clean(notes)); }

// The text node a location, notes or date element must hold; an empty node
// when its first child is none.
pugi::xml_node TextOf(const pugi::xml_node& element)
{
    // Only the first child counts: an element whose text follows some other child reads as having
    // no text.
    const pugi::xml_node first = element.first_child();
    if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)
        return first;
    return pugi::xml_node();
}

// One step "name[k]": false for anything else.
bool ParseStep(QStringView step, QStringView& name, int& position)
{
    // An open bracket at index 0 means a step with no name, such as "[1]", which is refused.
    const qsizetype open = step.indexOf(u'[');
    if (open <= 0 || !step.endsWith(u']'))
        return false;
    // The text between the brackets: for "cat[12]" (size 7, open 3) this is mid(4, 2), which gives
    // "12".
    const QStringView digits = step.mid(open + 1, step.size() - open - 2);
    // At most nine digits, so toInt cannot overflow an int: 999999999 is below 2^31.
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    for (QChar c : digits) {
        // isDigit also accepts decimal digits of other scripts, which toInt would not read, so
        // only ASCII '0' to '9' pass.
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    position = digits.toInt();
    name = step.left(open);
    // Positions count from 1, so "cat[0]" is refused even though it parses.
    return position >= 1;
}

// The one text child of a location, notes or date element. Text of blanks
// alone is written as CDATA: the parser would drop it as layout, and the
// element would come back without its text.
void SetText(pugi::xml_node element, const QString& text)
{
    const QByteArray bytes = Written(text);
    const bool blanks = !bytes.isEmpty() && bytes.trimmed().isEmpty();
    const pugi::xml_node old = TextOf(element);
    // The new text node goes in before the old one and the old one is removed after it, so the
    // text always stays the first child, where TextOf looks for it.
    pugi::xml_node fresh = old ? element.insert_child_before(blanks ? pugi::node_cdata : pugi::node_pcdata, old)
                               : element.prepend_child(blanks ? pugi::node_cdata : pugi::node_pcdata);
    fresh.set_value(bytes.constData());
    element.remove_child(old);
}

} // namespace

namespace Nodes {
// Counted per thread: the save thread's copy of the document changes on its
// own thread and says nothing about the document a listing walks.
thread_local quint64 g_generation = 0;
void Changed() { ++g_generation; }
} // namespace Nodes

quint64 Generation() { return Nodes::g_generation; }

Listing ListLevel(const pugi::xml_node& parent, const QString& parentPath, const Progress& progress)
{
    Walk walk;
    return ListMore(parent, parentPath, walk, 0, progress);
}

Listing ListMore(const pugi::xml_node& parent, const QString& parentPath, Walk& walk, int most,
                 const Progress& progress)
{
    Listing out;
    if (!parent) {
        out.ok = false;
        out.failedAt = 0;
        walk.done = true;
        return out;
    }
    // On the first call every child node is counted, comments and text included, so index and
    // count cover all nodes and not only the listed elements.
    if (!walk.started) {
        walk.started = true;
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
            ++walk.count;
        walk.next = parent.first_child();
    }
    out.childCount = walk.count;
    out.entries.reserve(most > 0 ? qMin(most, walk.count) : walk.count);
    // Only "cat" and "file" children become entries and count toward `most`. Other nodes are
    // passed over, but index still advances past them.
    for (; walk.next && (most <= 0 || out.entries.size() < most); walk.next = walk.next.next_sibling(), ++walk.index) {
        const pugi::xml_node child = walk.next;
        const int i = walk.index;
        if (Named(child, "cat")) {
            if (progress)
                progress(i, walk.count);
            Entry e;
            e.category = true;
            e.name = Text(child.attribute("name").value());
            // Each name is numbered on its own from 1, as Resolve counts. For the children file,
            // cat, file the paths end file[1], cat[1] and file[2].
            e.path = ChildPath(parentPath, "cat", ++walk.cats);
            out.entries.append(std::move(e));
        } else if (Named(child, "file")) {
            Favourite f;
            if (!ReadFavourite(child, f)) {
                // walk.next stays on the failing child and done is set, so the walk is not
                // continued past a favourite it could not read.
                out.ok = false;
                out.failedAt = i;
                walk.done = true;
                return out;
            }
            if (progress)
                progress(i, walk.count);
            out.entries.append({false, f.name, f.kind, f.type, f.reference, f.notes, f.date,
                                ChildPath(parentPath, "file", ++walk.files)});
        }
    }
    walk.done = !walk.next;
    return out;
}

bool ReadFavourite(const pugi::xml_node& node, Favourite& fave)
{
    fave.name = Text(node.attribute("name").value());
    fave.kind = Text(node.attribute("kind").value());
    fave.type = Text(node.attribute("type").value());
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        QString* field = Named(child, "location") ? &fave.reference
            : Named(child, "notes")               ? &fave.notes
            : Named(child, "date")                ? &fave.date
                                                  : nullptr;
        if (!field)
            continue;
        const pugi::xml_node text = TextOf(child);
        if (!text)
            return false;
        *field = Text(text.value());
        // The location text holds Base64 lines, and the decoded bytes are read back as UTF-8.
        if (field == &fave.reference)
            *field = QString::fromUtf8(Platform::FromBase64Lines(*field));
    }
    return true;
}

pugi::xml_node Resolve(const pugi::xml_document& doc, const QString& path)
{
    const pugi::xml_node root = doc.document_element();
    const QList<QStringView> steps = QStringView(path).split(u'/');
    // A path must begin with a bare "favorites" step and the root must carry that name. An empty
    // path splits to one empty step and resolves to nothing.
    if (!root || qstrcmp(root.name(), "favorites") != 0 || steps.first() != u"favorites")
        return pugi::xml_node();
    pugi::xml_node at = root;
    for (qsizetype s = 1; s < steps.size(); ++s) {
        QStringView name;
        int position = 0;
        // A trailing or doubled slash leaves an empty step, which ParseStep refuses.
        if (!ParseStep(steps[s], name, position))
            return pugi::xml_node();
        const QByteArray wanted = Utf8(name.toString());
        pugi::xml_node found;
        int seen = 0;
        for (pugi::xml_node child = at.first_child(); child; child = child.next_sibling()) {
            // For "favorites/cat[2]/file[3]", the second cat under the root is taken first, and
            // then the third file inside that cat.
            if (Named(child, wanted.constData()) && ++seen == position) {
                found = child;
                break;
            }
        }
        if (!found)
            return pugi::xml_node();
        at = found;
    }
    return at;
}

QString PathOf(const pugi::xml_node& element)
{
    QStringList steps;
    pugi::xml_node at = element;
    // The loop stops at the document element, whose parent is the document node and not an
    // element. Its bare name then heads the path.
    while (at && at.parent() && at.parent().type() == pugi::node_element) {
        int position = 1;
        // Only earlier siblings with the same name are counted, so a file after two cats and one
        // file gets file[2].
        for (pugi::xml_node before = at.previous_sibling(at.name()); before;
             before = before.previous_sibling(at.name()))
            ++position;
        steps.prepend(Text(at.name()) + u'[' + QString::number(position) + u']');
        at = at.parent();
    }
    steps.prepend(Text(at.name()));
    return steps.join(u'/');
}

QString ChildPath(const QString& parentPath, const char* name, int position)
{
    return parentPath + u'/' + QLatin1String(name) + u'[' + QString::number(position) + u']';
}

QString ParentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // A path with no slash has no parent level, and the empty string is returned.
    return slash < 0 ? QString() : path.left(slash);
}

QString AfterRemoval(const QString& path, const QString& removed)
{
    // Called for every row of a long list after each removal: a path that
    // stays is compared in place, without a copy.
    const QStringView at(path);
    // `at` goes through `prefix` as whole steps.
    const auto through = [&at](QStringView prefix) {
        return at.startsWith(prefix) && at.size() > prefix.size() && at[prefix.size()] == u'/';
    };
    // The removed element itself, and anything below it, no longer names an element.
    if (at == removed || through(removed))
        return QString();
    const qsizetype slash = removed.lastIndexOf(u'/');
    const QStringView parent = QStringView(removed).left(qMax(slash, qsizetype(0)));
    QStringView removedName;
    int removedAt = 0;
    // The path must pass through the removed element's parent, and a removed step with no parent
    // leaves every path as it is.
    if (slash <= 0 || !through(parent) || !ParseStep(QStringView(removed).mid(slash + 1), removedName, removedAt))
        return path;
    // The step of `path` that stands at the removed element's parent.
    const qsizetype from = slash + 1;
    qsizetype to = at.indexOf(u'/', from);
    if (to < 0)
        to = at.size();
    QStringView name;
    int position = 0;
    // Only a later sibling with the same name moves down. Once "favorites/cat[2]" is removed,
    // "favorites/cat[3]/file[1]" becomes "favorites/cat[2]/file[1]", while "favorites/file[3]" and
    // "favorites/cat[1]" stay as they are.
    if (!ParseStep(at.mid(from, to - from), name, position) || name != removedName || position <= removedAt)
        return path;
    QString lowered;
    lowered.reserve(path.size());
    lowered.append(at.left(from)).append(name).append(u'[').append(QString::number(position - 1)).append(u']');
    return lowered.append(at.mid(to));
}

int CountChildren(const pugi::xml_node& parent, const char* name)
{
    int n = 0;
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        n += Named(child, name) ? 1 : 0;
    return n;
}

QString StoredNotes(const QString& typed)
{
    return typed.isEmpty() || typed == QLatin1String(" ") ? QStringLiteral(".") : typed;
}

QString ShownNotes(const QString& stored)
{
    return stored == QLatin1String(".") ? QString() : stored;
}

Favourite AsWritten(const Favourite& fave)
{
    // The reference is not cleaned, since it is written as Base64 text.
    return {XmlFile::Clean(fave.name), XmlFile::Clean(fave.kind), XmlFile::Clean(fave.type), fave.reference,
            WrittenNotes(fave.notes), XmlFile::Clean(fave.date)};
}

pugi::xml_node AppendCategory(pugi::xml_document& doc, const QString& name)
{
    Changed();
    pugi::xml_node cat = doc.document_element().append_child("cat");
    cat.append_attribute("name").set_value(Written(name).constData());
    return cat;
}

pugi::xml_node AppendFavourite(pugi::xml_node parent, const Favourite& fave)
{
    Changed();
    pugi::xml_node file = parent.append_child("file");
    file.append_attribute("name").set_value(Written(fave.name).constData());
    file.append_attribute("kind").set_value(Written(fave.kind).constData());
    file.append_attribute("type").set_value(Written(fave.type).constData());
    // The children are written in the order location, notes, date. The reference is stored as
    // Base64 lines of its UTF-8 bytes.
    SetText(file.append_child("location"), Platform::Base64Lines(fave.reference.toUtf8()));
    SetText(file.append_child("notes"), WrittenNotes(fave.notes));
    SetText(file.append_child("date"), fave.date);
    return file;
}

bool RewriteFavourite(pugi::xml_node node, const Favourite& fave)
{
    Changed();
    const auto set = [&node](const char* attribute, const QString& value) {
        pugi::xml_attribute a = node.attribute(attribute);
        // An attribute the element lacks is added, so a favourite missing one comes back with all
        // three.
        if (!a)
            a = node.append_attribute(attribute);
        a.set_value(Written(value).constData());
    };
    set("name", fave.name);
    set("kind", fave.kind);
    set("type", fave.type);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const bool location = Named(child, "location");
        const QString* value = Named(child, "notes") ? &fave.notes : Named(child, "date") ? &fave.date : nullptr;
        if (!location && !value)
            continue;
        // Returning here leaves the attributes, and any children already passed, rewritten.
        if (!TextOf(child))
            return false;
        SetText(child, location ? Platform::Base64Lines(fave.reference.toUtf8())
                                : value == &fave.notes ? WrittenNotes(*value) : *value);
    }
    return true;
}

bool MoveFavourite(pugi::xml_node node, pugi::xml_node parent)
{
    // The generation is raised before the move is tried, so even a refused move marks walks taken
    // in parts as no longer current.
    Changed();
    return bool(parent.append_move(node));
}

} // namespace FavesDoc
