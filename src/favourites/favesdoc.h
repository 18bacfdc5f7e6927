#pragma once
// The favourites document and its node paths, with no window. A node path
// names one element: "favorites", then for each level "/cat[k]" or "/file[k]",
// k counting from 1 the parent's children of that name in document order.
// Paths are resolved one step at a time, never handed to a query engine, so a
// name typed by the user can never change what a path reaches.
//
// Every change goes through a Change: each edit remembers how to undo
// itself, and the change is undone when the file cannot be saved, so the
// file, the document in memory and the Favorites list never disagree.
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>
#include <pugixml.hpp>

#include "app/favesfilesaver.h"

namespace FavesDoc {

// One listed child of the root or of a category.
struct Entry {
    bool category = false;
    QString name;
    QString kind;
    QString type;
    QString reference; // the stored file reference, decoded (not Base64)
    QString notes;     // "." for none
    QString date;      // SQL date-time text
    QString path;      // node path
};

struct Listing {
    QVector<Entry> entries; // the rows listed before a failure stay
    bool ok = true;
    int failedAt = -1;      // index of the child node being read when it failed
    int childCount = 0;     // all child nodes of the listed element
};

// Called before each listed element with the child's index and the count of
// all child nodes; the listing's progress.
using Progress = std::function<void(int index, int count)>;

// The children of `parent` (whose own node path is `parentPath`) in document
// order. A location, notes or date element without its text stops the
// listing there.
Listing ListLevel(const pugi::xml_node& parent, const QString& parentPath,
                  const Progress& progress = {});

// A listing taken a part at a time: where the walk stands.
struct Walk {
    pugi::xml_node next;   // the next child to read
    bool started = false;
    int index = 0;         // of `next` among all child nodes
    int count = 0;         // all child nodes of the listed element
    int cats = 0;
    int files = 0;
    bool done = false;
};
// Lists up to `most` more elements of the walk (the whole rest for 0); the
// walk must be continued only while the document is unchanged (Generation).
Listing ListMore(const pugi::xml_node& parent, const QString& parentPath, Walk& walk, int most,
                 const Progress& progress = {});

// Raised by every change of a favourites document made here, so a listing
// taken in parts knows when its place in the document no longer holds.
quint64 Generation();

// The element a node path names; an empty node when none answers (a stale
// path, a malformed one, or a root of another name).
pugi::xml_node Resolve(const pugi::xml_document& doc, const QString& path);

// The node path of an element of the document (found by counting its
// earlier siblings of the same name at each level).
QString PathOf(const pugi::xml_node& element);
// parentPath + "/" + name + "[" + position + "]".
QString ChildPath(const QString& parentPath, const char* name, int position);
// The path of the level that holds the element: everything before the last
// step ("favorites/cat[2]" for "favorites/cat[2]/file[3]").
QString ParentPath(const QString& path);
// A row's path once the element at `removed` left its parent (deleted or
// moved away): a path through a later sibling of the same name at that parent
// takes the next lower number there, whatever level the path itself names; a
// path to the removed element or below it names nothing any more (empty);
// every other path stays.
QString AfterRemoval(const QString& path, const QString& removed);

// Children of `parent` named `name`.
int CountChildren(const pugi::xml_node& parent, const char* name);

// Notes as stored: the empty text and a single blank become ".".
QString StoredNotes(const QString& typed);
// Notes as shown: "." is no notes.
QString ShownNotes(const QString& stored);

// What the favourite dialog writes.
struct Favourite {
    QString name;
    QString kind;
    QString type;
    QString reference; // plain; stored in Base64
    QString notes;     // already after the "." rule
    QString date;
};

// The favourite as the document holds it once written: its texts without the
// characters the file cannot hold, the notes after the "." rule.
Favourite AsWritten(const Favourite& fave);

// Appends a category as the root's last child.
pugi::xml_node AppendCategory(pugi::xml_document& doc, const QString& name);
// Appends a favourite as the last child of `parent`.
pugi::xml_node AppendFavourite(pugi::xml_node parent, const Favourite& fave);
// Moves a favourite to the end of another parent.
bool MoveFavourite(pugi::xml_node node, pugi::xml_node parent);
// Rewrites the attributes and the text of the location, notes and date
// children that exist; other children stay, missing ones are not added.
// False when one of those children has no text to rewrite (nothing changed
// in that case is guaranteed only through a Change).
bool RewriteFavourite(pugi::xml_node node, const Favourite& fave);
// The favourite's stored fields (the later child wins when a name repeats;
// a missing child leaves its field empty). False when a present location,
// notes or date child has no text.
bool ReadFavourite(const pugi::xml_node& node, Favourite& fave);

// One edit of a Change, with its places named by the positions of elements
// among their parent's elements from the root element down, so that it can
// be made once more on a copy of the document that holds the same elements
// (the save thread's copy), whatever the elements are called.
struct Edit {
    enum Kind { AddCategory, AddFavourite, Rewrite, Move, Rename, Remove } kind = AddCategory;
    std::vector<int> node;
    std::vector<int> parent;
    Favourite fave;
    QString name;
};

// A change of the favourites document that is kept only when the file was
// saved: its edits go through it, and each remembers how to undo itself, so
// a failed save puts the document back without copying all of it. A removed
// element is kept aside as it is, never copied, and put back on undo; once
// the change is over it is freed, on the window's thread a part per turn of
// the event loop.
class Change {
public:
    explicit Change(pugi::xml_document& doc);
    Change(Change&&) noexcept;
    Change& operator=(Change&&) noexcept;
    ~Change();

    pugi::xml_node AppendCategory(const QString& name);
    pugi::xml_node AppendFavourite(pugi::xml_node parent, const Favourite& fave);
    bool RewriteFavourite(pugi::xml_node node, const Favourite& fave);
    bool MoveFavourite(pugi::xml_node node, pugi::xml_node parent);
    void Rename(pugi::xml_node cat, const QString& name);
    void Remove(pugi::xml_node node);

    // Runs the save; when it fails, the edits are undone (nodes taken from
    // the document since may then be stale).
    bool Commit(const std::function<bool()>& save);
    // Undoes the edits without saving.
    void Restore();

    // The edits made so far, in order.
    const std::vector<Edit>& Edits() const;
    // What the change does, named by its first edit for an alert that says
    // it was undone ("the new Category "Trips"").
    QString What() const;
    // Makes one edit again through this change; false when the document
    // has no element at one of its places.
    bool Replay(const Edit& edit);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The change's edits for the favourites file's save thread, made there on its
// own copy of the document.
std::unique_ptr<FavesFileSaver::Edits> ForSaving(const Change& change);
} // namespace FavesDoc
