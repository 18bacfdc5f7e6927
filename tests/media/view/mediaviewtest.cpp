// The window, the folder it lists and the helpers the view tests share.
#include "mediaviewtest.h"

#include "app/varoglobals.h"
#include "browser/commands/itemlook.h"
#include "browser/thumbs/thumbcache.h"
#include "media/view/mediadialogs.h"
#include "viewfixtures.h"

#include <QClipboard>
#include <QDir>

using namespace ViewFixtures;

// Gathers the message of each alert recorded since `init` made a fresh recorder, in the order they
// were recorded.
QStringList MediaViewTest::AlertTexts() const
{
    QStringList texts;
    for (const Platform::AlertRecord& a : alerts->alerts)
        texts << a.message;
    return texts;
}

QString MediaViewTest::Prop(const QString& label) const
{
    for (int r = 0; r < C().FilePropsList->rowCount(); ++r)
        if (C().FilePropsList->Cell(r, 0) == label)
            return C().FilePropsList->Cell(r, 1);
    return QStringLiteral("<none>");
}

// Matches names in column 1 of the given list. Returns -1 when no row carries `name`, which
// `ShowPicture` uses to keep waiting.
int MediaViewTest::RowOf(ThumbBrowser* list, const QString& name) const
{
    for (int r = 0; r < list->RowCount(); ++r)
        if (list->Cell(r, 1) == name)
            return r;
    return -1;
}

void MediaViewTest::ListRoot()
{
    // Loads the sandbox folder as a "folder" item, and the test fails unless its listing finishes.
    window->LoadMediaFile(m_root, QStringLiteral("folder"), QStringLiteral("Folder"), false, false);
    QVERIFY(Listed(m_root));
}

bool MediaViewTest::Listed(const QString& folder)
{
    // The listing starts once the look at the folder answered, later on a busy machine.
    return QTest::qWaitFor([&] {
        return window->selthumbdir == folder && !window->ItemLooks().Waiting() && !window->ListingRunning();
    }, 30000);
}

void MediaViewTest::ShowPicture(const QString& name)
{
    // An item whose look answered late joins the list after the listing.
    int row = -1;
    // `row` is assigned inside the wait's condition, so the row found on the last try is the one
    // selected.
    QVERIFY(QTest::qWaitFor([&] { return (row = RowOf(C().ThumbsList, name)) >= 0; }, 60000));
    // Clearing `selmediafile` first keeps the wait below from passing at once when the same file
    // was already selected. Clearing the selection makes selecting the row a change even if that
    // row was already selected.
    window->selmediafile.clear();
    C().ThumbsList->clearSelection();
    C().ThumbsList->selectRow(row);
    // Bounded by what only a fault takes: a busy machine looks and decodes late.
    QTRY_COMPARE_WITH_TIMEOUT(window->selmediafile, Path(name), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening() && window->PictureShow().ShownFile() == Path(name),
                             60000);
    QVERIFY(!View()->Picture().isNull());
}

QImage MediaViewTest::Clipboard()
{
    return QGuiApplication::clipboard()->image();
}

void MediaViewTest::MarkClipboard()
{
    // A known 7 by 7 picture, so a test can tell whether a copy replaced what was on the
    // clipboard.
    QGuiApplication::clipboard()->setImage(HalfAndHalf(7, 7));
}

void MediaViewTest::AnswerSave(const QString& path, int filterIndex)
{
    // The hook ignores the suggested name. `filters.value` gives an empty filter when
    // `filterIndex` is past the end of the list.
    MediaDialogs::SetSaveHook([path, filterIndex](const QString&, const QStringList& filters, QString* filter) {
        *filter = filters.value(filterIndex);
        return path;
    });
}

void MediaViewTest::Open(const QString& name)
{
    // Opens by path without going through the list. The wait only checks that opening ended, not
    // that it succeeded.
    window->LoadMediaFile(Path(name), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
    QTRY_VERIFY(!window->PictureShow().Opening());
}

void MediaViewTest::initTestCase()
{
    // Without this, closing the last window during a test would end the application.
    qApp->setQuitOnLastWindowClosed(false);
    QDir().mkpath(VaroGlobals::PrefsFolder());
    VaroThumbCache::CreateDB(VaroGlobals::PrefsFolder() + QStringLiteral("/Thumbnail Cache.rsd"));
    m_root = TestUtils::SandboxHome() + QStringLiteral("/photos");
    QDir().mkpath(m_root);
    // The letter prefixes fix the listing order. "d song.mp3" is 300 zero bytes, not a real song,
    // and "c turned.jpg" carries orientation 6.
    QVERIFY(WriteAll(Path("a wide.jpg"), Jpeg(HalfAndHalf(400, 300))));
    QVERIFY(HalfAndHalf(1200, 900).save(Path("b big.png")));
    QVERIFY(WriteAll(Path("c turned.jpg"), WithOrientation(Jpeg(HalfAndHalf(2400, 1800)), 6)));
    QVERIFY(WriteAll(Path("d song.mp3"), QByteArray(300, '\0')));
    QVERIFY(WriteAll(Path("e notes.txt"), "words"));
    QVERIFY(WriteAll(Path("f photo.jpg"), Jpeg(HalfAndHalf(1600, 1200))));
    // Created only after every file is written, so the first listing already sees all six.
    window = std::make_unique<Varolune>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    ListRoot();
}

void MediaViewTest::init()
{
    // A fresh recorder for each test, dropped in `cleanup`, so `AlertTexts` only covers the
    // current test.
    alerts = std::make_unique<TestUtils::AlertRecorder>();
    // When a previous test left `ScaleCheck` set, `ActionScaleFit` runs before the next test
    // starts.
    if (window->ScaleCheck)
        window->ActionScaleFit();
}

void MediaViewTest::cleanup()
{
    alerts.reset();
}

void MediaViewTest::cleanupTestCase()
{
    window.reset();
}
