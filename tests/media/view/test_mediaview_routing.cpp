// The main window showing a selection: each kind routed from the Browse and
// Search lists, commands with nothing shown warning, bad pictures met with
// the alert while the previous picture stays, and Image Effects opening a
// window of its own.
#include "mediaviewtest.h"

#include "effects/editor/imgeffectswin.h"
#include "viewfixtures.h"

#include <QAction>
#include <QDir>

using namespace ViewFixtures;

// Drives the main window through pictures, a sound, a text file and bad files chosen from the
// Browse and Search lists, checking the view tab, the properties rows, the selected file and the
// alerts each leaves behind. Every test starts from a picture shown by ShowPicture or picked from
// a list, then reads AlertTexts to see what was reported and in what order. Failed openings must
// leave the earlier picture on the canvas while clearing selmediafile and the properties rows.
// Commands given with nothing shown each add one alert, in call order. Image Effects is checked by
// finding its windows among the application's top-level widgets.
class TestMediaViewRouting : public MediaViewTest {
    Q_OBJECT

private Q_SLOTS:
    // A picture, then a sound: the sound moves the view to tab 1 and empties the canvas, while
    // VaroPicture still holds the last picture decoded and Save As turns off.
    void routesEachKindFromTheBrowseList()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        QCOMPARE(C().ViewTabs->Value(), 0);
        QCOMPARE(window->selmediakind, QStringLiteral("image"));
        QCOMPARE(window->selmediatype, QStringLiteral("JPEG"));
        QCOMPARE(View()->Zoom(), 100);
        // This JPEG gives 8 property rows; Prop reads the value beside a label, such as the 400 x
        // 300 size.
        QCOMPARE(C().FilePropsList->rowCount(), 8);
        QCOMPARE(Prop("Type: "), QStringLiteral("JPEG image"));
        QCOMPARE(Prop("Pixels: "), QStringLiteral("400 x 300"));
        QVERIFY(window->FileSaveAs()->isEnabled());

        C().ThumbsList->selectRow(RowOf(C().ThumbsList, QStringLiteral("d song.mp3")));
        QTRY_COMPARE(window->selmediakind, QStringLiteral("audio"));
        QCOMPARE(C().ViewTabs->Value(), 1);
        QVERIFY(View()->Picture().isNull());
        QVERIFY(!window->VaroPicture.isNull());  // the last picture opened stays
        QVERIFY(!window->FileSaveAs()->isEnabled());

