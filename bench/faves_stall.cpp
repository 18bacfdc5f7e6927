// The favourites benchmark's --stall: the window's longest wait while
// Refresh List has every thumbnail of N favourites made again.
#include "faves.h"

#include "guistall.h"

#include "app/varoglobals.h"
#include "browser/thumbs/thumbbrowser.h"
#include "browser/thumbs/thumbcache.h"
#include "favourites/favesdoc.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "platform/filerefs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent>
#include <cstdio>

namespace FavesBench {

// N photos whose thumbnails were cached and which were edited since, so
// listing them has every thumbnail made again; their favourites at the top.
int Stall(int n, const QString& media)
{
    // One 400×300 gradient photo is saved, then copied n-1 times, so every file has the same bytes
    // and only the names differ.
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
        // Numbers are padded to five digits: i = 7 gives "edited 00007.jpg", which matches the
        // first file's "00000".
        paths << QStringLiteral("%1/edited %2.jpg").arg(media).arg(i, 5, 10, QLatin1Char('0'));
        QFile::copy(first, paths.last());
    }
    // Each thumbnail is made before its file's modification time moves an hour ahead, so the
    // cached thumbnail ends up older than the photo. blockingMap returns only once every path is
    // done.
    QtConcurrent::blockingMap(paths, [](const QString& path) {
        VaroThumbCache::CreateThumb(path, QStringLiteral("image"));
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
    });
    pugi::xml_document& doc = VaroGlobals::favesxml;
    // Reset empties the shared favourites document, then n entries go under a new "favorites" root
    // in the same order as paths.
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
    // A row counts as made if its state is Cached, or if it has a picture that is not 64 pixels
    // wide. The whole check also fails unless there are exactly n rows.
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
    // The window's own start lists them first. This waits up to ten minutes, pumping events in 50
    // ms slices.
    while (!allMade() && wait.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Moving times two hours ahead passes the one-hour times the first listing saw, so every
    // thumbnail is stale again.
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
    // With a zero delay, Refresh List runs inside loop.exec, after the probe, timer and clock
    // below have started, so all its work is measured.
    QTimer::singleShot(0, &window, [&window] { window.ActionsEdit(QStringLiteral("Refresh List")); });
    stall.Start();
    // Restarted so fill_ms counts from Refresh List, not from the first wait.
    wait.restart();
    // Every 20 ms the loop quits once all rows are made or ten minutes have passed.
    poll.start(20);
    loop.exec();
    // Stop marks the gap still open, so a stall running up to the quit counts.
    const qint64 stallMs = stall.Stop();
    const qint64 fillMs = wait.elapsed();
    std::printf("rows: %d\n", list->RowCount());
    std::printf("all_made: %s\n", allMade() ? "yes" : "no");
    std::printf("fill_ms: %lld\n", static_cast<long long>(fillMs));
    std::printf("gui_max_stall_ms: %lld\n", static_cast<long long>(stallMs));
    // Returns 0 even when all_made is "no"; the printed line tells which.
    return 0;
}

} // namespace FavesBench
