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
// the window while either was listed), list_max_stall_cpu_ms (the longest
// the window's thread ran within one such wait), add_ms, edit_ms, move_ms (an edit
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
#include "faves.h"
#include "guistall.h"
#include "testutils/memoryfigures.h"

#include "app/prefstable.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "favourites/editdirwin.h"
#include "favourites/editfavewin.h"
#include "favourites/favesdoc.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "platform/alerts.h"
#include "platform/filerefs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <time.h>

using namespace FavesBench;

namespace {

// The longest time the window's thread ran between two turns of its loop:
// the part of a stall that is the window's own work, which a busy machine
// does not lengthen (the rest of the gap it waited for a processor).
class GapCpuProbe {
public:
    GapCpuProbe()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(1);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { Mark(); });
        m_last = ThreadNs();
        m_tick.start();
    }
    double Stop()
    {
        Mark();
        m_tick.stop();
        return double(m_maxNs) / 1e6;
    }

private:
    static qint64 ThreadNs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void Mark()
    {
        const qint64 now = ThreadNs();
        m_maxNs = qMax(m_maxNs, now - m_last);
        m_last = now;
    }

    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_maxNs = 0;
};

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
    GapCpuProbe listStallCpu;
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
    const double listStallCpuMs = listStallCpu.Stop();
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
    Print("list_max_stall_cpu_ms", listStallCpuMs);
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
