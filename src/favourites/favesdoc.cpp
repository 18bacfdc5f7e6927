#include "favourites/favesdoc.h"

#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "platform/filerefs.h"

#include <QCoreApplication>
#include <QStringList>
#include <QStringView>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>

namespace FavesDoc {
namespace {

QString Text(const char* utf8) { return XmlFile::Value(utf8); }
QByteArray Utf8(const QString& text) { return text.toUtf8(); }
// What is written into the document: only characters the file can hold.
QByteArray Written(const QString& text) { return XmlFile::Clean(text).toUtf8(); }
// Notes keep their "." rule after the cleaning, so notes of control
// characters alone never leave the element without its text.
QString WrittenNotes(const QString& notes) { return StoredNotes(XmlFile::Clean(notes)); }

bool Named(const pugi::xml_node& node, const char* name)
{
    return node.type() == pugi::node_element && qstrcmp(node.name(), name) == 0;
}

// The text node a location, notes or date element must hold; an empty node
// when its first child is none.
pugi::xml_node TextOf(const pugi::xml_node& element)
{
    const pugi::xml_node first = element.first_child();
    if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)
        return first;
    return pugi::xml_node();
}

// One step "name[k]": false for anything else.
bool ParseStep(QStringView step, QStringView& name, int& position)
{
    const qsizetype open = step.indexOf(u'[');
    if (open <= 0 || !step.endsWith(u']'))
        return false;
    const QStringView digits = step.mid(open + 1, step.size() - open - 2);
    if (digits.isEmpty() || digits.size() > 9)
        return false;
    for (QChar c : digits) {
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    position = digits.toInt();
    name = step.left(open);
    return position >= 1;
}

// A node's place among its parent's elements, and the element at a place.
int ElementIndex(const pugi::xml_node& node)
{
    int index = 0;
    for (pugi::xml_node before = node.previous_sibling(); before; before = before.previous_sibling())
        index += before.type() == pugi::node_element ? 1 : 0;
    return index;
}

pugi::xml_node NthElement(const pugi::xml_node& parent, int index)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && index-- == 0)
            return child;
    }
    return pugi::xml_node();
}

// The one text child of a location, notes or date element. Text of blanks
// alone is written as CDATA: the parser would drop it as layout, and the
// element would come back without its text.
void SetText(pugi::xml_node element, const QString& text)
{
    const QByteArray bytes = Written(text);
    const bool blanks = !bytes.isEmpty() && bytes.trimmed().isEmpty();
    const pugi::xml_node old = TextOf(element);
    pugi::xml_node fresh = old ? element.insert_child_before(blanks ? pugi::node_cdata : pugi::node_pcdata, old)
                               : element.prepend_child(blanks ? pugi::node_cdata : pugi::node_pcdata);
    fresh.set_value(bytes.constData());
    element.remove_child(old);
}

} // namespace

namespace {
// Counted per thread: the save thread's copy of the document changes on its
// own thread and says nothing about the document a listing walks.
thread_local quint64 g_generation = 0;
void Changed() { ++g_generation; }
} // namespace

