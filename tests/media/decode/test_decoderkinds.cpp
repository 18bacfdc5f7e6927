// Valid pictures of every listed kind, in the forms people's files take,
// decoded as the view and the thumbnails decode them (through the decoder
// process for every kind but JPEG) and as a pasted offer: each arrives in a
// form the program draws, upright, in its own colours and alpha, and
// reduced by area when it is shown smaller.
#include "decoderkindsfixture.h"
#include "effects/editor/picturework.h"
#include "media/decode/decoderhost.h"
#include "media/decode/decoderwire.h"
#include "media/decode/picturedecoder.h"
#include "testutils/testmain.h"

#include <QScopeGuard>
#include <functional>

class TestDecoderKinds : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QList<DecoderKinds::Row> m_rows;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_rows = DecoderKinds::Make(m_dir.path());
    }

    void everyKindShowsTrue_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < m_rows.size(); ++i)
            QTest::newRow(qPrintable(m_rows[i].name)) << i;
    }
    void everyKindShowsTrue()
    {
        QFETCH(int, row);
        const DecoderKinds::Row& r = m_rows[row];
        if (!r.missing.isEmpty())
            QSKIP(qPrintable(r.missing));
        const QString wrong = DecoderKinds::WrongForm(r);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        const QSize full = r.pattern.size;
        struct Way {
            const char* name;
            std::function<DecodedPicture()> decode;
        };
        const QList<Way> ways = {
            {"full size", [&] { return PictureDecoder::Decode(r.path); }},
            {"fitted", [&] { return PictureDecoder::Decode(r.path, full / 2); }},
            {"thumbnail", [&] { return PictureDecoder::DecodeSmall(r.path, qMax(full.width(), full.height()) / 4); }},
        };
        for (const Way& way : ways) {
            const DecodedPicture pic = way.decode();
            const QByteArray where = QByteArray(way.name) + ": ";
            QVERIFY2(pic.failure == PictureFailure::None,
                     (where + "failure " + QByteArray::number(int(pic.failure))).constData());
            QCOMPARE(pic.fullSize, full);
            QVERIFY2(DecoderWire::IsWireFormat(pic.image.format()),
                     (where + "format " + QByteArray::number(int(pic.image.format()))).constData());
            if (qstrcmp(way.name, "full size") == 0)
                QCOMPARE(pic.image.size(), full);
            else
                QVERIFY2(pic.IsReduced(), where.constData());
            const QString mismatch = DecoderKinds::Mismatch(pic.image, r);
            QVERIFY2(mismatch.isEmpty(), qPrintable(where + mismatch.toUtf8()));
        }
        if (r.pastable && qMax(full.width(), full.height()) < 1000) {
            // Pasted into the effects window, from another program's offer.
            const PictureWork::ClipboardPicture pasted = PictureWork::DecodeClipboardBytes(DecoderKinds::ReadAll(r.path));
            QCOMPARE(pasted.failure, PictureWork::PasteFailure::None);
            QCOMPARE(pasted.picture.size(), full);
            const QString mismatch = DecoderKinds::Mismatch(pasted.picture, r);
            QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("pasted: ") + mismatch));
        }
    }

    // The decoder's ImageMagick limits are the program's whatever the
    // temporary folder is: with /tmp read-only or full, the large pictures
    // a system policy would refuse still show.
    void largeKindsShowWhateverTmpIs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        const QList<std::pair<const char*, const char*>> narrowed = {{"read-only", VAROLUNE_READONLY_TMP},
                                                                     {"full", VAROLUNE_FULL_TMP}};
        for (const auto& [tmp, program] : narrowed)
            for (const char* name : {"CMYK PSD with alpha of 3508 x 4961", "JPEG 2000 of 16500 x 1000"})
                QTest::addRow("%s, /tmp %s", name, tmp) << QString::fromUtf8(program) << QString::fromUtf8(name);
    }
    void largeKindsShowWhateverTmpIs()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        if (QProcess::execute(program, {QStringLiteral("--probe")}) != 0)
            QSKIP("no mount namespace of its own can be made here");
        const auto row = std::find_if(m_rows.begin(), m_rows.end(), [&](const DecoderKinds::Row& r) { return r.name == name; });
        QVERIFY(row != m_rows.end());
        if (!row->missing.isEmpty())
            QSKIP(qPrintable(row->missing));
        const DecoderHost::Limits normal = DecoderHost::CurrentLimits();
        const auto restore = qScopeGuard([&] { DecoderHost::SetLimits(normal); });
        DecoderHost::Limits narrowed = normal;
        narrowed.program = program;
        narrowed.starter = true;
        DecoderHost::SetLimits(narrowed);
        const DecodedPicture pic = PictureDecoder::Decode(row->path);
        QCOMPARE(pic.failure, PictureFailure::None);
        QCOMPARE(pic.image.size(), row->pattern.size);
        const QString mismatch = DecoderKinds::Mismatch(pic.image, *row);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
};

VARO_TEST_GUI_MAIN(TestDecoderKinds)
#include "test_decoderkinds.moc"
