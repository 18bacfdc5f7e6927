// The Browse command tests' folder, window and helpers.
#include "browsecommandstest.h"

#include "app/varoglobals.h"
#include "browser/commands/filecommands.h"
#include "browser/commands/filedrag.h"
#include "browser/commands/listrows.h"
#include "browser/listing/choosefolder.h"
#include "mainwindow/pagepanel.h"
#include "platform/alerts.h"
#include "platform/revealfile.h"
#include "platform/weblinks.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>

namespace BrowseFixtures {

void Make(const QString& path, const QByteArray& content)
{
    // Parent folders are made first, so a nested path such as Album/inner.txt needs no separate
    // mkpath; if the open fails, QVERIFY records the failure and leaves the helper.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray PhotoBytes()
{
    // Built once on the first call and then reused, so every call returns the same bytes, which
    // Tree needs when it compares a file's content against them.
    static const QByteArray bytes = [] {
        // A tiny one-colour picture encoded as JPEG into memory gives real, decodable image data
        // without writing a file.
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        return jpeg;
    }();
    return bytes;
}

QStringList Tree(const QString& root)
{
    QStringList out;
    // Hidden entries are included and subfolders are walked, so the whole folder is read; the dot
    // entries are left out.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            out << rel + "/";
        } else {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray content = f.readAll();
            // A file holding exactly the JPEG bytes reads as "photo", so the photo appears as
            // "photo.jpg=photo", as kFixture expects; any other file is read as UTF-8 text.
            out << rel + "=" + (content == PhotoBytes() ? QString("photo") : QString::fromUtf8(content));
        }
    }
    // Sorting makes the result independent of the iterator's order.
    out.sort();
    return out;
}

QStringList Messages(const TestUtils::AlertRecorder& r)
{
    QStringList out;
    for (const Platform::AlertRecord& a : r.alerts)
        out << a.message;
    return out;
}

} // namespace BrowseFixtures

using namespace BrowseFixtures;

QStringList BrowseCommandsTest::RowNames() const
{
    QStringList names;
    for (int i = 0; i < List()->model()->rowCount(); ++i)
        names << ListRows::Cell(List(), i, ThumbModel::NameCol);
    return names;
}

void BrowseCommandsTest::Select(const QString& name)
{
    // indexOf gives -1 when no row has the name, and QVERIFY2 then fails with that name in the
    // message.
    const int row = RowNames().indexOf(name);
    QVERIFY2(row >= 0, qPrintable(name));
    List()->selectRow(row);
}

void BrowseCommandsTest::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    m_root = m_tmp->path() + "/media";
    Make(m_root + "/photo.jpg", PhotoBytes());
    Make(m_root + "/song.mp3", "song");
    Make(m_root + "/Album/inner.txt", "inner");
    QDir().mkpath(m_root + "/dest");
    m_w = std::make_unique<Varolune>();
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    m_w->selthumbdir = m_root;
    // The rows are added by hand rather than listed from the folder, so each test starts with
    // photo.jpg, song.mp3, Album and dest as rows 0 to 3.
    const struct { const char* name; const char* kind; const char* label; } rows[] = {
        {"photo.jpg", "image", "JPEG"}, {"song.mp3", "audio", "MP3"},
        {"Album", "folder", "Folder"}, {"dest", "folder", "Folder"}};
    for (const auto& r : rows)
        List()->AddThumbnail(m_root + "/" + r.name, r.kind, r.label);
}

void BrowseCommandsTest::cleanup()
{
    // The window goes first, while the folder it lists still exists; then each hook a test may
    // have set is cleared and the external-application table is emptied, so nothing carries into
    // the next test.
    m_w.reset();
    m_tmp.reset();
    FileCommands::SetFaultHook({});
    SetChooseFolderHook({});
    SetDragHook({});
    Platform::SetOpenUrlHook({});
    Platform::SetShowItemsHook({});
    VaroGlobals::externaldict.clear();
}
