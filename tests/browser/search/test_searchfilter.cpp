// The scope pop-up: its rows, what each row searches, and its refill.
#include "browser/search/searchfilter.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>
#include <pugixml.hpp>

class TestSearchFilter : public QObject
{
    Q_OBJECT

private:
    static QStringList Texts(const QComboBox& menu)
    {
        QStringList texts;
        for (int i = 0; i < menu.count(); ++i)
            texts.append(menu.itemText(i));
        return texts;
    }

private Q_SLOTS:
    void cleanup() { SearchScopes::SetVolumesHook({}); }

    // Volumes A, .hidden and B: four rows; the row for B searches B.
    void rowsNameVolumesByMountPoint()
    {
        SearchScopes::SetVolumesHook([] {
            return QList<VolumeInfo>{{"/media/A", "vfat", "/dev/sdb1"},
                                     {"/media/.hidden", "ext4", "/dev/sdc1"},
                                     {"/media/B", "ext4", "/dev/sdd1"}};
        });
        QWidget window;
        SearchFilter& menu = *new SearchFilter(&window);
        QCOMPARE(Texts(menu), (QStringList{"Search Favorites", "Search My User Folder",
                                           "Search /media/A", "Search /media/B"}));
        QCOMPARE(menu.currentIndex(), 0);
        const pugi::xml_document faves;
        menu.setCurrentIndex(3);
        SearchRequest request = menu.Request("x", faves);
        QCOMPARE(request.scope, SearchRequest::Scope::Volume);
        QCOMPARE(request.path, QStringLiteral("/media/B"));
        menu.setCurrentIndex(1);
        request = menu.Request("x", faves);
        QCOMPARE(request.scope, SearchRequest::Scope::Folder);
        QCOMPARE(request.path, QDir::homePath());
        menu.setCurrentIndex(0);
        request = menu.Request("x", faves);
        QCOMPARE(request.scope, SearchRequest::Scope::Favorites);
        QVERIFY(request.faves);

        menu.setGeometry(10, 10, 220, 26);
        window.resize(240, 46);
        window.show();
        QVERIFY(window.grab().save(QDir::temp().filePath("varolune-searchfilter.png")));
    }

    // Each refill shows the volumes as they stand now and chooses the
    // favourites again.
    void populateRefillsAndResets()
    {
        QList<VolumeInfo> volumes{{"/media/A", "vfat", "/dev/sdb1"}};
        SearchScopes::SetVolumesHook([&volumes] { return volumes; });
        SearchFilter menu;
        menu.setCurrentIndex(2);
        volumes = {{"/media/C", "iso9660", "/dev/sr0"}};
        menu.Populate();
        QCOMPARE(Texts(menu), (QStringList{"Search Favorites", "Search My User Folder", "Search /media/C"}));
        QCOMPARE(menu.currentIndex(), 0);
    }

    // Without a hook the menu shows the system's volumes, the root among them.
    void systemVolumesIncludeTheRoot()
    {
        SearchFilter menu;
        QVERIFY(Texts(menu).contains("Search /"));
    }

    // A share that stopped answering is a row like any other volume, and
    // making the menu waits on nothing of it.
    void stalledShareListedAtOnce()
    {
        TestUtils::StalledShare share(0);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        share.StallEverything();
        TestUtils::ShareWatchdog watchdog(share, 3000);
        SearchFilter menu;
        QVERIFY2(!watchdog.Fired(), "making the menu waited on the stalled share");
        QVERIFY(Texts(menu).contains("Search " + share.Mounted()));
        const std::optional<VolumeInfo> volume = SearchScopes::FindVolume(share.Mounted());
        QVERIFY(volume);
        QVERIFY(!SearchScopes::IsCDROM(*volume));
    }
};

VARO_TEST_MAIN(TestSearchFilter)
#include "test_searchfilter.moc"
