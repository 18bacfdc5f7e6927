/*
 * Checks how VaroFormat sorts a name, a folder flag and a type code into a kind and a label, and
 * how Detect and DetectShown apply that to paths on disk. The rows cover every extension of the
 * table in both cases, names where an extension is found inside a longer one, folders against
 * package extensions, and which of code and extension wins. DetectShown is also checked for the
 * label it keeps in sftype between calls and for raising one Caution alert on a name that cannot
 * be read. Last, Detect is run from many threads at once and must give the same labels.
 */
#include "app/varoformat.h"
#include "app/varoformatui.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtConcurrent>

using VaroFormat::Classify;

class TestVaroFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Files by name alone (no type codes on Linux), every row of the table in
    // both cases, and the names whose extension is found inside a longer one.
    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        const struct { const char* ext; const char* kind; const char* label; } rows[] = {
            {".gif", "image", "GIF"}, {".pict", "image", "PICT"}, {".pct", "image", "PICT"},
            {".jpeg", "image", "JPEG"}, {".jpg", "image", "JPEG"}, {".jp2", "image", "JPEG 2000"},
            {".tif", "image", "TIFF"}, {".psd", "image", "Photoshop"}, {".png", "image", "PNG"},
            {".bmp", "image", "BMP"}, {".tga", "image", "Targa"}, {".m4a", "audio", "AAC"},
            {".m4p", "audio", "AAC"}, {".m4b", "audio", "AudioBook"}, {".mp3", "audio", "MP3"},
            {".mp2", "audio", "MP2"}, {".aif", "audio", "AIFF"}, {".wav", "audio", "WAVE"},
            {".wma", "audio", "Windows Media"}, {".mid", "audio", "MIDI"},
            {".mp4", "video", "MPEG-4"}, {".m4v", "video", "iTunes Video"},
            {".mov", "video", "QuickTime"}, {".avi", "video", "AVI"},
            {".wmv", "video", "Windows Media"}, {".dv", "video", "DV"},
            {".mpeg", "video", "MPEG"}, {".mpg", "video", "MPEG"}, {".cda", "audio", "CD Audio"},
        };
        // Each extension yields two rows, "file.gif" and "FILE.GIF", so case is checked for every
        // entry.
        for (const auto& row : rows) {
            const QString ext = QLatin1String(row.ext);
            QTest::newRow(row.ext) << "file" + ext << row.kind << row.label;
            QTest::newRow(qPrintable(ext.toUpper())) << "FILE" + ext.toUpper() << row.kind << row.label;
        }
        // "clip.mov.part" still reads as QuickTime though ".mov" is not last, ".hidden.png" as a
        // PNG image despite its leading dot, and "Viewer.app" as none when it is a file.
        const struct { const char* name; const char* kind; const char* label; } named[] = {
            {"IMG_0001.JPG", "image", "JPEG"}, {"Song.Mp3", "audio", "MP3"},
            {"notes.tiff", "image", "TIFF"}, {"x.aiff", "audio", "AIFF"},
            {"song.midi", "audio", "MIDI"}, {"clip.mov.part", "video", "QuickTime"},
            {"a.b.jpg", "image", "JPEG"}, {"readme", "none", "None"},
            {"archive.zip", "none", "None"}, {".hidden.png", "image", "PNG"},
            {"Viewer.app", "none", "None"},
        };
        for (const auto& row : named)
            QTest::newRow(row.name) << row.name << row.kind << row.label;
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        // The false flag marks a file and the empty code leaves the name alone to decide; no name
        // here may be reported as failed.
        const VaroFormat::Kind result = Classify(name, false, QString());
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.label, label);
        QVERIFY(!result.failed);
    }

    void folderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::newRow("plain") << "Music" << "folder" << "Folder";
        // A folder whose name carries a media extension stays a folder.
        QTest::newRow("media extension") << "Holiday.jpg" << "folder" << "Folder";
        QTest::newRow("package") << "Viewer.app" << "none" << "None";
        QTest::newRow("package upper") << "VIEWER.APP" << "none" << "None";
        // ".mov" comes before ".app" in this name, so it stays a folder.
        QTest::newRow("leftmost match wins") << "Slides.mov Tool.app" << "folder" << "Folder";
        // ".app" found at the start of ".application" is enough to give none.
        QTest::newRow("prefix of longer ext") << "My.application files" << "none" << "None";
        QTest::newRow("dvdproj") << "Show.dvdproj" << "none" << "None";
        QTest::newRow("last package ext") << "Tool.DCPROJ" << "none" << "None";
        QTest::newRow("mixed case package") << "Film.imovieproject" << "none" << "None";
        // Names beginning with a dot give an empty kind and label, even with a package extension.
        QTest::newRow("dot folder") << ".Trashes" << "" << "";
        QTest::newRow("dot folder with package ext") << ".x.app" << "" << "";
    }
    void folderNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        const VaroFormat::Kind result = Classify(name, true, QString());
        QCOMPARE(result.kind, kind);
        QCOMPARE(result.label, label);
    }

    // The earlier row wins, whether it was found by code or by extension.
    void typeCodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        // "song.mp3" with code "JPEG" gives JPEG, because the JPEG row comes before the MP3 row of
        // the table.
        QTest::newRow("code row first") << "song.mp3" << "JPEG" << "JPEG";
        QTest::newRow("extension row first") << "photo.jpg" << "MooV" << "JPEG";
        QTest::newRow("code only") << "track" << "MPG3" << "MP3";
        // Codes are four characters, a trailing blank or leading dot included.
        QTest::newRow("code with blank") << "x" << "M4V " << "iTunes Video";
        QTest::newRow("second code of a row") << "x" << "M4P " << "AAC";
        QTest::newRow("bmp code") << "x" << ".BMP" << "BMP";
        QTest::newRow("not bmpf") << "x" << "BMPf" << "None";
        // "a.gif" with code "Midi" gives GIF, since the GIF row is met first.
        QTest::newRow("midi behind earlier ext") << "a.gif" << "Midi" << "GIF";
        QTest::newRow("unknown code") << "x" << "ABCD" << "None";
    }
    void typeCodes()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(Classify(name, false, code).label, label);
    }

    // On disk: folders are told from files, and the GUI form keeps the label
    // of the previous item when the result is empty, and reports a failure once.
    void detectOnDisk()
    {
        const QString home = QDir::homePath();
        // mkpath makes Holiday.jpg a folder, so its extension must not make it an image.
        QVERIFY(QDir(home).mkpath("Holiday.jpg"));
        QVERIFY(QDir(home).mkpath(".Trashes"));
        QFile file(home + "/clip.MOV");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // A trailing slash still reads as the folder.
        QCOMPARE(VaroFormat::Detect(home + "/Holiday.jpg/").kind, QString("folder"));
        QCOMPARE(VaroFormat::DetectShown(home + "/clip.MOV"), QString("video"));
        QCOMPARE(VaroFormat::sftype, QString("QuickTime"));
        // .Trashes gives an empty result, so sftype keeps QuickTime from the call before.
        QCOMPARE(VaroFormat::DetectShown(home + "/.Trashes"), QString());
        QCOMPARE(VaroFormat::sftype, QString("QuickTime"));

        TestUtils::AlertRecorder recorder;
        // A lone high surrogate, 0xD800, makes a name that is not valid UTF-16; Detect marks it
        // failed, and DetectShown returns empty, keeps sftype and raises exactly one alert.
        const QString broken = home + "/bad" + QChar(0xD800) + ".jpg";
        QVERIFY(VaroFormat::Detect(broken).failed);
        QCOMPARE(VaroFormat::DetectShown(broken), QString());
        QCOMPARE(VaroFormat::sftype, QString("QuickTime"));
        QCOMPARE(recorder.alerts.size(), 1);
        QCOMPARE(recorder.alerts[0].kind, Platform::AlertRecord::Caution);
        QCOMPARE(recorder.alerts[0].message, QString("Error during file format detection."));
        QCOMPARE(recorder.alerts[0].explanation,
                 QString("One of the listed filenames is either corrupt or incorrect."));
        // Detection still works after a failure.
        QCOMPARE(VaroFormat::DetectShown(home + "/Holiday.jpg"), QString("folder"));
    }

    // Listing and search workers classify in parallel.
    void detectIsThreadSafe()
    {
        QStringList names;
        // The paths do not exist, so the label comes from the name alone; odd indices end in jpg
        // and even ones in mp3.
        for (int i = 0; i < 20000; ++i)
            names << QStringLiteral("/nowhere/f%1.%2").arg(i).arg(i % 2 ? "jpg" : "mp3");
        // blockingMapped keeps the input order, so labels[i] belongs to names[i].
        const QList<QString> labels = QtConcurrent::blockingMapped(
            names, [](const QString& n) { return VaroFormat::Detect(n).label; });
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(labels[i], QString(i % 2 ? "JPEG" : "MP3"));
    }
};

VARO_TEST_MAIN(TestVaroFormat)
#include "test_varoformat.moc"