quint64 Generation() { return g_generation; }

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
    if (!walk.started) {
        walk.started = true;
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
            ++walk.count;
        walk.next = parent.first_child();
    }
    out.childCount = walk.count;
    out.entries.reserve(most > 0 ? qMin(most, walk.count) : walk.count);
    for (; walk.next && (most <= 0 || out.entries.size() < most); walk.next = walk.next.next_sibling(), ++walk.index) {
        const pugi::xml_node child = walk.next;
        const int i = walk.index;
        if (Named(child, "cat")) {
            if (progress)
                progress(i, walk.count);
            Entry e;
            e.category = true;
            e.name = Text(child.attribute("name").value());
            e.path = ChildPath(parentPath, "cat", ++walk.cats);
            out.entries.append(std::move(e));
        } else if (Named(child, "file")) {
            Favourite f;
            if (!ReadFavourite(child, f)) {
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
        if (field == &fave.reference)
            *field = QString::fromUtf8(Platform::FromBase64Lines(*field));
    }
    return true;
}

pugi::xml_node Resolve(const pugi::xml_document& doc, const QString& path)
{
    const pugi::xml_node root = doc.document_element();
    const QList<QStringView> steps = QStringView(path).split(u'/');
    if (!root || qstrcmp(root.name(), "favorites") != 0 || steps.first() != u"favorites")
        return pugi::xml_node();
    pugi::xml_node at = root;
    for (qsizetype s = 1; s < steps.size(); ++s) {
        QStringView name;
        int position = 0;
        if (!ParseStep(steps[s], name, position))
            return pugi::xml_node();
        const QByteArray wanted = Utf8(name.toString());
        pugi::xml_node found;
        int seen = 0;
        for (pugi::xml_node child = at.first_child(); child; child = child.next_sibling()) {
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
    while (at && at.parent() && at.parent().type() == pugi::node_element) {
        int position = 1;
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
    if (at == removed || through(removed))
        return QString();
    const qsizetype slash = removed.lastIndexOf(u'/');
    const QStringView parent = QStringView(removed).left(qMax(slash, qsizetype(0)));
    QStringView removedName;
    int removedAt = 0;
    if (slash <= 0 || !through(parent) || !ParseStep(QStringView(removed).mid(slash + 1), removedName, removedAt))
        return path;
    // The step of `path` that stands at the removed element's parent.
    const qsizetype from = slash + 1;
    qsizetype to = at.indexOf(u'/', from);
    if (to < 0)
        to = at.size();
    QStringView name;
    int position = 0;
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
        if (!TextOf(child))
            return false;
        SetText(child, location ? Platform::Base64Lines(fave.reference.toUtf8())
                                : value == &fave.notes ? WrittenNotes(*value) : *value);
    }
    return true;
}

bool MoveFavourite(pugi::xml_node node, pugi::xml_node parent)
{
    Changed();
    return bool(parent.append_move(node));
}

namespace {
// The element positions from the root element down to `node`.
std::vector<int> Address(pugi::xml_node node)
{
    std::vector<int> steps;
    for (; node && node.parent() && node.parent().type() == pugi::node_element; node = node.parent())
        steps.insert(steps.begin(), ElementIndex(node));
    return steps;
}

pugi::xml_node Locate(const pugi::xml_document& doc, const std::vector<int>& address)
{
    pugi::xml_node at = doc.document_element();
    for (const int index : address)
        at = NthElement(at, index);
    return at;
}
} // namespace

namespace {
// A removed element is not copied for its undo, nor taken apart at once:
// both would take as long as the element is large, on the window's thread.
// It is moved, as it is, into a holder element of the change's own that
// stands after the document element, where no reader of the favourites looks
// and which the document's text leaves out; undoing moves it back. Once the
// change is kept, its holder is renamed for freeing, and the elements in it
// are freed a slice at a time on the window's thread (in one go elsewhere).
// Holders are found by their names, never by handles kept since, so a
// document loaded again meanwhile is never touched through a stale one.
constexpr char kFreed[] = "removed elements";

pugi::xml_node Holder(const pugi::xml_document& doc, const char* name)
{
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node at = root ? root.next_sibling() : pugi::xml_node(); at; at = at.next_sibling()) {
        if (Named(at, name))
            return at;
    }
    return pugi::xml_node();
}

// Frees about `budget` nodes of the removed elements; false once none is
// left. An element's children join the holder before it goes, so each node
// is freed on its own and no walk goes down a deep nesting.
bool FreeSome(pugi::xml_document& doc, qint64 budget)
{
    for (pugi::xml_node holder = Holder(doc, kFreed); holder; holder = Holder(doc, kFreed)) {
        for (pugi::xml_node top = holder.first_child(); top; top = holder.first_child()) {
            if (budget-- <= 0)
                return true;
            for (pugi::xml_node child = top.first_child(); child; child = top.first_child()) {
                holder.append_move(child);
                --budget;
            }
            holder.remove_child(top);
        }
        doc.remove_child(holder);
    }
    return false;
}

// Nodes freed in one turn of the window's event loop.
constexpr qint64 kFreedPerTurn = 50000;

void FreeRemoved(pugi::xml_document& doc)
{
    const bool window = &doc == &VaroGlobals::favesxml && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!window) {
        FreeSome(doc, std::numeric_limits<qint64>::max());
        return;
    }
    static bool scheduled = false;
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        scheduled = false;
        if (FreeSome(VaroGlobals::favesxml, kFreedPerTurn))
            FreeRemoved(VaroGlobals::favesxml);
    });
}

std::atomic<quint64> g_holders{0};
} // namespace

