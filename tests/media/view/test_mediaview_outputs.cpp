// Printing to a PDF file on a worker, copying and exporting the picture
// shown at its full size or not at all (a file written over or moved away
// since is refused), and the export's question before it replaces a file.
#include "mediaviewtest.h"

#include "app/varoglobals.h"
#include "app/windowopeners.h"
#include "media/view/mediadialogs.h"
#include "viewfixtures.h"

#include <QDeadlineTimer>
#include <QImageReader>
#include <QLineEdit>
#include <QPrinter>
#include <QThread>
#include <cstdio>

using namespace ViewFixtures;

class TestMediaViewOutputs : public MediaViewTest {
    Q_OBJECT

    // Waits are bounded by what only a fault takes: a busy machine may look
    // at, decode and write a picture seconds late.
    static constexpr int kWaitMs = 60000;

    // The picture clicked last is in the view: looked at, opened and shown
    // (a look may answer after the click returned).
    bool Shown(const QString& file) const
    {
        return !window->PictureShow().Opening() && window->PictureShow().ShownFile() == file;
    }

private Q_SLOTS:
    // Print goes through page setup first, prints the picture as shown
    // (turned) on a PDF page; copy and export take the same picture.
    void printCopyAndExport()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        window->ActionsRotate(QStringLiteral("90° CW"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Turning(), kWaitMs);
        VaroGlobals::PageSettings.clear();
        int setups = 0;
        bool confirm = false;
        VaroGlobals::SetPageSetupHook([&](QPrinter&) { ++setups; return confirm; });
        const QString pdf = TestUtils::SandboxHome() + QStringLiteral("/page.pdf");
        int prints = 0;
        MediaDialogs::SetPrintHook([&](QPrinter& printer) {
            ++prints;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        window->PrintShownMedia();  // page setup cancelled: nothing
        QCOMPARE(setups, 1);
        QCOMPARE(prints, 0);
        confirm = true;
        window->PrintShownMedia();
        QCOMPARE(setups, 2);
        QCOMPARE(prints, 1);
        QVERIFY(!VaroGlobals::PageSettings.isEmpty());
        const auto pageBytes = [&] {
            QFile page(pdf);
            return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
        };
        // The page is drawn and written by a worker: it is done while the
        // window's thread runs no event at all.
        QDeadlineTimer deadline(60000);
        while (!pageBytes().contains("%%EOF") && !deadline.hasExpired())
            QThread::msleep(5);
        QVERIFY(pageBytes().contains("%%EOF"));
        QFile::remove(pdf);
        window->PrintShownMedia();  // the kept setup: straight to printing
        QCOMPARE(setups, 2);
        QCOMPARE(prints, 2);
        QTRY_VERIFY_WITH_TIMEOUT(pageBytes().contains("%%EOF"), kWaitMs);
        const QByteArray bytes = pageBytes();
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.contains("/Width 300") && bytes.contains("/Height 400"));
        VaroGlobals::SetPageSetupHook({});
        MediaDialogs::SetPrintHook({});

        window->CopyShownMedia();
        QTRY_COMPARE_WITH_TIMEOUT(Clipboard().size(), QSize(300, 400), kWaitMs);

        const QString out = TestUtils::SandboxHome() + QStringLiteral("/exported.png");
        QStringList offered;
        MediaDialogs::SetSaveHook([&](const QString&, const QStringList& filters, QString* filter) {
            offered = filters;
            *filter = filters.first();
            return out;
        });
        window->SaveCurrentImage();
        QVERIFY(offered.first().startsWith(QStringLiteral("PNG")));
        QVERIFY(offered.contains(QStringLiteral("JPEG (*.jpeg)")));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), kWaitMs);
        QImage saved(out);
        QCOMPARE(saved.size(), QSize(300, 400));
        QVERIFY(Reddish(saved.pixel(150, 50)));

