// The name search without a thread: escaping, matching, the walk's order and
// what it passes over, faults met on the way, audio CDs and favourites.
#include "browser/search/namematcher.h"
#include "browser/search/namesearch.h"
#include "platform/filerefs.h"
#include "searchfixture.h"
#include "testutils/testmain.h"

#include <QTemporaryDir>
#include <pugixml.hpp>
#include <sys/stat.h>

using namespace SearchFixture;

class TestNameSearch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;
    std::atomic<bool> m_stop{false};

    QStringList Walk(Recorder& recorder)
    {
        NameSearch search(NameMatcher::ConvertSafeText("beach"), recorder, m_stop);
        search.SearchAllFiles(m_root);
        return recorder.Found();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkdir("root");
        m_root = MakeTree(m_dir.filePath("root"));
    }

    void cleanup()
    {
        NameSearch::SetFolderHooks({});
        m_stop = false;
    }

    void convertSafeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << "beach" << "beach";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("all eleven") << ".\\|$^*+?[()" << "\\.\\\\\\|\\$\\^\\*\\+\\?\\[\\(\\)";
        QTest::newRow("braces and closing bracket stay") << "x{2}]" << "x{2}]";
        QTest::newRow("mixed") << "a.b (1)" << "a\\.b \\(1\\)";
    }
    void convertSafeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QCOMPARE(NameMatcher::ConvertSafeText(text), pattern);
    }

    // Typed texts against names, through the escaped pattern as the search
    // uses it: special characters mean themselves, case is ignored.
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("dot literal") << "a.b" << "a.b.jpg" << true;
        QTest::newRow("dot is no wildcard") << "a.b" << "axb.jpg" << false;
        QTest::newRow("parentheses") << "(1)" << "pic (1).jpg" << true;
        QTest::newRow("parentheses not a group") << "(1)" << "pic 1.jpg" << false;
        QTest::newRow("case") << "BEACH" << "beach.jpg" << true;
        QTest::newRow("non-ASCII case") << "ÉTÉ" << "été 2020.jpg" << true;
        QTest::newRow("star") << "*.jpg" << "a.jpg" << false;
        QTest::newRow("star literal") << "*.jpg" << "x*.jpg" << true;
        QTest::newRow("bracket") << "[a]" << "a.jpg" << false;
        QTest::newRow("bracket literal") << "[a]" << "[a].png" << true;
        QTest::newRow("backslash") << "a\\b" << "a\\b.png" << true;
        QTest::newRow("dollar") << "$" << "price$.png" << true;
        QTest::newRow("caret") << "^b" << "a^b.png" << true;
        QTest::newRow("caret not an anchor") << "^b" << "b.png" << false;
        QTest::newRow("plus") << "a+" << "aa.png" << false;
        QTest::newRow("question") << "a?" << "a?.png" << true;
        QTest::newRow("bar") << "a|b" << "b.png" << false;
        QTest::newRow("bar literal") << "a|b" << "a|b.png" << true;
        QTest::newRow("braces repeat") << "x{2}" << "xx.jpg" << true;
        QTest::newRow("braces not literal") << "x{2}" << "x{2}.jpg" << false;
        QTest::newRow("braces with escapes") << "a.x{2}" << "A.XX.jpg" << true;
        QTest::newRow("braces with escapes, dot literal") << "a.x{2}" << "abxx.jpg" << false;
        QTest::newRow("rejected expression") << "x{2,1}" << "xx.jpg" << false;
    }
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QCOMPARE(NameMatcher(NameMatcher::ConvertSafeText(text)).Matches(name), found);
    }

    // Depth first, pre-order, name order ignoring case; hidden items, kinds
    // not listed, dangling links, link loops and undecodable names passed
    // over; links listed as their target and never entered.
    void walkOrder()
    {
        Recorder recorder(m_root);
        QStringList reads;
        NameSearch::SetFolderHooks({{}, [&](const QString& path) { reads.append(path); }});
        QCOMPARE(Walk(recorder), ExpectedBeach());
        // Each folder is read once; hidden folders and links are never read.
        const QStringList folders{m_root, m_root + "/b", m_root + "/Beach Trip", m_root + "/c"};
        QCOMPARE(reads, folders);
        QCOMPARE(recorder.folders, folders);
    }

    // A folder that cannot be read, or a file deleted after its folder was
    // read, costs only its own rows: the walk goes on and ends.
    void faultsSkipOnlyTheirRows_data()
    {
        QTest::addColumn<QString>("refused");   // folder whose read fails
        QTest::addColumn<QString>("deleted");   // file removed once root was read
        QTest::addColumn<QStringList>("missing");
        // The song's link, outside the folder, still lists it.
        QTest::newRow("unreadable folder")
            << "b" << "" << QStringList{"b/beach song.mp3 audio", "b/Zed beach.mov video"};
        QTest::newRow("deleted meanwhile") << "" << "Beach.jpg" << QStringList{"Beach.jpg image"};
    }
    void faultsSkipOnlyTheirRows()
    {
        QFETCH(QString, refused);
        QFETCH(QString, deleted);
        QFETCH(QStringList, missing);
        const QString moved = m_dir.filePath("kept");
        NameSearch::FolderHooks hooks;
        hooks.beforeRead = [&](const QString& path) { return path != m_root + u'/' + refused; };
        hooks.afterRead = [&](const QString& path) {
            if (path == m_root && !deleted.isEmpty())
                QFile::rename(m_root + u'/' + deleted, moved);
        };
        NameSearch::SetFolderHooks(hooks);
        Recorder recorder(m_root);
        QStringList expected = ExpectedBeach();
        for (const QString& row : missing)
            expected.removeOne(row);
        QCOMPARE(Walk(recorder), expected);
        if (!deleted.isEmpty())
            QVERIFY(QFile::rename(moved, m_root + u'/' + deleted));
    }

    // The stop flag is tested after each item: the item under way is the
    // last one reported, however deep the walk.
    void stopEndsAfterTheItemUnderWay()
    {
        struct StopAtFirst : Recorder {
            std::atomic<bool>* stop;
            void AddHit(SearchHit hit) override { Recorder::AddHit(hit); *stop = true; }
        } recorder;
        recorder.stop = &m_stop;
        NameSearch search(NameMatcher::ConvertSafeText("beach"), recorder, m_stop);
        search.SearchAllFiles(m_root);
        QCOMPARE(recorder.hits.size(), 1);
        QCOMPARE(recorder.folders.size(), 2);  // root and b; nothing entered after
    }

    // A volume's walk stays on its file system; a folder's walk goes into
    // what is mounted inside it. /dev holds other mounts (pts, shm).
    void volumeWalkStaysOnItsFileSystem_data()
    {
        QTest::addColumn<bool>("stay");
        QTest::newRow("volume") << true;
        QTest::newRow("folder") << false;
    }
    void volumeWalkStaysOnItsFileSystem()
    {
        QFETCH(bool, stay);
        struct stat dev, shm;
        if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev)
            QSKIP("/dev/shm is no separate file system here");
        Recorder recorder;
        NameSearch search(NameMatcher::ConvertSafeText("no such name"), recorder, m_stop);
        search.SearchAllFiles("/dev", stay);
        QVERIFY(recorder.folders.contains("/dev"));
        QCOMPARE(recorder.folders.contains("/dev/shm"), !stay);
    }

    void audioCDListsMatchingTracksOnly()
    {
        const QDir cd(m_dir.filePath("cd"));
        cd.mkpath("beach folder");
        for (const char* name : {"01 Beach.wav", "02 Sea.wav", "03 beach notes.txt",
                                 "beach folder/05 beach.wav", "04 BEACH.mp3"})
            Touch(cd.filePath(name));
        Recorder recorder(cd.path());
        NameSearch search(NameMatcher::ConvertSafeText("beach"), recorder, m_stop);
        search.SearchAudioCD(cd.path());
        QCOMPARE(recorder.Found(), (QStringList{"01 Beach.wav audio", "04 BEACH.mp3 audio"}));
        QCOMPARE(recorder.folders, QStringList{cd.path()});
    }

    // Favourites at any depth whose name contains the text; kind and type
    // come from the favourite; gone files give no row; a location without
    // text or no document at all is reported, keeping the rows found before.
    void favourites_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<bool>("readable");
        const QString pic = Platform::EncodeFileRef(m_root + "/Beach.jpg");
        const QString song = Platform::EncodeFileRef(m_root + "/b/beach song.mp3");
        const QString gone = Platform::EncodeFileRef(m_root + "/gone.jpg");
        const QString doc = QString(
            "<favorites><file name='Sunny Beach' kind='image' type='JPEG'><location>%1</location></file>"
            "<cat name='Music'><file name='beach tune' kind='audio' type='MP3'><location>%2</location></file>"
            "<file name='Beach gone' kind='image' type='JPEG'><location>%3</location></file></cat>"
            "<file name='Other' kind='image' type='JPEG'><location>%1</location></file>%4</favorites>");
        QTest::newRow("any depth, case ignored")
            << doc.arg(pic, song, gone, "") << "BEACH"
            << QStringList{"Beach.jpg image JPEG", "b/beach song.mp3 audio MP3"} << true;
        QTest::newRow("text is no pattern") << doc.arg(pic, song, gone, "") << "b.ach"
                                            << QStringList{} << true;
        QTest::newRow("location without text")
            << doc.arg(pic, song, gone, "<file name='beach x' kind='image' type='JPEG'><location/></file>")
            << "beach" << QStringList{"Beach.jpg image JPEG", "b/beach song.mp3 audio MP3"} << false;
        QTest::newRow("no document") << "" << "beach" << QStringList{} << false;
    }
    void favourites()
    {
        QFETCH(QString, xml);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QFETCH(bool, readable);
        pugi::xml_document doc;
        doc.load_string(xml.toUtf8().constData());
        Recorder recorder(m_root);
        NameSearch search(NameMatcher::ConvertSafeText(text), recorder, m_stop);
        const auto result = search.SearchFaves(doc, text);
        QCOMPARE(result == NameSearch::FavesResult::Done, readable);
        QStringList got;
        for (const SearchHit& hit : recorder.hits)
            got.append(QDir(m_root).relativeFilePath(hit.path) + u' ' + hit.kind + u' ' + hit.label);
        QCOMPARE(got, found);
        QCOMPARE(recorder.statuses, QStringList{"Searching Favorites..."});
    }
};

VARO_TEST_GUILESS_MAIN(TestNameSearch)
#include "test_namesearch.moc"