        // A sound chosen while a picture still decodes: the picture never
        // lands on the player's page.
        window->LoadMediaFile(Path("c turned.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        // The sound is loaded right after the picture, so the picture's decode is dropped: Opening
        // is already false, and the 300 ms wait lets any late result arrive before the canvas is
        // checked still empty.
        window->LoadMediaFile(Path("d song.mp3"), QStringLiteral("audio"), QStringLiteral("MP3"), false, false);
        QVERIFY(!window->PictureShow().Opening());
        QTest::qWait(300);
        QVERIFY(View()->Picture().isNull());
        QCOMPARE(C().ViewTabs->Value(), 1);

        // A file of no media kind: nothing shown, the shown kind kept.
        window->LoadMediaFile(Path("e notes.txt"), QStringLiteral("none"), QString(), false, false);
        // A "none" kind clears selmediafile and the rows but keeps selmediakind as "audio", with
        // no alert.
        QTRY_VERIFY(window->selmediafile.isEmpty());
        QCOMPARE(window->selmediakind, QStringLiteral("audio"));
        QCOMPARE(C().FilePropsList->rowCount(), 0);
        QVERIFY(alerts->alerts.isEmpty());
    }

    // Row 1 names a file removed after it was listed, so selecting it alerts while selmediafile
    // stays on the first picture. The test switches back to tab 0 at the end so that later tests
    // use the Browse list.
    void routesFromTheSearchListAndWarnsOfAMissingFile()
    {
        ThumbBrowser* found = C().SearchLister;
        found->DeleteAllRows();
        found->AddThumbnail(Path("a wide.jpg"), QStringLiteral("image"), QStringLiteral("JPEG"));
        const QString gone = Path("gone.jpg");
        QVERIFY(WriteAll(gone, Jpeg(HalfAndHalf(10, 10))));
        found->AddThumbnail(gone, QStringLiteral("image"), QStringLiteral("JPEG"));
        QFile::remove(gone);
        C().MediaTabs->SetValue(2);
        found->selectRow(0);
        QTRY_COMPARE(window->selmediafile, Path("a wide.jpg"));
        QTRY_COMPARE(Prop("Pixels: "), QStringLiteral("400 x 300"));
        found->selectRow(1);
        QTRY_COMPARE(AlertTexts(), QStringList{kTrouble});
        QCOMPARE(window->selmediafile, Path("a wide.jpg"));  // not loaded
        C().MediaTabs->SetValue(0);
    }

    void badPicturesKeepThePreviousOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("alert");
        QTest::newRow("zero-byte JPEG") << "zero.jpg" << QByteArray() << kTrouble;
        // Only the first 5000 bytes of the JPEG of Noise(256, 256), so the data ends partway
        // through.
        QTest::newRow("truncated JPEG") << "cut.jpg" << Jpeg(Noise(256, 256)).left(5000) << kTrouble;
        QTest::newRow("text named .png") << "text.png" << QByteArray("not a picture") << kTrouble;
        // A header claiming 30000 x 30000 pixels with no pixel data after it.
        QTest::newRow("30000 x 30000 PNG header") << "huge.png" << PngHeaderOnly(30000, 30000) << kTrouble;
        // A listed kind that no reader here understands: the file may be fine.
        QTest::newRow("SGI picture") << "plain.sgi" << QByteArray("\x01\xda\x00\x01", 4) + QByteArray(508, '\0')
                                     << QStringLiteral("Varolune cannot show this kind of picture.");
    }
    // Every row must end the same way: its alert, no selected file or rows, the canvas unchanged
    // and VaroPicture null. The folder listing is compared before and after, so a failed load
    // leaves no file behind in it.
    void badPicturesKeepThePreviousOne()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, alert);
        QTemporaryDir bad;
        const QString path = bad.filePath(name);
        QVERIFY(WriteAll(path, bytes));
        ShowPicture(QStringLiteral("a wide.jpg"));
        const QImage before = View()->Picture();
        const QStringList entries = QDir(bad.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        window->LoadMediaFile(path, QStringLiteral("image"), QStringLiteral("JPEG"), false, false);
        QTRY_COMPARE(AlertTexts(), QStringList{alert});
        QVERIFY(window->selmediafile.isEmpty());
        QCOMPARE(C().FilePropsList->rowCount(), 0);
        QCOMPARE(View()->Picture(), before);
        QVERIFY(window->VaroPicture.isNull());
        QCOMPARE(QDir(bad.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), entries);
        // With selmediafile cleared by the failure, zoom warns, which makes the second alert.
        window->ActionsZoom(QStringLiteral("50%"));
        QCOMPARE(AlertTexts().size(), 2);  // nothing shown any more
    }

    // A picture gone between the list's look at it and its opening: the
    // opening finds it missing and says so; the picture shown stays.
    void pictureGoneBeforeItOpensGivesTheAlert()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        const QImage before = View()->Picture();
        window->ViewImageFile(Path("gone before opening.jpg"), QStringLiteral("JPEG"), false, false);
        QTRY_COMPARE(AlertTexts(), QStringList{kTrouble});
        QVERIFY(window->selmediafile.isEmpty());
        QCOMPARE(C().FilePropsList->rowCount(), 0);
        QCOMPARE(View()->Picture(), before);
    }

    void commandsWithNothingShownWarn()
    {
        // Clearing selmediafile alone is enough for zoom and rotate to warn.
        window->selmediafile.clear();
        window->ActionsZoom(QStringLiteral("50%"));
        window->ActionsRotate(QStringLiteral("180°"));
        QCOMPARE(AlertTexts(), (QStringList{"Unable to zoom in/out.", "Unable to rotate."}));
        // A sound shown: zoom stores the percent, then warns; so do the others.
        C().ThumbsList->selectRow(RowOf(C().ThumbsList, QStringLiteral("d song.mp3")));
        QTRY_COMPARE(window->selmediakind, QStringLiteral("audio"));
        window->ActionsZoom(QStringLiteral("75%"));
        // The percent is stored even though zoom then warns, because a sound is shown.
        QCOMPARE(window->zoomImage, 75);
        window->ActionsRotate(QStringLiteral("90° CW"));
        window->SaveCurrentImage();
        window->ActionImgEffects();
        window->CopyShownMedia();
        window->PrintShownMedia();
        // mid(2) skips the two alerts from the first part, so these six follow the order of the
        // calls above.
        QCOMPARE(AlertTexts().mid(2), (QStringList{"Unable to zoom in/out.", "Unable to rotate.", "Unable to save the file.",
                                                   "Unable to open Image Effects.",
                                                   "Unable to copy item to the clipboard.", "Unable to print item."}));
    }

    void imageEffectsOpensANewWindow()
    {
        ShowPicture(QStringLiteral("a wide.jpg"));
        const auto before = QApplication::topLevelWidgets().size();
        // Two calls give two separate ImgEffectsWin windows rather than one reused window; both
        // are deleted at the end so none outlives the test.
        window->ActionImgEffects();
        window->ActionImgEffects();
        QList<ImgEffectsWin*> opened;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<ImgEffectsWin*>(w))
                opened << e;
        QCOMPARE(opened.size(), 2);
        QVERIFY(QApplication::topLevelWidgets().size() >= before + 2);
        qDeleteAll(opened);
    }
};

VARO_TEST_MAIN(TestMediaViewRouting)
#include "test_mediaview_routing.moc"
