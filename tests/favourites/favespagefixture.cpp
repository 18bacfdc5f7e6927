// The Favorites page's shared test fixture: the standard favourites and
// their files, the main window showing them, and its rows read back.
#include "favespagefixture.h"

#include "app/prefstable.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "favourites/favesdoc.h"
#include "mainwindow/pagepanel.h"
#include "platform/filerefs.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

using namespace FavesFixture;

namespace FavesPageTest {

// Builds one favourite element as the file holds it. The path goes through Platform::EncodeFileRef
// into location, and every favourite gets the same fixed date. Name, kind, type and notes are
// inserted by arg() without escaping, so they must hold no markup characters.
QString Fave(const char* name, const char* kind, const char* type, const QString& file, const char* notes)
{
    return QStringLiteral("<file name=\"%1\" kind=\"%2\" type=\"%3\"><location>%4</location>"
                          "<notes>%5</notes><date>2024-05-06 07:08:09</date></file>")
        .arg(name, kind, type, Platform::EncodeFileRef(file), notes);
}

// The zero-delay timer fires once the event loop runs again, which is inside the loop of the sheet
// the next command opens. It then takes that sheet as the active modal widget, so it must be
// called before the command. QVERIFY here returns only from the lambda, so when no sheet is found,
// drive is not called and the failure is recorded.
void OnSheet(const std::function<void(QDialog*)>& drive)
{
    QTimer::singleShot(0, [drive] {
        auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(sheet);
        drive(sheet);
    });
}

// With no alerts the result is an empty string.
QString Headlines(const TestUtils::AlertRecorder& r)
{
    QStringList out;
    for (const auto& a : r.alerts)
        out << a.message;
    return out.join(QStringLiteral(" / "));
}

// Only a press is sent, no release. text is a character code that becomes the event's text, for
// example '\r' with Qt::Key_Return.
void PressKey(QWidget* list, int key, int text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(text)));
    QApplication::sendEvent(list, &press);
}

const QString kDeleteFave = QStringLiteral("Are you sure you want to delete the selected Favorite?");

} // namespace FavesPageTest

using namespace FavesPageTest;

QStringList FavesPageFixture::Rows() const
{
    QStringList out;
    for (int row = 0; row < List()->RowCount(); ++row)
        out << List()->Cell(row, ThumbModel::NameCol) + '=' + List()->Cell(row, ThumbModel::PathCol);
    return out;
}

// The rows are searched from the top and the first match wins, so with duplicate names only the
// earliest row is found. Returns -1 when no row has the name.
int FavesPageFixture::RowNamed(const QString& name) const
{
    for (int row = 0; row < List()->RowCount(); ++row) {
        if (List()->Cell(row, ThumbModel::NameCol) == name)
            return row;
    }
    return -1;
}

void FavesPageFixture::Select(const QString& name)
{
    const int row = RowNamed(name);
    // On failure QVERIFY2 returns from Select only, so the calling test keeps running with nothing
    // selected.
    QVERIFY2(row >= 0, qPrintable(name));
    List()->selectRow(row);
}

void FavesPageFixture::VerifyConsistent()
{
    for (int row = 0; row < List()->RowCount(); ++row) {
        // Each row's path is resolved again in the live document, so a path that has gone stale
        // after an edit fails here.
        const pugi::xml_node node =
            FavesDoc::Resolve(VaroGlobals::favesxml, List()->Cell(row, ThumbModel::PathCol));
        QVERIFY2(node, qPrintable(Rows().join(", ")));
        QCOMPARE(QString::fromUtf8(node.attribute("name").value()), List()->Cell(row, ThumbModel::NameCol));
        // A row whose kind is "category" must name a cat element, and every other row a file
        // element.
        QCOMPARE(QString::fromUtf8(node.name()),
                 List()->Cell(row, ThumbModel::KindCol) == "category" ? QString("cat") : QString("file"));
    }
    const QStringList shown = Rows();
    // "0" stands for the top level; any other value is a node path, which is resolved again and
    // relisted under the directory label's current text.
    const QString level = window->selfavecat;
    if (level == "0") {
        window->LoadFavorites();
    } else {
        window->LoadFaveCategory(FavesDoc::Resolve(VaroGlobals::favesxml, level), level,
                                 C().FaveDirLabel->text());
    }
    // The list must equal a relisting of the same level.
    QCOMPARE(Rows(), shown);
    // FreshStart and Memory both wait for pending saves, so this compares the settled file with
    // the document in memory.
    QCOMPARE(FreshStart(), Memory());
}

void FavesPageFixture::Start(const QString& body)
{
    // The document goes into memory and the file before the window is built.
    Put(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>" + body + "</favorites>").toUtf8());
    window = std::make_unique<Varolune>();
    window->show();
    C().MediaTabs->SetValue(1);
}

QString FavesPageFixture::Standard() const
{
    // Top level: A, category First holding F1, folder B, category Second holding C, D and G, then
    // E. D and E point at gone.jpg, which initTestCase never creates. F1 and G share song.mp3.
    return Fave("A", "image", "JPEG", home + "/pics/a.jpg", "sunny")
        + "<cat name=\"First\">" + Fave("F1", "audio", "MP3", home + "/song.mp3") + "</cat>"
        + Fave("B", "folder", "Folder", home + "/pics")
        + "<cat name=\"Second\">" + Fave("C", "image", "JPEG", home + "/pics/c.jpg")
        + Fave("D", "image", "JPEG", home + "/gone.jpg", "lost") + Fave("G", "audio", "MP3", home + "/song.mp3")
        + "</cat>" + Fave("E", "image", "JPEG", home + "/gone.jpg", "still here");
}

void FavesPageFixture::initTestCase()
{
    // Destroying the window in cleanup must not end the application between tests.
    qApp->setQuitOnLastWindowClosed(false);
    // home is canonical, so paths built on it contain no symbolic links or dot segments.
    home = QFileInfo(QDir::homePath()).canonicalFilePath();
    QDir().mkpath(home + "/pics");
    QImage red(8, 6, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(home + "/pics/a.jpg"));
    QVERIFY(red.save(home + "/pics/c.jpg"));
    // song.mp3 is left empty and is closed when the QFile goes out of scope.
    QFile song(home + "/song.mp3");
    QVERIFY(song.open(QIODevice::WriteOnly));
    QDir().mkpath(VaroGlobals::PrefsFolder());
    VaroThumbCache::CreateDB(VaroGlobals::PrefsFolderItem(VaroGlobals::ThumbCacheFileName));
}

void FavesPageFixture::init()
{
    // Preferences go back to their defaults before each test, so no test inherits another's
    // settings.
    VaroGlobals::SetPrefDefaults();
    Start(Standard());
}

void FavesPageFixture::cleanup()
{
    // The window is destroyed before the document is reset; the next init loads a fresh document.
    window.reset();
    VaroGlobals::favesxml.reset();
}