        // The typed suffix chooses the format; a name without one gets the
        // chosen filter's.
        const QString jpg = TestUtils::SandboxHome() + QStringLiteral("/exported.jpg");
        AnswerSave(jpg, 0);
        window->SaveCurrentImage();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(jpg), kWaitMs);
        QCOMPARE(QImageReader(jpg).format(), QByteArray("jpeg"));
        const QString bare = TestUtils::SandboxHome() + QStringLiteral("/exported bare");
        AnswerSave(bare, int(offered.indexOf(QStringLiteral("JPEG (*.jpeg)"))));
        window->SaveCurrentImage();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bare + QStringLiteral(".jpeg")), kWaitMs);
        QCOMPARE(QImageReader(bare + QStringLiteral(".jpeg")).format(), QByteArray("jpeg"));
        QVERIFY(!QFile::exists(bare));
        MediaDialogs::SetSaveHook([](const QString&, const QStringList&, QString*) { return QString(); });
        QFile::remove(out);
        window->SaveCurrentImage();  // cancelled
        QVERIFY(!QFile::exists(out));
        MediaDialogs::SetSaveHook({});
        QVERIFY(alerts->alerts.isEmpty());
    }

    // A typed name that gets the filter's suffix after the dialog asked
    // about it: the file actually written is asked about, and No leaves it.
    void exportAsksBeforeReplacingTheFileItWrites()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("v1.final.png"));
        const QImage old = HalfAndHalf(5, 5);
        QVERIFY(old.save(kept));
        QFile before(kept);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray oldBytes = before.readAll();
        AnswerSave(dir.filePath(QStringLiteral("v1.final")));
        QStringList asked;
        bool replace = false;
        MediaDialogs::SetReplaceHook([&](const QString& path) {
            asked << path;
            return replace;
        });
        window->SaveCurrentImage();
        QCOMPARE(asked, QStringList{kept});
        QTest::qWait(300);  // a write, had one started, would be done by now
        QFile after(kept);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), oldBytes);
        replace = true;
        window->SaveCurrentImage();
        QTRY_COMPARE_WITH_TIMEOUT(QImage(kept).size(), QSize(400, 300), kWaitMs);
        QCOMPARE(asked.size(), 2);
        MediaDialogs::SetReplaceHook({});
        MediaDialogs::SetSaveHook({});
        QVERIFY(alerts->alerts.isEmpty());
    }

    // Print, copy and export take the picture shown at its full size: from
    // the file it was decoded from, followed through the app's own rename,
    // whatever was clicked since; never a reduced stand-in.
    void outputsActOnThePictureShown()
    {
        window->ActionScaleFit();
        ShowPicture(QStringLiteral("f photo.jpg"));
        QVERIFY(View()->HoldsReduced());

        // Renamed with the Browse list's own command.
        window->ActionsEdit(QStringLiteral("Rename Item"));
        auto* field = C().ThumbsList->findChild<QLineEdit*>();
        QVERIFY(field);
        field->setText(QStringLiteral("f renamed.jpg"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(Path("f renamed.jpg")), kWaitMs);
        QVERIFY(!QFile::exists(Path("f photo.jpg")));
        MarkClipboard();
        window->CopyShownMedia();
        QTRY_COMPARE_WITH_TIMEOUT(Clipboard().size(), QSize(1600, 1200), kWaitMs);

        // A later click that fails leaves the picture shown to act on.
        QTemporaryDir bad;
        QVERIFY(WriteAll(bad.filePath("bad.jpg"), "not a picture"));
        window->LoadMediaFile(bad.filePath("bad.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_COMPARE_WITH_TIMEOUT(AlertTexts(), QStringList{kTrouble}, kWaitMs);
        alerts->alerts.clear();
        MarkClipboard();
        window->CopyShownMedia();
        QTRY_COMPARE_WITH_TIMEOUT(Clipboard().size(), QSize(1600, 1200), kWaitMs);

        // While a newer opening is under way: the picture shown, not the
        // one coming.
        MarkClipboard();
        window->LoadMediaFile(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        window->CopyShownMedia();
        QTRY_VERIFY_WITH_TIMEOUT(!window->PictureShow().Opening(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Clipboard().size(), QSize(1600, 1200), kWaitMs);

        // Moved away behind the app's back: an alert, and nothing put out.
        window->LoadMediaFile(Path("f renamed.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(Path("f renamed.jpg")), kWaitMs);
        QVERIFY(View()->HoldsReduced());
        QVERIFY(QFile::rename(Path("f renamed.jpg"), bad.filePath("away.jpg")));
        MarkClipboard();
        window->CopyShownMedia();
        QTRY_COMPARE_WITH_TIMEOUT(AlertTexts(), QStringList{"Unable to copy item to the clipboard."}, kWaitMs);
        // The clipboard keeps what it held.
        QCOMPARE(Clipboard().size(), QSize(7, 7));
        const QString out = TestUtils::SandboxHome() + QStringLiteral("/stand-in.png");
        AnswerSave(out);
        window->SaveCurrentImage();
        QTRY_COMPARE_WITH_TIMEOUT(AlertTexts().size(), 2, kWaitMs);
        QCOMPARE(AlertTexts().last(), QStringLiteral("Unable to save the file."));
        QVERIFY(!QFile::exists(out));
        VaroGlobals::PageSettings.clear();
        VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
        const QString pdf = TestUtils::SandboxHome() + QStringLiteral("/stand-in.pdf");
        MediaDialogs::SetPrintHook([&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        window->PrintShownMedia();
        QTRY_COMPARE_WITH_TIMEOUT(AlertTexts().size(), 3, kWaitMs);
        QCOMPARE(AlertTexts().last(), QStringLiteral("Unable to print item."));
        QVERIFY(!QFile::exists(pdf));
        MediaDialogs::SetPrintHook({});
        MediaDialogs::SetSaveHook({});
        VaroGlobals::SetPageSetupHook({});

        QVERIFY(QFile::rename(bad.filePath("away.jpg"), Path("f photo.jpg")));
        ListRoot();
    }

    // The file shown fitted is written over with another picture of the same
    // size: print, copy and export say they cannot, and put out nothing.
    void outputsRefuseAFileWrittenOver_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<QString>("alert");
        QTest::newRow("copy, written in place") << "copy" << true << "Unable to copy item to the clipboard.";
        QTest::newRow("copy, renamed over") << "copy" << false << "Unable to copy item to the clipboard.";
        QTest::newRow("export, renamed over") << "export" << false << "Unable to save the file.";
        QTest::newRow("print, written in place") << "print" << true << "Unable to print item.";
    }

    void outputsRefuseAFileWrittenOver()
    {
        QFETCH(QString, command);
        QFETCH(bool, inPlace);
        QFETCH(QString, alert);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shown.jpg"));
        QVERIFY(WriteAll(file, Jpeg(HalfAndHalf(1600, 1200))));
        window->ActionScaleFit();
        window->LoadMediaFile(file, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_VERIFY_WITH_TIMEOUT(Shown(file), kWaitMs);
        QVERIFY(View()->HoldsReduced());
        const QByteArray flipped = Jpeg(HalfAndHalf(1600, 1200).mirrored(true, false));
        if (inPlace) {
            QVERIFY(WriteAll(file, flipped));
        } else {
            QVERIFY(WriteAll(dir.filePath(QStringLiteral("new.jpg")), flipped));
            QVERIFY(::rename(QFile::encodeName(dir.filePath(QStringLiteral("new.jpg"))).constData(),
                             QFile::encodeName(file).constData()) == 0);
        }
        const QString out = dir.filePath(QStringLiteral("out"));
        MarkClipboard();
        if (command == QLatin1String("copy")) {
            window->CopyShownMedia();
        } else if (command == QLatin1String("export")) {
            AnswerSave(out + QStringLiteral(".png"));
            window->SaveCurrentImage();
        } else {
            VaroGlobals::PageSettings.clear();
            VaroGlobals::SetPageSetupHook([](QPrinter&) { return true; });
            MediaDialogs::SetPrintHook([&](QPrinter& printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(out + QStringLiteral(".pdf"));
                return true;
            });
            window->PrintShownMedia();
        }
        QTRY_COMPARE_WITH_TIMEOUT(AlertTexts(), QStringList{alert}, kWaitMs);
        MediaDialogs::SetSaveHook({});
        MediaDialogs::SetPrintHook({});
        VaroGlobals::SetPageSetupHook({});
        // A refused copy leaves the clipboard as it was, as the other
        // commands do. The new file's picture never reaches it.
        QCOMPARE(Clipboard().size(), QSize(7, 7));
        QVERIFY(!QFile::exists(out + QStringLiteral(".png")));
        QVERIFY(!QFile::exists(out + QStringLiteral(".pdf")));
        ShowPicture(QStringLiteral("a wide.jpg"));
    }
};

VARO_TEST_MAIN(TestMediaViewOutputs)
#include "test_mediaview_outputs.moc"
