// Benchmark of the favourites: a favourites file of N favourites in 100
// categories (a tenth of them at the top level among the categories, the
// rest spread over the categories), listed into the real main window on the
// offscreen platform, then one add, one edit and one delete, each saved
// atomically to the favourites file.
//
//   faves [N]          (default 10000)
//   faves --startup N  (a start of the program with a favourites file of N
//                       favourites: startup_window_ms from the process's
//                       start until the main window is shown, and
//                       startup_peak_mb, the start's memory at its most;
//                       before it load_references_ms, a file of 32 MB of
//                       references to a one-character entity loaded, and
//                       load_same_size_text_ms, plain text of that size)
//   faves --shot DIR   (pictures of the Favorites page with two categories and
//                       of the favourite sheet, for a look; no figures)
//   faves --stall N    (N favourites at the top level, each a photo of its own
//                       edited since its thumbnail was cached: Refresh List on
//                       the Favorites page until every thumbnail is made again)
//
// --stall prints gui_max_stall_ms (the longest time the window went without
// its event loop, from the listing to the last thumbnail), fill_ms (that
// whole time) and rows.
//
// Prints one figure a line as "name: value": load_text_ms (reading the
// file's text into the document, as a start does), list_ms (the top level),
// list_category_ms (one category), list_max_stall_ms (the longest wait of
// the window while either was listed), add_ms, edit_ms, move_ms (an edit
// that moves a favourite of the top level into a category) and delete_ms
// (each command's time on the window's thread), command_ms (the slowest of
// them),
// command_max_stall_ms (the longest wait of the window from the first
// command to the last), saving_max_stall_ms (the longest wait after them, until
// every save has landed), saved_ms (from the first command until then);
// add_stall_ms, move_stall_ms and delete_stall_ms (each command once more on
// its own, its row selected beforehand: the longest wait of the window from
// the command until its save has landed), add_cpu_ms, move_cpu_ms and
// delete_cpu_ms (the window thread's processor time in each of those
// commands, which a busy machine does not lengthen);
// rename_category_stall_ms and delete_category_stall_ms (a category holding
// all N favourites renamed, then deleted) and delete_deep_category_stall_ms
// (a category nesting 8,000,000 deep deleted): the longest wait of the window
// from the command until its save has landed (goal: 50 ms), with their
// _cpu_ms as above; every _stall_ms also waits until what was deleted is
// freed;
// file_kb (the favourites file), rss_mb and peak_mb (the process's memory
// after those commands and at its most until then), then the figures of
// --startup for that file.
#include "guistall.h"
#include "testutils/memoryfigures.h"

#include "app/prefstable.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "favourites/editdirwin.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "mainwindow/pagepanel.h"
#include "ui/controls/pillbutton.h"
#include "mainwindow/varolune.h"
#include "platform/alerts.h"
#include "platform/filerefs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtConcurrent>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <time.h>
#include <unistd.h>
#if __has_include("app/favesfilesaver.h")
#include "app/favesfilesaver.h"
#define FAVES_SAVED_ON_A_THREAD 1
#endif

