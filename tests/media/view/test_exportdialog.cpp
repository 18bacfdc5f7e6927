// The export's save dialog played through its hooks: the file that will be
// written is asked about whenever it exists and is not the name the dialog
// confirmed, and No (or a cancelled dialog) gives nothing to write.
#include "media/view/mediadialogs.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>

// Each row replaces both dialog hooks, calls `AskExportTarget` once in an empty temporary folder,
// and then compares what was suggested, what was asked about and what would be written.
class TestExportDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asksAboutTheFileWritten_data()
    {
        QTest::addColumn<QString>("typed");       // what the dialog confirmed ("" = cancelled)
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<bool>("replace");        // the answer to the replace question
        QTest::addColumn<QString>("asked");       // the file asked about ("" = none)
        QTest::addColumn<QString>("written");     // the target ("" = nothing)
        const QString png = QStringLiteral("PNG (*.png)");
        const QString jpeg = QStringLiteral("JPEG (*.jpeg)");
        // "v1.final" is not taken as a name with the extension ".final": the PNG filter adds
        // ".png", so "v1.final.png" is the file asked about.
        QTest::newRow("dotted name, its png exists, No")
            << "v1.final" << png << QStringList{"v1.final.png"} << false << "v1.final.png" << "";
        QTest::newRow("dotted name, its png exists, Yes")
            << "v1.final" << png << QStringList{"v1.final.png"} << true << "v1.final.png" << "v1.final.png";
        QTest::newRow("bare name, the filter's file exists, No")
            << "photo" << jpeg << QStringList{"photo.jpeg", "photo.png"} << false << "photo.jpeg" << "";
        // Only "photo.png" exists, and the JPEG filter targets "photo.jpeg", so nothing is asked.
        QTest::newRow("bare name, only another type exists")
            << "photo" << jpeg << QStringList{"photo.png"} << false << "" << "photo.jpeg";
        QTest::newRow("dotted name, nothing there") << "v1.final" << png << QStringList{} << false << ""
                                                    << "v1.final.png";
        // A name that already carries an extension is kept even under the PNG filter. Because the
        // dialog confirmed that very name, no question follows.
        QTest::newRow("the name confirmed is the one written")
            << "shot.jpg" << png << QStringList{"shot.jpg"} << false << "" << "shot.jpg";
        // Cancelling asks nothing, even though `replace` would say Yes.
        QTest::newRow("cancelled") << "" << png << QStringList{"v1.final.png"} << true << "" << "";
    }

    void asksAboutTheFileWritten()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QStringList, existing);
        QFETCH(bool, replace);
        QFETCH(QString, asked);
        QFETCH(QString, written);
        // A new temporary folder for each row keeps files from one row out of the next.
        QTemporaryDir dir;
        for (const QString& name : existing) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The "old" contents are read back at the end to show that asking writes nothing.
            f.write("old");
        }
        QStringList suggestions;
        // An empty `typed` makes the hook return an empty path, which plays a cancelled dialog.
        MediaDialogs::SetSaveHook([&](const QString& suggested, const QStringList&, QString* chosen) {
            suggestions << suggested;
            *chosen = filter;
            return typed.isEmpty() ? QString() : dir.filePath(typed);
        });
        QStringList questions;
        MediaDialogs::SetReplaceHook([&](const QString& path) {
            questions << path;
            return replace;
        });
        const auto target = MediaDialogs::AskExportTarget(nullptr, dir.filePath(QStringLiteral("shown.png")));
        // The hooks are cleared before any comparison. A failing QCOMPARE returns early and would
        // otherwise leave hooks capturing this function's locals.
        MediaDialogs::SetSaveHook({});
        MediaDialogs::SetReplaceHook({});
        QCOMPARE(suggestions, QStringList{dir.filePath(QStringLiteral("shown.png"))});
        QCOMPARE(questions, asked.isEmpty() ? QStringList() : QStringList{dir.filePath(asked)});
        // A row that expects nothing to be written requires `target` to be empty, not merely to
        // carry an empty path.
        QCOMPARE(target ? target->path : QString(), written.isEmpty() ? QString() : dir.filePath(written));
        for (const QString& name : existing) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
    }
};

VARO_TEST_GUILESS_MAIN(TestExportDialog)
#include "test_exportdialog.moc"
