/*
 * Walks folders through open descriptors: SearchAllFiles opens the start folder, Walk reads each
 * folder once through ReadFolder into a sorted list of visible names, and VisitItem reports an
 * entry, resolves it as a link, or recurses with openat relative to its parent's descriptor. Every
 * hit goes to the sink as it is found, and the stop flag is tested after each item, so a stopped
 * walk ends between items. SearchAudioCD and SearchFaves use QDir and pugixml instead and cover
 * one level or the favourites document. The folder hooks are shared by every search and run around
 * each folder read of the walk.
 */
#include "browser/search/namesearch.h"

#include "app/varoformat.h"
#include "browser/search/namematcher.h"
#include "platform/filerefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

NameSearch::FolderHooks& Hooks()
{
    // One set of hooks for the whole process; SetFolderHooks replaces it for every later search.
    static NameSearch::FolderHooks hooks;
    return hooks;
}

// Names that are not valid UTF-8 cannot be held in a QString without loss;
// they are passed over rather than listed under a name that does not exist.
bool DecodeName(const char* raw, QString* name)
{
    const qsizetype len = qsizetype(strlen(raw));
    bool ascii = true;
    for (qsizetype i = 0; i < len && ascii; ++i)
        ascii = static_cast<unsigned char>(raw[i]) < 0x80;
    // Pure ASCII bytes read as Latin-1 give the same text as UTF-8, and skip the decoder.
    if (ascii) {
        *name = QString::fromLatin1(raw, len);
        return true;
    }
    // One whole name decoded at once; any invalid byte sequence sets hasError, and the caller
    // drops the name.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *name = decoder.decode(QByteArrayView(raw, len));
    return !decoder.hasError();
}

bool NameLess(const QString& a, const QString& b)
{
    // Case-insensitive order first, with a case-sensitive tiebreak so equal-ignoring-case names
    // keep a fixed order: "A", "a", "B".
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

QString Join(const QString& folder, const QString& name)
{
    // No doubled slash when the folder is the root: "/" and "bin" give "/bin".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool IsMediaKind(const QString& kind)
{
    return kind == u"image" || kind == u"audio" || kind == u"video";
}

} // namespace

// A decoded name and the d_type readdir gave for it, which may be DT_UNKNOWN.
struct NameSearch::Entry {
    QString name;
    unsigned char type;
};

NameSearch::NameSearch(const QString& pattern, SearchSink& sink, const std::atomic<bool>& stop)
    : m_matcher(std::make_unique<NameMatcher>(pattern)), m_sink(sink), m_stop(stop)
{
}

NameSearch::~NameSearch() = default;

void NameSearch::SetFolderHooks(FolderHooks hooks)
{
    Hooks() = std::move(hooks);
}

QString NameSearch::DisplayName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The root and paths ending in a slash have an empty file name, so the path itself is shown:
    // "/" gives "/".
    return name.isEmpty() ? path : name;
}

void NameSearch::SearchAllFiles(const QString& folder, bool stayOnFileSystem)
{
    if (folder.isEmpty() || !m_matcher->IsValid())
        return;
    // O_DIRECTORY makes a file fail to open, so a start path that is no folder yields no hit and
    // no status.
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    // When fstat fails the walk does not keep to one device, having none to compare with.
    m_stayOnFileSystem = stayOnFileSystem && ::fstat(fd, &st) == 0;
    if (m_stayOnFileSystem)
        m_device = st.st_dev;
    Walk(fd, QDir::cleanPath(folder));
}

bool NameSearch::ReadFolder(int dirFd, const QString& path, std::vector<Entry>& entries) const
{
    // A refusing hook makes the folder unreadable: Walk has announced it but lists none of its
    // items.
    if (Hooks().beforeRead && !Hooks().beforeRead(path))
        return false;
    // fdopendir owns the descriptor it is given, so a duplicate is passed: closedir closes the
    // copy, and dirFd stays open for the fstatat and openat calls of VisitItem.
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (!dir)
        return false;
    QString name;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.')  // hidden items, "." and ".."
            continue;
        if (DecodeName(d->d_name, &name))
            entries.push_back({name, d->d_type});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
    // afterRead runs once the names are held, so a file it deletes is still visited and found
    // missing there.
    if (Hooks().afterRead)
        Hooks().afterRead(path);
    return true;
}

// Takes over dirFd and closes it.
void NameSearch::Walk(int dirFd, const QString& path)
{
    // Announced before the read, so an unreadable folder still shows in the status.
    m_sink.EnteringFolder(path);
    std::vector<Entry> entries;
    if (ReadFolder(dirFd, path, entries)) {
        for (const Entry& entry : entries) {
            VisitItem(dirFd, path, entry);
            // Also tested after a subfolder's walk returns, so a stop deep down unwinds the loop
            // of every level.
            if (Stopped())
                break;
        }
    }
    ::close(dirFd);
}