struct Change::State {
    explicit State(pugi::xml_document& d) : doc(d) {}
    ~State()
    {
        if (parking.isEmpty())
            return;
        pugi::xml_node holder = Holder(doc, parking.constData());
        if (!holder)
            return;
        if (!holder.first_child()) {
            doc.remove_child(holder);
            return;
        }
        holder.set_name(kFreed);
        FreeRemoved(doc);
    }
    pugi::xml_document& doc;
    pugi::xml_document kept;  // copies of rewritten elements
    std::vector<std::function<void()>> undo;
    std::vector<Edit> edits;
    QString what; // its first edit, in the words of an alert
    QByteArray parking; // the name of the holder of the elements it removed

    // The holder of this change's removed elements, made on first use.
    pugi::xml_node Parking()
    {
        if (parking.isEmpty())
            parking = "removed by change " + QByteArray::number(++g_holders);
        pugi::xml_node holder = Holder(doc, parking.constData());
        if (!holder) {
            holder = doc.append_child(pugi::node_element);
            holder.set_name(parking.constData());
        }
        return holder;
    }

    void Say(const QString& words)
    {
        if (what.isEmpty())
            what = words;
    }

    // Places are found again by element positions, which hold whatever the
    // document's root is called (node paths name only "favorites").
    pugi::xml_node At(const std::vector<int>& address) const { return Locate(doc, address); }
    // Keeps a copy of the element, to put in its place on undo.
    void KeepCopy(pugi::xml_node node)
    {
        undo.push_back([this, place = Address(node), copy = kept.append_copy(node)] {
            pugi::xml_node now = At(place);
            pugi::xml_node parent = now.parent();
            parent.insert_copy_before(copy, now);
            XmlFile::Remove(now);
        });
    }
};

Change::Change(pugi::xml_document& doc)
    : m_state(std::make_unique<State>(doc))
{
}

Change::Change(Change&&) noexcept = default;
Change& Change::operator=(Change&&) noexcept = default;
Change::~Change() = default;

const std::vector<Edit>& Change::Edits() const { return m_state->edits; }

QString Change::What() const { return m_state->what; }

namespace {
QString Quoted(const QString& name) { return u'"' + name + u'"'; }
QString NameOf(const pugi::xml_node& node) { return Quoted(Text(node.attribute("name").value())); }
} // namespace

// Undo steps name their places by element positions, never by handles:
// a later step may have put a copy where a node was, and the steps are
// undone last first, so each finds the document as it left it.
pugi::xml_node Change::AppendCategory(const QString& name)
{
    m_state->edits.push_back({Edit::AddCategory, {}, {}, {}, name});
    m_state->Say(QStringLiteral("the new Category ") + Quoted(name));
    pugi::xml_node cat = FavesDoc::AppendCategory(m_state->doc, name);
    m_state->undo.push_back([s = m_state.get(), place = Address(cat)] {
        pugi::xml_node made = s->At(place);
        XmlFile::Remove(made);
    });
    return cat;
}

pugi::xml_node Change::AppendFavourite(pugi::xml_node parent, const Favourite& fave)
{
    m_state->edits.push_back({Edit::AddFavourite, {}, Address(parent), fave, {}});
    m_state->Say(QStringLiteral("the new Favorite ") + Quoted(fave.name));
    pugi::xml_node file = FavesDoc::AppendFavourite(parent, fave);
    m_state->undo.push_back([s = m_state.get(), place = Address(file)] {
        pugi::xml_node made = s->At(place);
        XmlFile::Remove(made);
    });
    return file;
}

bool Change::RewriteFavourite(pugi::xml_node node, const Favourite& fave)
{
    m_state->edits.push_back({Edit::Rewrite, Address(node), {}, fave, {}});
    m_state->Say(QStringLiteral("the changes to the Favorite ") + NameOf(node));
    m_state->KeepCopy(node);
    return FavesDoc::RewriteFavourite(node, fave);
}

bool Change::MoveFavourite(pugi::xml_node node, pugi::xml_node parent)
{
    const std::vector<int> from = Address(node.parent());
    const int index = ElementIndex(node);
    m_state->edits.push_back({Edit::Move, Address(node), Address(parent), {}, {}});
    m_state->Say(QStringLiteral("the move of the Favorite ") + NameOf(node));
    if (!FavesDoc::MoveFavourite(node, parent))
        return false;
    m_state->undo.push_back([s = m_state.get(), from, index, place = Address(node)] {
        pugi::xml_node back = s->At(from);
        const pugi::xml_node moved = s->At(place);
        if (const pugi::xml_node before = NthElement(back, index))
            back.insert_move_before(moved, before);
        else
            back.append_move(moved);
    });
    return true;
}