namespace {

void Print(const char* name, double value)
{
    std::printf("%s: %.1f\n", name, value);
    std::fflush(stdout);
}

// Every save handed over has landed; at once where saves are made in the
// command itself.
bool SavesLanded()
{
#ifdef FAVES_SAVED_ON_A_THREAD
    return FavesFileSaver::Instance().Finish(0);
#else
    return true;
#endif
}

// Milliseconds since the process started (from /proc: the start time in
// clock ticks after boot, against the uptime).
double ProcessAgeMs()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    QList<QByteArray> fields = QByteArray::fromStdString(line.substr(close + 2)).split(' ');
    const double startTicks = fields.value(19).toDouble();
    std::ifstream uptime("/proc/uptime");
    double up = 0;
    uptime >> up;
    return (up - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// Favourites of several kinds over a few real files: pictures (looked up in
// the thumbnail cache), songs, folders and missing files.
QByteArray MakeDocument(int n, const QString& media)
{
    const QString kinds[][3] = {{"image", "JPEG", media + "/photo.jpg"},
                                {"audio", "MP3", media + "/song.mp3"},
                                {"folder", "Folder", media},
                                {"image", "JPEG", media + "/gone.jpg"}};
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("favorites");
    const int categories = 100;
    const int top = n / 10;
    QVector<pugi::xml_node> cats;
    for (int i = 0; i < n; ++i) {
        const auto& k = kinds[i % 4];
        const FavesDoc::Favourite fave{QStringLiteral("Favourite %1").arg(i), k[0], k[1],
                                       Platform::FileRefText(k[2]), QStringLiteral("notes %1").arg(i),
                                       QStringLiteral("2024-05-06 07:08:09")};
        if (i < top) {
            if (i % (top / categories + 1) == 0 && cats.size() < categories)
                cats.append(FavesDoc::AppendCategory(doc, QStringLiteral("Category %1").arg(cats.size() + 1)));
            FavesDoc::AppendFavourite(root, fave);
        } else {
            while (cats.size() < categories)
                cats.append(FavesDoc::AppendCategory(doc, QStringLiteral("Category %1").arg(cats.size() + 1)));
            FavesDoc::AppendFavourite(cats[i % categories], fave);
        }
    }
    return XmlFile::Text(doc);
}

// A small document: two categories and a few favourites, one of them gone.
int Shots(const QString& dir, const QString& media)
{
    const auto fave = [&media](const char* name, const char* kind, const char* type, const QString& file) {
        return FavesDoc::Favourite{QString::fromUtf8(name), QString::fromLatin1(kind), QString::fromLatin1(type),
                                   Platform::FileRefText(file), QStringLiteral("."),
                                   QStringLiteral("2024-05-06 07:08:09")};
    };
    pugi::xml_document& doc = VaroGlobals::favesxml;
    doc.reset();
    pugi::xml_node root = doc.append_child("favorites");
    FavesDoc::AppendFavourite(root, fave("Harbour at dusk", "image", "JPEG", media + QStringLiteral("/photo.jpg")));
    pugi::xml_node trips = FavesDoc::AppendCategory(doc, QStringLiteral("Trips"));
    FavesDoc::AppendFavourite(trips, fave("Song", "audio", "MP3", media + QStringLiteral("/song.mp3")));
    FavesDoc::AppendFavourite(root, fave("Media folder", "folder", "Folder", media));
    FavesDoc::AppendCategory(doc, QString::fromUtf8("Family & Friends"));
    FavesDoc::AppendFavourite(root, fave("Lost picture", "image", "JPEG", media + QStringLiteral("/gone.jpg")));
    VaroGlobals::SaveFavesFile();
    Varolune window;
    window.show();
    window.Controls().FavesTab->Pressed();
    window.FavesTab_MouseDown();
    window.FavesTab_MouseUp();
    window.Controls().FSelNoteBtn->Pressed = true;
    window.FSelNoteBtn_Action();
    window.Controls().FavesLister->selectRow(0);
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    window.grab().save(dir + QStringLiteral("/favorites-page.png"));
    EditFaveWin sheet(&window);
    sheet.setWindowTitle(QStringLiteral("Edit Favorite"));
    sheet.newfave = false;
    sheet.favenode = FavesDoc::Resolve(doc, QStringLiteral("favorites/cat[1]/file[1]"));
    sheet.FaveNameField->setText(QStringLiteral("Song"));
    sheet.favefile = media + QStringLiteral("/song.mp3");
    sheet.ShowSource(sheet.favefile);
    sheet.NotesField->setPlainText(QStringLiteral("Heard on the ferry."));
    sheet.PopulateMenu();
    sheet.SetTimeStamp(QStringLiteral("2024-05-06 07:08:09"));
    sheet.show();
    QCoreApplication::processEvents();
    sheet.grab().save(dir + QStringLiteral("/favourite-sheet.png"));
    std::printf("# pictures in %s\n", qPrintable(dir));
    return 0;
}

// N photos whose thumbnails were cached and which were edited since, so
// listing them has every thumbnail made again; their favourites at the top.
int Stall(int n, const QString& media)
{
    QImage photo(400, 300, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient g(0, 0, 400, 300);
    g.setColorAt(0, QColor(30, 120, 200));
    g.setColorAt(1, QColor(240, 200, 90));
    painter.fillRect(photo.rect(), g);
    painter.end();
    const QString first = media + QStringLiteral("/edited 00000.jpg");
    photo.save(first, "JPG", 88);
    QStringList paths{first};
    for (int i = 1; i < n; ++i) {
        paths << QStringLiteral("%1/edited %2.jpg").arg(media).arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(first, paths.last());
    }
    QtConcurrent::blockingMap(paths, [](const QString& path) {
        VaroThumbCache::CreateThumb(path, QStringLiteral("image"));
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
    });
    pugi::xml_document& doc = VaroGlobals::favesxml;
    doc.reset();
    pugi::xml_node root = doc.append_child("favorites");
    for (int i = 0; i < n; ++i)
        FavesDoc::AppendFavourite(root, {QStringLiteral("Edited %1").arg(i), QStringLiteral("image"),
                                         QStringLiteral("JPEG"), Platform::FileRefText(paths[i]),
                                         QStringLiteral("."), QStringLiteral("2024-05-06 07:08:09")});
    VaroGlobals::SaveFavesFile();
    std::printf("# %d favourites at the top level, photos edited since they were cached\n", n);

    Varolune window;
    window.resize(1000, 700);
    window.show();
    window.Controls().MediaTabs->SetValue(1);
    QCoreApplication::processEvents();
    ThumbBrowser* list = window.Controls().FavesLister;
    const auto allMade = [list, n] {
        if (list->RowCount() != n)
            return false;
        // Current in the cache when listed, or made by the second pass.
        for (int row = 0; row < n; ++row) {
            const ThumbRow& r = list->Model()->Row(row);
            if (r.state != ThumbRow::Cached && (r.picture.isNull() || r.picture.width() == 64))
                return false;
        }
        return true;
    };
    // The window's start listed them already; Refresh List lists them again
    // with every thumbnail stale once more.
    QElapsedTimer wait;
    wait.start();
    while (!allMade() && wait.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (const QString& path : std::as_const(paths)) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(7200), QFileDevice::FileModificationTime);
    }
    GuiStallProbe stall;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (allMade() || wait.elapsed() > 600000)
            loop.quit();
    });
    QTimer::singleShot(0, &window, [&window] { window.ActionsEdit(QStringLiteral("Refresh List")); });
    stall.Start();
    wait.restart();
    poll.start(20);
    loop.exec();
    const qint64 stallMs = stall.Stop();
    const qint64 fillMs = wait.elapsed();
    std::printf("rows: %d\n", list->RowCount());
    std::printf("all_made: %s\n", allMade() ? "yes" : "no");
    std::printf("fill_ms: %lld\n", static_cast<long long>(fillMs));
    std::printf("gui_max_stall_ms: %lld\n", static_cast<long long>(stallMs));
    return 0;
}

