// Copies of pictures on the clipboard, as any window makes them: there at
// once, offered to other programs as a PNG made off the GUI thread, and the
// latest copy of the program kept whatever order their encodings end in.
#include "platform/pictureclipboard.h"
#include "platform/picturemimedata.h"
#include "testutils/testmain.h"

#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <QThreadPool>

namespace {

QImage Noise(int w, int h)
{
    QRandomGenerator rng(w * 7 + h);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, rng.generate());
    return image;
}

QClipboard* Board() { return QGuiApplication::clipboard(); }

void Settle()
{
    QVERIFY(PictureClipboard::Pool().waitForDone(60000));
    QCoreApplication::processEvents();
}

} // namespace

class TestPictureClipboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // There at once, for this program as the picture itself; other programs
    // are offered the PNG once made, never a picture for Qt to encode.
    void copyIsThereAtOnce()
    {
        Board()->setText(QStringLiteral("before"));
        const QImage picture = Noise(300, 200);
        PictureClipboard::Publish(picture);
        const QMimeData* mime = Board()->mimeData();
        QCOMPARE(Board()->image(), picture);
        QCOMPARE(PictureClipboard::OwnPicture(mime), picture);
        QVERIFY(!mime->hasText());
        QVERIFY(!mime->hasImage());
        Settle();
        QCOMPARE(Board()->mimeData()->formats(), QStringList{"image/png"});
        QVERIFY(!Board()->mimeData()->hasImage());
        QCOMPARE(QImage::fromData(Board()->mimeData()->data(QStringLiteral("image/png"))), picture);
    }

    // Copies made in turn, by windows that copy at once or have their
    // picture made first: the latest wins, the earlier encoding ending last.
    void latestCopyWins_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("kept");
        // L: copy the large picture; S: copy the small one; c: claim for the
        // large one; f: its picture comes; d: it fails; o: another program.
        QTest::newRow("large copy, then small") << "LS" << "S";
        QTest::newRow("claim, small copy, large comes") << "cSf" << "S";
        QTest::newRow("small copy, claim, large comes") << "Scf" << "L";
        QTest::newRow("small copy, claim, fails") << "Scd" << "";
        QTest::newRow("claim, large comes, small copy") << "cfS" << "S";
        QTest::newRow("large copy, another program") << "Lo" << "o";
    }

    void latestCopyWins()
    {
        QFETCH(QString, steps);
        QFETCH(QString, kept);
        const QImage large = Noise(2000, 1500);
        const QImage small = Noise(40, 30);
        quint64 claimed = 0;
        for (const QChar step : steps) {
            switch (step.toLatin1()) {
            case 'L': PictureClipboard::Publish(large); break;
            case 'S': PictureClipboard::Publish(small); break;
            case 'c':
                claimed = PictureClipboard::Claim();
                QVERIFY(PictureClipboard::IsPending(Board()->mimeData()));
                QVERIFY(Board()->mimeData()->formats().isEmpty());
                break;
            case 'f': PictureClipboard::Fill(claimed, large); break;
            case 'd': PictureClipboard::Drop(claimed); break;
            case 'o': Board()->setText(QStringLiteral("other")); break;
            }
        }
        Settle();
        const QMimeData* mime = Board()->mimeData();
        if (kept == QLatin1String("o")) {
            QCOMPARE(mime->text(), QStringLiteral("other"));
            return;
        }
        const QImage want = kept == QLatin1String("S") ? small : kept == QLatin1String("L") ? large : QImage();
        QCOMPARE(Board()->image(), want);
        if (want.isNull()) {
            QVERIFY(!mime || mime->formats().isEmpty());
            return;
        }
        QCOMPARE(QImage::fromData(mime->data(QStringLiteral("image/png"))), want);
    }
};

VARO_TEST_GUI_MAIN(TestPictureClipboard)
#include "test_pictureclipboard.moc"
