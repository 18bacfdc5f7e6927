// libFuzzer target for the program's XML files: each input is a file's
// bytes, loaded as text and from a file (with its entity bound), listed as
// the favourites are (whole and in parts, every category below the root),
// each listed row found again by its path, then saved and loaded back, with
// one favourite added. A crash, sanitizer report, over-sized allocation, a
// slow load or a broken promise below is a finding; among the promises, the
// reading's cost, measured here: the texts a loaded document holds come to
// no more than the input's expansion limit, the document to no more than
// its memory limit, and no input of 8 KB costs more than 50 MB (the parser,
// a text it gathered and the document at their most).
#include "fuzzcheck.h"
#include "app/xmlfile.h"
#include "app/xmlreader.h"
#include "favourites/favesdoc.h"

#include <QDir>
#include <QFile>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// One file per process (libFuzzer's fork mode runs many), removed at exit.
struct ScratchFile {
    QString path;
    ScratchFile()
    {
        const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                        : QDir::tempPath();
        path = QStringLiteral("%1/xmlfuzz-%2.xml").arg(dir).arg(::getpid());
    }
    ~ScratchFile() { QFile::remove(path); }
};

// The documents' memory, counted here around the program's own allocator
// (which charges a reading), so the promise stands on what was allocated,
// not on what the reader says of itself.
pugi::allocation_function g_allocate = nullptr;
pugi::deallocation_function g_deallocate = nullptr;
qint64 g_documentBytes = 0;
qint64 g_documentPeak = 0;
void* CountedAllocate(size_t size)
{
    void* block = g_allocate(size);
    if (block) {
        g_documentBytes += qint64(malloc_usable_size(block));
        g_documentPeak = std::max(g_documentPeak, g_documentBytes);
    }
    return block;
}
void CountedDeallocate(void* block)
{
    if (block)
        g_documentBytes -= qint64(malloc_usable_size(block));
    g_deallocate(block);
}

// The bytes of every name and value the document holds, walked without
// recursion (a document may nest deeper than a stack reaches).
qint64 TextBytes(const pugi::xml_document& doc)
{
    qint64 bytes = 0;
    for (pugi::xml_node node = doc.first_child(); node;) {
        bytes += qint64(std::strlen(node.name()) + std::strlen(node.value()));
        for (const pugi::xml_attribute a : node.attributes())
            bytes += qint64(std::strlen(a.name()) + std::strlen(a.value()));
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        node = node ? node.next_sibling() : pugi::xml_node();
    }
    return bytes;
}

// One reading of the input as its own bytes say, with what it held at its
// most: the parser, a text it gathered, and the document.
void ReadingCostsLittle(const QByteArray& input)
{
    constexpr qint64 kSmallInput = 8 * 1024;
    constexpr qint64 kMostForSmall = 50 * 1024 * 1024;
    XmlReader::Cost cost;
    qint64 documentPeak = 0;
    {
        pugi::xml_document doc;
        g_documentPeak = g_documentBytes;
        const qint64 before = g_documentBytes;
        const bool loaded = XmlReader::Read(doc, input, nullptr, XmlFile::MaxFileBytes, &cost);
        documentPeak = g_documentPeak - before;
        // What the document holds came out of the bytes read and expanded.
        FUZZ_CHECK(!loaded || TextBytes(doc) <= XmlReader::Limit(input.size(), XmlFile::MaxFileBytes));
    }
    // The document alone within the reading's memory limit (give or take
    // what the allocator rounds a block up to).
    FUZZ_CHECK(documentPeak <= XmlReader::MemoryLimit(input.size(), XmlFile::MaxFileBytes) + (1 << 20));
    if (input.size() <= kSmallInput)
        FUZZ_CHECK(cost.parserBytes + cost.textBytes + documentPeak <= kMostForSmall);
}

bool SameEntries(const FavesDoc::Listing& a, const FavesDoc::Listing& b)
{
    if (a.entries.size() != b.entries.size())
        return false;
    for (qsizetype i = 0; i < a.entries.size(); ++i) {
        const FavesDoc::Entry& x = a.entries[i];
        const FavesDoc::Entry& y = b.entries[i];
        if (x.category != y.category || x.name != y.name || x.path != y.path || x.reference != y.reference
            || x.notes != y.notes || x.date != y.date)
            return false;
    }
    return true;
}