// A start of the program in a process of its own, on the sandbox the
// parent made: the time from the process's start until the main window is
// shown.
int StartupChild(int argc, char* argv[])
{
    VaroApp app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Platform::SetAlertHook([](const Platform::AlertRecord&) { return 0; });
    app.Event_Open();
    const double shownMs = ProcessAgeMs();
    if (!app.MainWindow() || !app.MainWindow()->isVisible()) {
        std::printf("# no window\n");
        return 1;
    }
    std::printf("startup_window_ms: %.1f\n", shownMs);
    std::printf("startup_peak_mb: %.1f\n", MemoryFigures::PeakMb());
    std::printf("# favourites at the top level: %d\n",
                int(std::distance(VaroGlobals::favesxml.document_element().begin(),
                                  VaroGlobals::favesxml.document_element().end())));
    std::fflush(stdout);
    // Quit waits for the saves; none is under way.
    return 0;
}

// A favourites file of 32 MB whose text is all references to one entity of
// one character, and plain text of the same size: the time each takes to
// load, as a start loads them.
void ReferencesFigures()
{
    constexpr int kReferences = 11000000;
    const QByteArray references = "<!DOCTYPE favorites [<!ENTITY a \"x\">]><favorites><cat name=\"x\">"
        + QByteArray("&a;").repeated(kReferences) + "</cat></favorites>";
    const QByteArray plain = "<favorites><cat name=\"x\">" + QByteArray(references.size() - 43, 'x') + "</cat></favorites>";
    const auto loadMs = [](const QByteArray& text) {
        pugi::xml_document doc;
        QElapsedTimer took;
        took.start();
        const bool loaded = XmlFile::LoadText(doc, text);
        const double ms = took.nsecsElapsed() / 1e6;
        return loaded ? ms : -1.0;
    };
    std::printf("# 32 MB of references (%d), and plain text of %.1f MB\n", kReferences, plain.size() / 1e6);
    Print("load_references_ms", loadMs(references));
    Print("load_same_size_text_ms", loadMs(plain));
}

