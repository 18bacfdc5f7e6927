// The search thread: finds reach the GUI thread in batches and in the walk's
// order, a stop ends the search within a moment, a restart shows only the new
// search's rows, faults end idle, and each scope searches its place.
#include "browser/search/searchscopes.h"
#include "browser/search/searchthread.h"
#include "platform/filerefs.h"
#include "searchfixture.h"
#include "testutils/testmain.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <pugixml.hpp>

using namespace SearchFixture;

Q_DECLARE_METATYPE(SearchThread::End)

namespace {
constexpr int kFolders = 1500;
constexpr int kPerName = 3;  // files named alpha and beta in each folder

// Everything one search delivered.
struct Outcome {
    explicit Outcome(SearchThread& thread)
    {
        QObject::connect(&thread, &SearchThread::hitsFound, [this](const QList<SearchHit>& found) {
            hits += found;
            ++batches;
        });
        QObject::connect(&thread, &SearchThread::statusChanged,
                         [this](const QString& text) { statuses.append(text); });
        QObject::connect(&thread, &SearchThread::searchEnded,
                         [this](SearchThread::End end) { ends.append(end); });
    }
    QList<SearchHit> hits;
    int batches = 0;
    QStringList statuses;
    QList<SearchThread::End> ends;
};

SearchRequest FolderRequest(const QString& path, const QString& text)
{
    return {SearchRequest::Scope::Folder, path, text, nullptr};
}
} // namespace