void Change::Rename(pugi::xml_node cat, const QString& name)
{
    Changed();
    m_state->edits.push_back({Edit::Rename, Address(cat), {}, {}, name});
    m_state->Say(QStringLiteral("the new name ") + Quoted(name) + QStringLiteral(" of the Category ") + NameOf(cat));
    pugi::xml_attribute attribute = cat.attribute("name");
    // Only the name is kept for the undo: the category may hold any number
    // of favourites.
    m_state->undo.push_back([s = m_state.get(), place = Address(cat), had = bool(attribute),
                             old = QByteArray(attribute.value())] {
        pugi::xml_node now = s->At(place);
        pugi::xml_attribute a = now.attribute("name");
        if (!had) {
            now.remove_attribute(a);
            return;
        }
        if (!a)
            a = now.append_attribute("name");
        a.set_value(old.constData());
    });
    if (!attribute)
        attribute = cat.append_attribute("name");
    attribute.set_value(Written(name).constData());
}

void Change::Remove(pugi::xml_node node)
{
    Changed();
    m_state->edits.push_back({Edit::Remove, Address(node), {}, {}, {}});
    m_state->Say((Named(node, "cat") ? QStringLiteral("the deletion of the Category ")
                                      : QStringLiteral("the deletion of the Favorite "))
                 + NameOf(node));
    const std::vector<int> from = Address(node.parent());
    const int index = ElementIndex(node);
    m_state->Parking().append_move(node);
    // Undone last first: the last element in the holder is this one.
    m_state->undo.push_back([s = m_state.get(), from, index] {
        const pugi::xml_node parked = Holder(s->doc, s->parking.constData()).last_child();
        pugi::xml_node back = s->At(from);
        if (!parked || !back)
            return;
        if (const pugi::xml_node before = NthElement(back, index))
            back.insert_move_before(parked, before);
        else
            back.append_move(parked);
    });
}

bool Change::Replay(const Edit& edit)
{
    const pugi::xml_node node = Locate(m_state->doc, edit.node);
    const pugi::xml_node parent = Locate(m_state->doc, edit.parent);
    if (!m_state->doc.document_element() || !node || !parent)
        return false;
    switch (edit.kind) {
    case Edit::AddCategory:
        return bool(AppendCategory(edit.name));
    case Edit::AddFavourite:
        return bool(AppendFavourite(parent, edit.fave));
    case Edit::Rewrite:
        return RewriteFavourite(node, edit.fave);
    case Edit::Move:
        return MoveFavourite(node, parent);
    case Edit::Rename:
        Rename(node, edit.name);
        return true;
    case Edit::Remove:
        if (node == m_state->doc.document_element())
            return false;
        Remove(node);
        return true;
    }
    return false;
}

bool Change::Commit(const std::function<bool()>& save)
{
    if (save()) {
        m_state->undo.clear();
        m_state->edits.clear();
        return true;
    }
    Restore();
    return false;
}

void Change::Restore()
{
    Changed();
    while (!m_state->undo.empty()) {
        m_state->undo.back()();
        m_state->undo.pop_back();
    }
    m_state->edits.clear();
}

namespace {
class Replayed : public FavesFileSaver::Edits {
public:
    explicit Replayed(std::vector<Edit> edits) : m_edits(std::move(edits)) {}
    bool Apply(pugi::xml_document& doc) override
    {
        m_change = std::make_unique<Change>(doc);
        for (const Edit& edit : m_edits) {
            if (!m_change->Replay(edit)) {
                m_change->Restore();
                return false;
            }
        }
        return true;
    }
    void Undo(pugi::xml_document&) override
    {
        if (m_change)
            m_change->Restore();
    }

private:
    std::vector<Edit> m_edits;
    std::unique_ptr<Change> m_change;
};
} // namespace

std::unique_ptr<FavesFileSaver::Edits> ForSaving(const Change& change)
{
    return std::make_unique<Replayed>(change.Edits());
}

} // namespace FavesDoc