int Startup(int n, const QString& media)
{
    ReferencesFigures();
    pugi::xml_document doc;
    XmlFile::LoadText(doc, MakeDocument(n, media));
    const QByteArray text = XmlFile::Text(doc);
    QFile file(VaroGlobals::PrefsFolderItem(VaroGlobals::FavesFileName));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    file.close();
    std::printf("# a start with %d favourites, a file of %.1f MB\n", n, text.size() / 1e6);
    // The media check's plug-in registry is kept between runs, so the start
    // is one of a program that ran before on this machine.
    qputenv("GST_REGISTRY", QDir::tempPath().toLocal8Bit() + "/varobench-faves-gst-registry.bin");
    for (int run = 0; run < 2; ++run) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--startup-child")});
        child.waitForFinished(120000);
        if (run == 1)
            std::printf("%s", child.readAllStandardOutput().constData());
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--startup-child") == 0)
        return StartupChild(argc, argv);
    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/varobench-faves-XXXXXX"));
    qputenv("HOME", sandbox.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (sandbox.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (sandbox.path() + QStringLiteral("/cache")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QString shotDir = app.arguments().value(1) == QLatin1String("--shot") ? app.arguments().value(2) : QString();
    const int n = qMax(100, app.arguments().value(1, QStringLiteral("10000")).toInt());

    const QString media = sandbox.path() + QStringLiteral("/media");
    QDir().mkpath(media);
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    photo.save(media + QStringLiteral("/photo.jpg"));
    QFile(media + QStringLiteral("/song.mp3")).open(QIODevice::WriteOnly);
    QDir().mkpath(VaroGlobals::PrefsFolder());
    VaroThumbCache::CreateDB(VaroGlobals::PrefsFolderItem(VaroGlobals::ThumbCacheFileName));
    VaroGlobals::SetPrefDefaults();
    if (!shotDir.isEmpty())
        return Shots(shotDir, media);
    if (app.arguments().value(1) == QLatin1String("--stall"))
        return Stall(qMax(1, app.arguments().value(2, QStringLiteral("1000")).toInt()), media);
    if (app.arguments().value(1) == QLatin1String("--startup"))
        return Startup(qMax(1, app.arguments().value(2, QStringLiteral("100000")).toInt()), media);
    XmlFile::LoadText(VaroGlobals::favesxml, MakeDocument(n, media));
    VaroGlobals::SaveFavesFile();
    Platform::SetAlertHook([](const Platform::AlertRecord&) { return 0; });
    double loadTextMs = 0;
    {
        QFile file(VaroGlobals::PrefsFolderItem(VaroGlobals::FavesFileName));
        file.open(QIODevice::ReadOnly);
        const QByteArray text = file.readAll();
        pugi::xml_document doc;
        QElapsedTimer load;
        load.start();
        XmlFile::LoadText(doc, text);
        loadTextMs = load.nsecsElapsed() / 1e6;
    }

    Varolune window;
    window.show();
    window.Controls().MediaTabs->SetValue(1);
    QCoreApplication::processEvents();
    std::printf("# %d favourites, %d at the top level, 100 categories\n", n, n / 10);

    // A level comes a part per turn of the event loop: listed once every part is in.
    const auto listed = [&window] {
        while (window.faveListing)
            QCoreApplication::processEvents();
    };
    GuiStallProbe listStall;
    QElapsedTimer t;
    t.start();
    window.LoadFavorites();
    listed();
    const double listMs = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const QString catPath = QStringLiteral("favorites/cat[50]");
    t.restart();
    window.LoadFaveCategory(FavesDoc::Resolve(VaroGlobals::favesxml, catPath), catPath, QStringLiteral("Category 50"));
    listed();
    const double catMs = t.nsecsElapsed() / 1e6;
    const qint64 listStallMs = listStall.Stop();
    const int catRows = window.Controls().FavesLister->RowCount();
    window.LoadFavorites();
    listed();
    ThumbBrowser* list = window.Controls().FavesLister;
    std::printf("# top level rows %d, category rows %d\n", list->RowCount(), catRows);

    // The commands one after the other, as quickly as a user could, then
    // until their saves have landed.
    // The list goes on looking up its rows' files and thumbnails after the
    // listing; the commands come once that is done, so their figures are
    // their own.
    {
        GuiStallProbe settling;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("# after the listing, while the list looked up its rows: longest wait %lld ms\n",
                    static_cast<long long>(settling.Stop()));
    }
    GuiStallProbe commandStall;
    QElapsedTimer saved;
    saved.start();
    // Adds a favourite at the top level through the favourite sheet; the
    // command's time.
    const auto add = [&](const QString& name) {
        EditFaveWin sheet(&window);
        sheet.newfave = true;
        sheet.favefile = media + QStringLiteral("/photo.jpg");
        sheet.favekind = QStringLiteral("image");
        sheet.favetype = QStringLiteral("JPEG");
        sheet.FaveNameField->setText(name);
        sheet.PopulateMenu();
        t.restart();
        sheet.SaveBtn_Action();
        const double ms = t.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        return ms;
    };
    const double addMs = add(QStringLiteral("Added"));
    // Edits a row through the favourite sheet, into the category at that
    // place of the sheet's menu (0: where it is); the command's time.
    const auto editRow = [&](int row, const QString& name, int category) {
        list->selectRow(row);
        EditFaveWin sheet(&window);
        sheet.newfave = false;
        sheet.favenode = FavesDoc::Resolve(VaroGlobals::favesxml, list->Cell(row, 5));
        sheet.favefile = media + QStringLiteral("/song.mp3");
        sheet.favekind = QStringLiteral("audio");
        sheet.favetype = QStringLiteral("MP3");
        sheet.FaveNameField->setText(name);
        sheet.PopulateMenu();
        if (category > 0)
            sheet.CatMenu->setCurrentIndex(category);
        t.restart();
        sheet.SaveBtn_Action();
        const double ms = t.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        return ms;
    };
    // Edit the middle row of the top level in place, then move the next
    // favourite into a category.
    const int middle = list->RowCount() / 2 + (list->Cell(list->RowCount() / 2, 3) == QLatin1String("category"));
    const double editMs = editRow(middle, QStringLiteral("Edited"), 0);
    const int next = middle + 1 + (list->Cell(middle + 1, 3) == QLatin1String("category"));
    const double moveMs = editRow(next, QStringLiteral("Moved"), 50);
    // Delete the edited row (the question answered "Delete").
    list->selectRow(middle);
    t.restart();
    window.ActionsFaves(QStringLiteral("Delete Favorite"));
    const double deleteMs = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    const qint64 commandStallMs = commandStall.Stop();
    GuiStallProbe savingStall;
    while (!SavesLanded())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    const double savedMs = saved.nsecsElapsed() / 1e6;
    const qint64 savingStallMs = savingStall.Stop();

    // Each command alone, its row selected and settled first: the longest
    // wait of the window from the command until its save has landed.
    const auto settle = [](int ms) {
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The window thread's processor time in the command itself: on a busy
    // machine the stall also holds the time the thread waited for a core.
    const auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    double commandCpuMs = 0;
    const auto stallOf = [&settle, &threadMs, &commandCpuMs](const std::function<void()>& command) {
        settle(300);
        GuiStallProbe probe;
        QTimer::singleShot(0, [&] {
            const double before = threadMs();
            command();
            commandCpuMs = threadMs() - before;
        });
        settle(300);
        QElapsedTimer wait;
        wait.start();
        while (!SavesLanded() && wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // What a command deleted may be freed over turns of the loop; until
        // then it waits after the document element (the declaration, if
        // any, stands before it).
        const pugi::xml_document& doc = VaroGlobals::favesxml;
        while (doc.document_element().next_sibling() && wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(100);
        return double(probe.Stop());
    };
    const double addStall = stallOf([&] { add(QStringLiteral("Added again")); });
    const double addCpu = commandCpuMs;
    const int third = list->RowCount() / 3 + (list->Cell(list->RowCount() / 3, 3) == QLatin1String("category"));
    list->selectRow(third);
    const double moveStall = stallOf([&] { editRow(third, QStringLiteral("Moved again"), 60); });
    const double moveCpu = commandCpuMs;
    list->selectRow(third);
    const double deleteStall = stallOf([&] { window.ActionsFaves(QStringLiteral("Delete Favorite")); });
    const double deleteCpu = commandCpuMs;

    // The figures of the document of N favourites, before it is replaced.
    const double fileKb = QFileInfo(VaroGlobals::PrefsFolderItem(VaroGlobals::FavesFileName)).size() / 1024.0;
    const double rssMb = MemoryFigures::RssMb();
    const double peakMb = MemoryFigures::PeakMb();

    // A category of N favourites, renamed and then deleted, and a category
    // nesting 8,000,000 deep, deleted: the window's longest wait from each
    // command until its save has landed and the deleted elements are freed.
    const auto putDocument = [&](pugi::xml_document& doc) {
        VaroGlobals::favesxml.reset(doc);
        VaroGlobals::SaveFavesFile();
        window.LoadFavorites();
        listed();
        settle(1000);
    };
    {
        pugi::xml_document doc;
        doc.append_child("favorites");
        pugi::xml_node big = FavesDoc::AppendCategory(doc, QStringLiteral("Big"));
        FavesDoc::AppendCategory(doc, QStringLiteral("Small"));
        for (int i = 0; i < n; ++i)
            FavesDoc::AppendFavourite(big, {QStringLiteral("Favourite %1").arg(i), QStringLiteral("image"),
                                            QStringLiteral("JPEG"), Platform::FileRefText(media + QStringLiteral("/photo.jpg")),
                                            QStringLiteral("notes %1").arg(i), QStringLiteral("2024-05-06 07:08:09")});
        putDocument(doc);
    }
    std::printf("# a category of %d favourites\n", n);
    list->selectRow(0);
    const double renameCatStall = stallOf([&] {
        EditDirWin sheet(&window);
        sheet.catnode = FavesDoc::Resolve(VaroGlobals::favesxml, QStringLiteral("favorites/cat[1]"));
        sheet.Populate(4);
        sheet.DirNameField->setText(QStringLiteral("Big renamed"));
        sheet.SaveBtn_Action();
    });
    const double renameCatCpu = commandCpuMs;
    list->selectRow(0);
    const double deleteCatStall = stallOf([&] { window.ActionsFaves(QStringLiteral("Delete Favorite")); });
    const double deleteCatCpu = commandCpuMs;
    const int deep = 8000000;
    {
        pugi::xml_document doc;
        doc.append_child("favorites");
        pugi::xml_node at = FavesDoc::AppendCategory(doc, QStringLiteral("Deep"));
        for (int i = 0; i < deep; ++i)
            at = at.append_child("a");
        FavesDoc::AppendCategory(doc, QStringLiteral("After"));
        putDocument(doc);
    }
    std::printf("# a category nesting %d deep, a file of %.1f MB\n", deep,
                QFileInfo(VaroGlobals::PrefsFolderItem(VaroGlobals::FavesFileName)).size() / 1e6);
    list->selectRow(0);
    const double deleteDeepStall = stallOf([&] { window.ActionsFaves(QStringLiteral("Delete Favorite")); });
    const double deleteDeepCpu = commandCpuMs;

    Print("load_text_ms", loadTextMs);
    Print("list_ms", listMs);
    Print("list_category_ms", catMs);
    Print("list_max_stall_ms", double(listStallMs));
    Print("add_ms", addMs);
    Print("edit_ms", editMs);
    Print("move_ms", moveMs);
    Print("delete_ms", deleteMs);
    Print("command_ms", qMax(qMax(addMs, moveMs), qMax(editMs, deleteMs)));
    Print("command_max_stall_ms", double(commandStallMs));
    Print("saving_max_stall_ms", double(savingStallMs));
    Print("add_stall_ms", addStall);
    Print("move_stall_ms", moveStall);
    Print("delete_stall_ms", deleteStall);
    Print("add_cpu_ms", addCpu);
    Print("move_cpu_ms", moveCpu);
    Print("delete_cpu_ms", deleteCpu);
    Print("rename_category_stall_ms", renameCatStall);
    Print("delete_category_stall_ms", deleteCatStall);
    Print("delete_deep_category_stall_ms", deleteDeepStall);
    Print("rename_category_cpu_ms", renameCatCpu);
    Print("delete_category_cpu_ms", deleteCatCpu);
    Print("delete_deep_category_cpu_ms", deleteDeepCpu);
    Print("saved_ms", savedMs);
    Print("file_kb", fileKb);
    Print("rss_mb", rssMb);
    Print("peak_mb", peakMb);
    Platform::SetAlertHook({});
    std::fflush(stdout);
    return Startup(n, media);
}