class TestSearchThread : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;   // the small tree of every kind of item
    QString m_big;    // many folders

    // Each folder read takes a millisecond, so a walk lasts long enough to
    // be stopped in the middle.
    static void SlowWalk()
    {
        NameSearch::SetFolderHooks({{}, [](const QString&) { QThread::msleep(1); }});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkdir("root");
        m_root = MakeTree(m_dir.filePath("root"));
        const QDir big(m_dir.filePath("big"));
        for (int i = 0; i < kFolders; ++i) {
            const QString folder = QStringLiteral("f%1/g%2").arg(i / 50).arg(i % 50);
            big.mkpath(folder);
            for (int j = 0; j < kPerName; ++j) {
                Touch(big.filePath(QStringLiteral("%1/alpha %2.jpg").arg(folder).arg(j)));
                Touch(big.filePath(QStringLiteral("%1/beta %2.mp3").arg(folder).arg(j)));
            }
        }
        m_big = big.path();
    }

    void cleanup()
    {
        NameSearch::SetFolderHooks({});
        SearchScopes::SetVolumesHook({});
    }

    void hitsArriveInOrderAndEndOnce()
    {
        SearchThread thread;
        Outcome outcome(thread);
        thread.Run(FolderRequest(m_root, "beach"));
        QVERIFY(thread.IsRunning());
        QTRY_COMPARE(outcome.ends.size(), 1);
        QCOMPARE(outcome.ends.first(), SearchThread::End::Completed);
        QVERIFY(!thread.IsRunning());
        Recorder found(m_root);
        found.hits = outcome.hits;
        QCOMPARE(found.Found(), ExpectedBeach());
        QCOMPARE(outcome.statuses.first(), QStringLiteral("Searching root..."));
    }

    // Thousands of folders and finds cost a handful of deliveries.
    void batchesAndStatusesAreCoalesced()
    {
        SearchThread thread;
        Outcome outcome(thread);
        thread.Run(FolderRequest(m_big, "alpha"));
        QTRY_COMPARE(outcome.ends.size(), 1);
        QCOMPARE(outcome.hits.size(), kFolders * kPerName);
        QVERIFY2(outcome.batches < outcome.hits.size() / 20, qPrintable(QString::number(outcome.batches)));
        QVERIFY2(outcome.statuses.size() < kFolders / 20, qPrintable(QString::number(outcome.statuses.size())));
    }

    void stopEndsWithinAMoment()
    {
        SlowWalk();
        SearchThread thread;
        Outcome outcome(thread);
        thread.Run(FolderRequest(m_big, "alpha"));
        QTRY_VERIFY(!outcome.hits.isEmpty());
        thread.Stop();
        QTRY_COMPARE_WITH_TIMEOUT(outcome.ends.size(), 1, 500);
        QCOMPARE(outcome.ends.first(), SearchThread::End::Stopped);
        const qsizetype kept = outcome.hits.size();
        QVERIFY(kept < kFolders * kPerName);
        QTest::qWait(50);
        QCOMPARE(outcome.hits.size(), kept);  // the rows so far stay, no more come
    }

    void restartGivesOnlyTheNewRows()
    {
        SlowWalk();
        SearchThread thread;
        Outcome outcome(thread);
        thread.Run(FolderRequest(m_big, "alpha"));
        QTRY_VERIFY(!outcome.hits.isEmpty());
        thread.Stop();
        outcome.hits.clear();
        thread.Run(FolderRequest(m_big, "beta"));  // the old walk has not ended yet
        QTRY_COMPARE_WITH_TIMEOUT(outcome.ends.size(), 1, 20000);
        QCOMPARE(outcome.ends.first(), SearchThread::End::Completed);
        QCOMPARE(outcome.hits.size(), kFolders * kPerName);
        for (const SearchHit& hit : std::as_const(outcome.hits))
            QVERIFY2(QFileInfo(hit.path).fileName().startsWith("beta"), qPrintable(hit.path));
    }

    // Unreadable folder, file deleted meanwhile, link loops (in the tree):
    // the search goes on and ends normally.
    void faultsEndIdle()
    {
        const QString moved = m_dir.filePath("kept.jpg");
        NameSearch::FolderHooks hooks;
        hooks.beforeRead = [this](const QString& path) { return path != m_root + "/b"; };
        hooks.afterRead = [&](const QString& path) {
            if (path == m_root)
                QFile::rename(m_root + "/Beach.jpg", moved);
        };
        NameSearch::SetFolderHooks(hooks);
        SearchThread thread;
        Outcome outcome(thread);
        thread.Run(FolderRequest(m_root, "beach"));
        QTRY_COMPARE(outcome.ends.size(), 1);
        QVERIFY(QFile::rename(moved, m_root + "/Beach.jpg"));
        QCOMPARE(outcome.ends.first(), SearchThread::End::Completed);
        Recorder found(m_root);
        found.hits = outcome.hits;
        QCOMPARE(found.Found(), (QStringList{"Beach Trip folder", "Beach Trip/beach.png image",
                                             "Beach Trip folder", "b/beach song.mp3 audio"}));
    }

    // Each scope of the menu searches its own place; a volume is checked by
    // its mount point when the search starts.
    void scopes_data()
    {
        QTest::addColumn<int>("row");           // row of the scope menu
        QTest::addColumn<QStringList>("found"); // file names, in order
        QTest::addColumn<SearchThread::End>("end");
        QTest::newRow("favourites") << 0 << QStringList{"Beach.jpg"} << SearchThread::End::Completed;
        QTest::newRow("home folder") << 1 << QStringList{"beach home.wav"} << SearchThread::End::Completed;
        QTest::newRow("volume") << 2 << QStringList{"beach song.mp3", "Zed beach.mov", "Beach Trip",
                                                    "beach.png", "Beach.jpg", "Beach Trip", "beach song.mp3"}
                                << SearchThread::End::Completed;
        QTest::newRow("audio CD") << 3 << QStringList{"01 Beach.wav"} << SearchThread::End::Completed;
        QTest::newRow("volume gone since") << 4 << QStringList{} << SearchThread::End::Completed;
    }
    void scopes()
    {
        QFETCH(int, row);
        QFETCH(QStringList, found);
        QFETCH(SearchThread::End, end);
        Touch(QDir::home().filePath("beach home.wav"));
        const QString cd = m_dir.filePath("cd");
        QDir(cd).mkpath("beach folder");
        Touch(cd + "/01 Beach.wav");
        Touch(cd + "/beach folder/02 beach.wav");
        QList<VolumeInfo> volumes{{m_root, "ext4", "/dev/sda1"}, {cd, "cdda", ""},
                                  {m_dir.filePath("gone"), "ext4", "/dev/sdb1"}};
        const QList<SearchScopeRow> rows = SearchScopes::Rows(volumes);
        volumes.removeLast();  // unmounted after the menu was filled
        SearchScopes::SetVolumesHook([volumes] { return volumes; });

        pugi::xml_document faves;
        faves.load_string(QString("<favorites><cat name='c'><file name='My beach' kind='image' type='JPEG'>"
                                  "<location>%1</location></file></cat></favorites>")
                              .arg(Platform::EncodeFileRef(m_root + "/Beach.jpg")).toUtf8().constData());
        SearchThread thread;
        Outcome outcome(thread);
        thread.Run(SearchScopes::MakeRequest(rows.at(row), "beach", faves));
        faves.reset();  // the search reads its own copy
        QTRY_COMPARE(outcome.ends.size(), 1);
        QCOMPARE(outcome.ends.first(), end);
        QStringList names;
        for (const SearchHit& hit : std::as_const(outcome.hits))
            names.append(QFileInfo(hit.path).fileName());
        QCOMPARE(names, found);
    }

    void favouritesWithoutDocumentAreReported()
    {
        SearchThread thread;
        Outcome outcome(thread);
        thread.Run({SearchRequest::Scope::Favorites, {}, "beach", nullptr});
        QTRY_COMPARE(outcome.ends.size(), 1);
        QCOMPARE(outcome.ends.first(), SearchThread::End::FavesUnreadable);
    }
};

VARO_TEST_GUILESS_MAIN(TestSearchThread)
#include "test_searchthread.moc"
