#pragma once
// A small tree that holds every kind of item the name search must tell
// apart, and a sink that records what a search reports.
#include "browser/search/namesearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace SearchFixture {

inline void Touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

inline void Link(const QString& target, const QString& link)
{
    QVERIFY(::symlink(QFile::encodeName(target).constData(),
                      QFile::encodeName(link).constData()) == 0);
}

// Builds the tree under root (which must exist) and returns root's canonical
// path, the form found paths take.
inline QString MakeTree(const QString& root)
{
    const QDir dir(root);
    for (const char* folder : {"b", "Beach Trip", ".beachhidden", "c"})
        dir.mkpath(folder);
    for (const char* file : {"Beach.jpg", "a_beach.txt", "b/beach song.mp3", "b/Zed beach.mov",
                             "Beach Trip/beach.png", "Beach Trip/.beach hidden.jpg",
                             ".beachhidden/beach.jpg", "c/sea.jpg"})
        Touch(dir.filePath(file));
    Link(dir.filePath("Beach Trip"), dir.filePath("link to trip"));
    Link(dir.filePath("b/beach song.mp3"), dir.filePath("song link"));
    Link(dir.filePath("loop2"), dir.filePath("loop1"));
    Link(dir.filePath("loop1"), dir.filePath("loop2"));
    Link(dir.filePath("missing beach.jpg"), dir.filePath("dangling beach.jpg"));
    Link(dir.absolutePath(), dir.filePath("c/up beach"));
    // Not valid UTF-8: passed over.
    ::close(::open((QFile::encodeName(dir.path()) + "/beach\xff.jpg").constData(),
                   O_CREAT | O_WRONLY, 0644));
    return QFileInfo(root).canonicalFilePath();
}

// The finds of "beach" in the tree, in the walk's order, relative to root.
inline QStringList ExpectedBeach()
{
    return {"b/beach song.mp3 audio", "b/Zed beach.mov video", "Beach Trip folder",
            "Beach Trip/beach.png image", "Beach.jpg image", "Beach Trip folder",
            "b/beach song.mp3 audio"};
}

class Recorder : public SearchSink
{
public:
    explicit Recorder(QString root = {}) : m_root(std::move(root)) {}
    void AddHit(SearchHit hit) override { hits.append(hit); }
    void EnteringFolder(const QString& path) override { folders.append(path); }
    void ShowStatus(const QString& text) override { statuses.append(text); }

    // "relative/path kind" for each hit.
    QStringList Found() const
    {
        QStringList out;
        for (const SearchHit& hit : hits)
            out.append(QDir(m_root).relativeFilePath(hit.path) + u' ' + hit.kind);
        return out;
    }

    QList<SearchHit> hits;
    QStringList folders;
    QStringList statuses;

private:
    QString m_root;
};

} // namespace SearchFixture
