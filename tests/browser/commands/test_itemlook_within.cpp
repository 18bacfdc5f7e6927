// A look at an item for a command that cannot wait (ItemLook::Within): on a
// busy machine a medium that answers as soon as its look gets a processor
// is never taken for one that stopped answering, wherever the look waits
// for that processor, nor is one whose look sleeps apart from it; a share
// that stopped answering is still given up on.
#include "browser/commands/itemlook.h"
#include "testutils/processorhog.h"
#include "testutils/stalledshare.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// `count` looks asked on the medium of `folder`, at items in it, which the
// look under test then queues behind; they go with the returned list.
std::vector<std::unique_ptr<ItemLook>> LooksAhead(int count, const QString& folder)
{
    std::vector<std::unique_ptr<ItemLook>> ahead;
    for (int i = 0; i < count; ++i) {
        ahead.push_back(std::make_unique<ItemLook>());
        ahead.back()->Ask(folder + QStringLiteral("/") + QString::number(i), [](const ItemLook::Answer&) {});
    }
    return ahead;
}

} // namespace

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
        const auto ahead = LooksAhead(looksAhead, dir.path());
        const std::optional<ItemLook::Answer> look = ItemLook::Within(dir.path());
        QVERIFY2(look, "a folder that answers was taken for one that does not");
        QVERIFY(look->folder);
    }

    // The look's thread sleeps apart from its medium (a page brought in,
    // memory made free on a busy machine): no call on the medium goes
    // unanswered, and the look is waited for.
    void sleepingLookIsNoSilence_data()
    {
        QTest::addColumn<int>("looksAhead");
        QTest::newRow("its own look sleeps") << 0;
        QTest::newRow("behind the medium's looks, which sleep") << 2;
    }
    void sleepingLookIsNoSilence()
    {
        QFETCH(int, looksAhead);
        QTemporaryDir dir;
        ItemLook::SetLookHookForTest([](const QString&) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
        const auto restore = qScopeGuard([] { ItemLook::SetLookHookForTest({}); });
        const auto ahead = LooksAhead(looksAhead, dir.path());
        const std::optional<ItemLook::Answer> look = ItemLook::Within(dir.path());
        QVERIFY2(look, "a folder that answers was taken for one that does not");
        QVERIFY(look->folder);
    }

    // A share that stopped answering is given up on at once, its own look
    // or one behind the looks it holds, not waited for until they come back.
    void stalledShare_data()
    {
        QTest::addColumn<int>("looksAhead");
        QTest::newRow("its own look") << 0;
        QTest::newRow("behind the medium's looks") << 2;
    }
    void stalledShare()
    {
        QFETCH(int, looksAhead);
        TestUtils::StalledShare share(1 << 20);
        if (!share.IsMounted())
            QSKIP(qPrintable(share.Why()));
        QVERIFY(QDir().mkpath(share.Source() + QStringLiteral("/Album")));
        const QString album = share.Mounted() + QStringLiteral("/Album");
        QVERIFY(ItemLook::Within(album));
        share.StallEverything();
        QTest::qWait(100); // the share's program takes the stall by a signal
        TestUtils::ShareWatchdog watchdog(share, 3000);
        const auto ahead = LooksAhead(looksAhead, album);
        const std::optional<ItemLook::Answer> look = ItemLook::Within(album);
        QVERIFY2(!watchdog.Fired(), "the look waited on the stalled share");
        QVERIFY(!look);
    }
};

VARO_TEST_GUILESS_MAIN(TestItemLookWithin)
#include "test_itemlook_within.moc"