void NameSearch::VisitItem(int dirFd, const QString& folder, const Entry& entry)
{
    // Most items are files whose name does not match: they cost nothing more.
    if (entry.type == DT_REG && !m_matcher->Matches(entry.name))
        return;
    // The name goes back to bytes for the fstatat and openat calls relative to dirFd.
    const QByteArray raw = entry.name.toUtf8();
    unsigned char type = entry.type;
    struct stat st;
    if (type == DT_UNKNOWN) {  // file systems that do not report types
        // AT_SYMLINK_NOFOLLOW classes a link as a link, not as its target; an entry gone since the
        // read is skipped.
        if (::fstatat(dirFd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // Anything other than a folder, link or regular file stays DT_UNKNOWN and is passed over
        // below.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK
             : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    const QString path = Join(folder, entry.name);
    if (type == DT_LNK) {
        VisitLink(path);
        return;
    }
    // A file whose type came from fstatat skipped the early name test, so the match is tested here
    // too.
    if (type == DT_REG) {
        // A matching file may have been deleted since the folder was read.
        if (m_matcher->Matches(entry.name) && ::fstatat(dirFd, raw.constData(), &st, 0) == 0)
            AddIfListed(path, VaroFormat::Classify(entry.name, false, {}), false);
        return;
    }
    // Sockets, devices and pipes are never listed.
    if (type != DT_DIR)
        return;
    // The walk knows folders from files already: classify by name alone.
    const VaroFormat::Kind kind = VaroFormat::Classify(entry.name, true, {});
    if (kind.kind != u"folder")
        return;  // hidden folders and packages are neither listed nor entered
    // Reported before its contents, and entered whether or not its own name matches.
    if (m_matcher->Matches(entry.name))
        m_sink.AddHit({path, kind.kind, kind.label});
    // O_NOFOLLOW: a folder swapped for a link since the read is not followed.
    const int fd = ::openat(dirFd, raw.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that cannot be opened may be reported but is not searched.
    if (fd < 0)
        return;
    // A different device means a mount point inside the walk; with stayOnFileSystem it is closed
    // unvisited and gets no status.
    if (m_stayOnFileSystem && (::fstat(fd, &st) != 0 || st.st_dev != m_device)) {
        ::close(fd);
        return;
    }
    // Walk takes over fd and closes it; the recursion goes as deep as the folders do.
    Walk(fd, path);
}

// A link is matched and listed by its target, never entered.
void NameSearch::VisitLink(const QString& linkPath)
{
    // The match is on the target's name, not the link's: a link "x" to "song.mp3" matches "song"
    // and is listed under the target's path.
    const QString target = QFileInfo(linkPath).canonicalFilePath();
    if (target.isEmpty())
        return;  // dangling, or a loop of links
    const QFileInfo info(target);
    if (m_matcher->Matches(info.fileName()))
        AddIfListed(target, VaroFormat::Classify(info.fileName(), info.isDir(), {}), true);
}

void NameSearch::AddIfListed(const QString& path, const VaroFormat::Kind& kind, bool foldersToo)
{
    // Files count only as image, audio or video; folders only when reached through a link.
    if (IsMediaKind(kind.kind) || (foldersToo && kind.kind == u"folder"))
        m_sink.AddHit({path, kind.kind, kind.label});
}

void NameSearch::SearchAudioCD(const QString& volume)
{
    if (volume.isEmpty() || !QFileInfo(volume).isDir() || !m_matcher->IsValid())
        return;
    m_sink.EnteringFolder(volume);
    const QDir dir(volume);
    // System also returns broken links, which the exists check below drops; hidden items are left
    // out.
    QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), NameLess);
    for (const QString& name : names) {
        const QFileInfo child(dir.filePath(name));
        if (child.exists() && m_matcher->Matches(name)) {
            // Links are listed by their target; subfolders are neither listed nor entered.
            const QString path = child.isSymLink() ? child.canonicalFilePath()
                                                   : child.absoluteFilePath();
            if (!child.isDir())
                AddIfListed(path, VaroFormat::Detect(path), false);
        }
        if (Stopped())
            return;
    }
}

NameSearch::FavesResult NameSearch::SearchFaves(const pugi::xml_document& faves,
                                                const QString& text)
{
    // Shown before the document is checked, so an unreadable favourites file still shows it.
    m_sink.ShowStatus(QStringLiteral("Searching Favorites..."));
    if (!faves.document_element())
        return FavesResult::Unreadable;
    // Below the document element only: a deleted element may wait beside it
    // to be freed.
    for (const pugi::xpath_node& found : faves.document_element().select_nodes("descendant-or-self::file")) {
        const pugi::xml_node node = found.node();
        // Plain case-insensitive substring of the name attribute; the NameMatcher pattern plays no
        // part here.
        if (QString::fromUtf8(node.attribute("name").value()).contains(text, Qt::CaseInsensitive)) {
            QString path;
            // With several locations the last one wins; one without a child node ends the whole
            // search as Unreadable.
            for (const pugi::xml_node child : node.children("location")) {
                if (!child.first_child())
                    return FavesResult::Unreadable;
                path = Platform::DecodeFileRef(QString::fromUtf8(child.first_child().value()));
            }
            // A favourite whose file no longer exists is skipped; kind and label come from its
            // attributes as stored.
            if (!path.isEmpty() && QFileInfo::exists(path))
                m_sink.AddHit({path, QString::fromUtf8(node.attribute("kind").value()),
                               QString::fromUtf8(node.attribute("type").value())});
        }
        if (Stopped())
            break;
    }
    // Done also when the stop flag ended the loop early.
    return FavesResult::Done;
}
