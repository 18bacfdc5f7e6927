#include "favourites/favesdoc.h"
#include "favourites/favesdocnodes.h"

#include "app/favesfilesaver.h"
#include "app/varoglobals.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>

// The changes of the favourites document: each edit with its undo, the
// removed elements kept aside and freed, and the edits made again on the save
// thread's copy.
namespace FavesDoc {
using namespace Nodes;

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
    // The save thread's copy of the document read at start may still be
    // in the making.
    if (&doc == &VaroGlobals::favesxml)
        FavesFileSaver::Instance().WaitForCopy();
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
