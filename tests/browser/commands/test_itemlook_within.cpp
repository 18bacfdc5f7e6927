// A look at an item for a command that cannot wait (ItemLook::Within): on a
// busy machine a medium that answers as soon as its look gets a processor
// is never taken for one that stopped answering, wherever the look waits
// for that processor; a share that stopped answering is still given up on.
#include "browser/commands/itemlook.h"
#include "testutils/processorhog.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

class TestItemLookWithin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void busyMachineIsNoSilence_data()
    {
        QTest::addColumn<int>("looksAhead");
        QTest::newRow("its own look waits for a processor") << 0;
        QTest::newRow("behind the medium's looks, which wait for one") << 2;
    }
    void busyMachineIsNoSilence()
    {
        QFETCH(int, looksAhead);
        QTemporaryDir dir;
        // The links of the folder and of its parent are followed first, so
        // the looks ahead queue on its medium at once.
        ItemLook first;
        for (const QString& path : {dir.path(), dir.filePath(QStringLiteral("first"))}) {
            bool known = false;
            first.Ask(path, [&known](const ItemLook::Answer&) { known = true; });
            QTRY_VERIFY_WITH_TIMEOUT(known, 20000);
        }

        const TestUtils::ProcessorHog hog(300);
        if (!hog.IsHogging())
            QSKIP(qPrintable(hog.Why()));
        std::vector<std::unique_ptr<ItemLook>> ahead;
        for (int i = 0; i < looksAhead; ++i) {
            ahead.push_back(std::make_unique<ItemLook>());
            ahead.back()->Ask(dir.filePath(QString::number(i)), [](const ItemLook::Answer&) {});
        }
        const std::optional<ItemLook::Answer> look = ItemLook::Within(dir.path());
        QVERIFY2(look, "a folder that answers was taken for one that does not");
        QVERIFY(look->folder);
    }

    // A share that stopped answering holds the looks ahead of this one: it
    // is given up on, not waited for until the looks come back.
    void stalledShareBehindItsLooks()
    {
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QDir().mkpath(share.Source() + QStringLiteral("/Album")));
        const QString album = share.Mounted() + QStringLiteral("/Album");
        QVERIFY(ItemLook::Within(album));
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        TestUtils::ShareWatchdog watchdog(share, 3000);
        std::vector<std::unique_ptr<ItemLook>> ahead;
        for (int i = 0; i < 2; ++i) {
            ahead.push_back(std::make_unique<ItemLook>());
            ahead.back()->Ask(album + QStringLiteral("/") + QString::number(i), [](const ItemLook::Answer&) {});
        }
        const std::optional<ItemLook::Answer> look = ItemLook::Within(album);
        QVERIFY2(!watchdog.Fired(), "the look waited on the stalled share");
        QVERIFY(!look);
    }
};

VARO_TEST_GUILESS_MAIN(TestItemLookWithin)
#include "test_itemlook_within.moc"
