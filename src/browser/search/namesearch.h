#pragma once
// The name search itself: walks a folder or volume, lists an audio CD's
// tracks, or goes through the favourites, reporting every find to a sink as
// it comes. No window and no event loop: the search thread runs it and hands
// the finds to the GUI thread.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace pugi { class xml_document; }
class NameMatcher;
namespace VaroFormat { struct Kind; }

// One row for the results list: the found file (aliases resolved), its media
// kind and its format label.
struct SearchHit {
    QString path;
    QString kind;
    QString label;
    bool operator==(const SearchHit&) const = default;
};

// Receives what a search finds and where it is. Implementations decide how
// often the status really reaches the screen.
class SearchSink
{
public:
    virtual ~SearchSink() = default;
    virtual void AddHit(SearchHit hit) = 0;
    // A folder or volume is being searched now ("Searching <name>...").
    virtual void EnteringFolder(const QString& path) = 0;
    // Any other status text, shown as given.
    virtual void ShowStatus(const QString& text) = 0;
};

class NameSearch
{
public:
    enum class FavesResult { Done, Unreadable };

    // pattern: the escaped text of ConvertSafeText. stop: set by whoever wants
    // the search to end; it is tested after every item.
    NameSearch(const QString& pattern, SearchSink& sink, const std::atomic<bool>& stop);
    ~NameSearch();

    // Depth first and pre-order: a folder's row comes before its contents;
    // each folder is read once, its items in name order ignoring case.
    // Hidden items are neither listed nor entered, nor are symbolic links to
    // folders entered (their target is listed when its name matches).
    // stayOnFileSystem: other file systems mounted inside are not entered, as
    // a volume's search covers that volume alone (searching "/" does not
    // walk /proc or the other volumes).
    void SearchAllFiles(const QString& folder, bool stayOnFileSystem = false);
    // The media files on the top level of a volume (an audio CD's tracks).
    void SearchAudioCD(const QString& volume);
    // Favourites whose name contains text (ignoring case), at any depth.
    // Unreadable: no favourites document, or a location without text; the
    // rows found before stay.
    FavesResult SearchFaves(const pugi::xml_document& faves, const QString& text);

    bool Stopped() const { return m_stop.load(std::memory_order_relaxed); }

    // "Searching " + this + "...": the folder's own name, "/" for the root.
    static QString DisplayName(const QString& path);

    // Test seams for faults a test running as root cannot provoke: refusing to
    // read a folder (return false), and acting once a folder has been read
    // (deleting one of its files, say). Empty functions: none.
    struct FolderHooks {
        std::function<bool(const QString& path)> beforeRead;
        std::function<void(const QString& path)> afterRead;
    };
    static void SetFolderHooks(FolderHooks hooks);

private:
    struct Entry;
    void Walk(int dirFd, const QString& path);
    void VisitItem(int dirFd, const QString& folder, const Entry& entry);
    void VisitLink(const QString& linkPath);
    void AddIfListed(const QString& path, const VaroFormat::Kind& kind, bool foldersToo);
    bool ReadFolder(int dirFd, const QString& path, std::vector<Entry>& entries) const;

    std::unique_ptr<NameMatcher> m_matcher;
    SearchSink& m_sink;
    const std::atomic<bool>& m_stop;
    bool m_stayOnFileSystem = false;
    unsigned long m_device = 0;
};