// Lists the level at `path` whole and two rows at a time, and every
// category below it, at most `budget` levels in all.
void Walk(const pugi::xml_document& doc, const pugi::xml_node& level, const QString& path, int& budget)
{
    if (--budget < 0)
        return;
    const FavesDoc::Listing whole = FavesDoc::ListLevel(level, path);
    FUZZ_CHECK(whole.entries.size() <= whole.childCount);
    FavesDoc::Walk walk;
    FavesDoc::Listing parts;
    for (int steps = 0; !walk.done && steps <= whole.childCount + 1; ++steps) {
        const FavesDoc::Listing more = FavesDoc::ListMore(level, path, walk, 2);
        parts.entries += more.entries;
        if (!more.ok) {
            parts.ok = false;
            break;
        }
    }
    FUZZ_CHECK(parts.ok == whole.ok && SameEntries(parts, whole));
    const bool rooted = std::strcmp(doc.document_element().name(), "favorites") == 0;
    for (const FavesDoc::Entry& e : whole.entries) {
        const pugi::xml_node node = FavesDoc::Resolve(doc, e.path);
        FUZZ_CHECK(!rooted || (node && FavesDoc::PathOf(node) == e.path));
        if (!node)
            continue;
        if (e.category) {
            Walk(doc, node, e.path, budget);
        } else {
            FavesDoc::Favourite fave;
            FavesDoc::ReadFavourite(node, fave);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFile scratch;
    static const bool counted = [] {
        g_allocate = pugi::get_memory_allocation_function();
        g_deallocate = pugi::get_memory_deallocation_function();
        pugi::set_memory_management_functions(CountedAllocate, CountedDeallocate);
        return true;
    }();
    (void)counted;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    ReadingCostsLittle(input);
    const XmlFile::Blanks kept = size % 2 ? XmlFile::Blanks::InAnyElement : XmlFile::Blanks::InNotes;

    pugi::xml_document doc;
    const bool loaded = XmlFile::LoadText(doc, input, kept);
    {
        QFile file(scratch.path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size()) {
            file.close();
            pugi::xml_document fromFile;
            FUZZ_CHECK(XmlFile::Load(fromFile, scratch.path) == XmlFile::LoadText(fromFile, input));
        }
    }
    if (!loaded) {
        FUZZ_CHECK(!doc.document_element());
        return 0;
    }
    const pugi::xml_node root = doc.document_element();
    FUZZ_CHECK(bool(root));
    int budget = 64;
    Walk(doc, root, QStringLiteral("favorites"), budget);

    // Saved, it loads back as it was saved.
    const QByteArray text = XmlFile::Text(doc);
    const std::optional<QByteArray> saved = XmlFile::FileText(doc);
    FUZZ_CHECK(!saved || saved->size() <= XmlFile::MaxFileBytes);
    if (saved) {
        pugi::xml_document again;
        FUZZ_CHECK(XmlFile::LoadText(again, *saved, kept));
        FUZZ_CHECK(XmlFile::Text(again) == text);
    }

    // A favourite named and noted with the input's last bytes, added and
    // saved, reads back as the document holds it. Notes come from a text
    // editor, which makes a carriage return a new line.
    const QString typed = QString::fromUtf8(input.right(24));
    const QString notes = typed.left(12).replace(u'\r', u'\n');
    const FavesDoc::Favourite fave{typed, typed.left(5), typed.mid(5, 4), QStringLiteral("/home/a/") + typed,
                                   FavesDoc::StoredNotes(notes), QStringLiteral("2024-01-02 10:00:00")};
    FavesDoc::Change change(doc);
    const pugi::xml_node added = change.AppendFavourite(doc.document_element(), fave);
    FUZZ_CHECK(bool(added));
    const std::optional<QByteArray> after = XmlFile::FileText(doc);
    if (after) {
        pugi::xml_document again;
        FUZZ_CHECK(XmlFile::LoadText(again, *after, kept));
        FavesDoc::Favourite read;
        const pugi::xml_node last = again.document_element().last_child();
        FUZZ_CHECK(FavesDoc::ReadFavourite(last, read));
        const FavesDoc::Favourite written = FavesDoc::AsWritten(fave);
        FUZZ_CHECK(read.name == written.name && read.reference == written.reference && read.notes == written.notes
              && read.date == written.date && read.kind == written.kind && read.type == written.type);
    }
    change.Restore();
    FUZZ_CHECK(XmlFile::Text(doc) == text);
    return 0;
}
