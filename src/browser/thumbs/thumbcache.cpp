#include "browser/thumbs/thumbcache.h"

#include "browser/commands/filecommands.h"
#include "browser/thumbs/thumbcacheowner.h"
#include "media/player/videoframe.h"
#include "media/decode/picturedecoder.h"
#include "platform/quit.h"
#include "platform/userfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QStandardPaths>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <cmath>

namespace VaroThumbCache {
namespace {

QMutex g_reportLock;
Reporter g_reporter;
QList<Failure> g_pending;
bool g_showing = false;  // GUI thread: a failure is being shown
// A cache that refuses one new row refuses them all (a read-only file, a
// full disk): the user hears of it once per start, not once per picture.
std::atomic<bool> g_insertReported{false};

void Drain();

bool SameFailure(const Failure& a, const Failure& b)
{
    return a.caution == b.caution && a.message == b.message && a.explanation == b.explanation;
}

// Failures reach the reporter on the GUI thread. One that repeats while the
// same text still waits to be shown is dropped, so a broken database does not
// raise one message box per thumbnail of a big folder.
void Report(const Failure& failure)
{
    QMutexLocker lock(&g_reportLock);
    for (const Failure& f : std::as_const(g_pending))
        if (SameFailure(f, failure))
            return;
    g_pending.append(failure);
    QCoreApplication* app = QCoreApplication::instance();
    if (!g_reporter || !app)
        return;
    lock.unlock();
    if (QThread::currentThread() == app->thread())
        Drain();
    else
        QMetaObject::invokeMethod(app, &Drain, Qt::QueuedConnection);
}

// One failure at a time: a message box's own event loop may run Drain again,
// and what arrives meanwhile waits until the box is closed.
void Drain()
{
    if (g_showing)
        return;
    g_showing = true;
    QMutexLocker lock(&g_reportLock);
    while (!g_pending.isEmpty() && g_reporter) {
        const Failure f = g_pending.first();
        const Reporter r = g_reporter;
        lock.unlock();
        r(f);
        lock.relock();
        g_pending.removeFirst();
    }
    g_showing = false;
}

void Message(const QString& text) { Report({false, text, QString()}); }

const QString kNoTable = QStringLiteral("Could not find or create Thumbs table: ");

// Runs fn where the connection lives. A cache that turned out damaged on the
// way is replaced there, before the next call, and said once.
template <typename T>
T OnOwner(const std::function<T()>& fn)
{
    ThumbCacheOwner* owner = ThumbCacheOwner::Instance();
    if (!owner)
        return T{};
    QString replaced;
    T result = owner->Call<T>([&] {
        T r = fn();
        replaced = owner->TakeReplacement();
        return r;
    });
    if (!replaced.isEmpty())
        Message(kNoTable + replaced);
    return result;
}

qint64 ModifiedSecs(const QFileInfo& info)
{
    return info.lastModified().toSecsSinceEpoch();
}

bool IsThumbKind(const QString& kind)
{
    return kind == QLatin1String("image") || kind == QLatin1String("video");
}

QImage MakeFor(const QString& file, const QString& kind, bool* notAnswering = nullptr)
{
    // A FIFO or device named like a movie would hold the frame grabber in
    // its opening for ever; pictures are checked again where they are opened.
    if (!UserFile::IsRegular(file))
        return QImage();
    if (kind == QLatin1String("image"))
        return MakePicImage(file);
    if (kind == QLatin1String("video"))
        return MakePicVideo(file, notAnswering);
    return QImage();
}

QByteArray Jpeg(const QImage& pic)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    return writer.write(pic) ? bytes : QByteArray();
}

// Draws a picture scaled to the 70-pixel size of its oriented shape into a
// plain 32-bit picture; transparent parts come out white, as a JPEG keeps no
// transparency.
QImage Fit(const QImage& src, const QSize& size)
{
    QImage pic(size, QImage::Format_RGB32);
    pic.fill(Qt::white);
    QPainter p(&pic);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), src);
    return pic;
}

} // namespace

void SetReporter(Reporter reporter)
{
    {
        QMutexLocker lock(&g_reportLock);
        g_reporter = std::move(reporter);
        if (!g_reporter || g_pending.isEmpty())
            return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &Drain, Qt::QueuedConnection);
}

bool HasReporter()
{
    QMutexLocker lock(&g_reportLock);
    return bool(g_reporter);
}

QString CacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Varolune/Thumbnails");
}

QString ThumbFile(qint64 thid)
{
    return QStringLiteral("%1/th%2/%3.jpg").arg(CacheFolder()).arg(thid / 100).arg(thid);
}

void CheckCacheDir()
{
    if (QFileInfo(CacheFolder()).isDir() || QDir().mkpath(CacheFolder()))
        return;
    Report({true, QStringLiteral("Varolune Preferences could not be opened or saved."),
            QStringLiteral("Please check your user permissions and try running Varolune again.")});
    Platform::RequestQuit(1);
}

// What an open of the cache file (made anew when `create`) tells the user.
static void ReportOpen(ThumbCacheOwner::OpenResult result, bool create, const QString& error)
{
    using R = ThumbCacheOwner::OpenResult;
    if (create) {
        if (result == R::NotCreated)
            Message(QStringLiteral("The thumbnail cache database could not be created"));
        else if (result == R::NoTable)
            Message(QStringLiteral("Could not create Thumbs table: ") + error);
        return;
    }
    // A damaged file would refuse every thumbnail of the run: the owner has
    // kept it aside for a look and made a fresh cache in its place.
    if (result == R::NotOpened)
        Message(QStringLiteral("The thumbnail cache database could not be opened."));
    else if (result == R::NoTable || result == R::Replaced)
        Message(kNoTable + error);
}

void CreateDB(const QString& file)
{
    g_insertReported = false;
    CheckCacheDir();
    if (file.isEmpty()) {
        Message(QStringLiteral("The thumbnail cache database file is Nil"));
        return;
    }
    QString error;
    const auto result = OnOwner<ThumbCacheOwner::OpenResult>([&] {
        return ThumbCacheOwner::Instance()->Open(file, true, &error);
    });
    ReportOpen(result, true, error);
}

void OpenDB(const QString& file)
{
    g_insertReported = false;
    CheckCacheDir();
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        Message(QStringLiteral("The thumbnail cache database could not be found."));
        return;
    }
    QString error;
    const auto result = OnOwner<ThumbCacheOwner::OpenResult>([&] {
        return ThumbCacheOwner::Instance()->Open(file, false, &error);
    });
    ReportOpen(result, false, error);
}

void OpenAtStart(const QString& file)
{
    g_insertReported = false;
    CheckCacheDir();
    if (file.isEmpty()) {
        Message(QStringLiteral("The thumbnail cache database file is Nil"));
        return;
    }
    ThumbCacheOwner* owner = ThumbCacheOwner::Instance();
    if (!owner)
        return;
    const bool create = !QFileInfo::exists(file);
    // Queued, not waited for: making the file and its table waits for the
    // disk, tens of milliseconds the window's thread has better use for.
    QMetaObject::invokeMethod(owner, [owner, file, create] {
        QString error;
        const ThumbCacheOwner::OpenResult result = owner->Open(file, create, &error);
        const QString replaced = owner->TakeReplacement();
        ReportOpen(result, create, error);
        if (!replaced.isEmpty())
            Message(kNoTable + replaced);
    }, Qt::QueuedConnection);
}

bool DBCheck()
{
    return OnOwner<bool>([] {
        auto* o = ThumbCacheOwner::Instance();
        return o->HasTable() || o->CreateTable(nullptr);
    });
}

bool CreateTable()
{
    return OnOwner<bool>([] { return ThumbCacheOwner::Instance()->CreateTable(nullptr); });
}

QHash<QString, Record> LookupMany(const QStringList& paths)
{
    return OnOwner<QHash<QString, Record>>([&] { return ThumbCacheOwner::Instance()->LookupMany(paths); });
}

QImage LoadCurrent(const Record& record, qint64 mtime)
{
    if (record.thid < 0 || mtime > record.stamp)
        return QImage();
    return QImage(ThumbFile(record.thid), "JPG");
}

QByteArray ReadCurrent(const Record& record, qint64 mtime)
{
    if (record.thid < 0 || mtime > record.stamp)
        return QByteArray();
    QFile f(ThumbFile(record.thid));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = f.readAll();
    // A JPEG starts with its SOI marker; anything else is made again.
    return bytes.startsWith("\xFF\xD8") ? bytes : QByteArray();
}

QImage GetThumb(const QString& file, const QString& kind, const QString& type)
{
    Q_UNUSED(type);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists())
        return QImage();
    const QString path = info.absoluteFilePath();
    const auto record = OnOwner<std::optional<Record>>([&] { return ThumbCacheOwner::Instance()->Lookup(path); });
    if (!record || !QFileInfo::exists(ThumbFile(record->thid)))
        return QImage();
    const qint64 mtime = ModifiedSecs(info);
    if (mtime <= record->stamp)
        return QImage(ThumbFile(record->thid), "JPG");
    const QImage pic = MakeFor(path, kind);
    if (pic.isNull())
        return QImage();
    // Same number, new picture first, then the new stamp.
    const QByteArray jpeg = Jpeg(pic);
    OnOwner<qint64>([&] { return ThumbCacheOwner::Instance()->Store(path, mtime, jpeg).thid; });
    return pic;
}

QImage CreateThumb(const QString& file, const QString& kind, const QString& type, bool* notAnswering)
{
    Q_UNUSED(type);
    if (notAnswering)
        *notAnswering = false;
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists() || !IsThumbKind(kind))
        return QImage();
    const QString path = info.absoluteFilePath();
    const QImage pic = MakeFor(path, kind, notAnswering);
    if (pic.isNull())
        return QImage();
    const QByteArray jpeg = Jpeg(pic);
    const qint64 mtime = ModifiedSecs(info);
    const auto stored = OnOwner<ThumbCacheOwner::Stored>([&] {
        return ThumbCacheOwner::Instance()->Store(path, mtime, jpeg);
    });
    if (!stored.error.isEmpty() && !g_insertReported.exchange(true))
        Message(QStringLiteral("Error adding new thumbnail to database: ") + stored.error);
    return stored.thid >= 0 ? pic : QImage();
}

void EmptyCache()
{
    const QString error = OnOwner<QString>([] { return ThumbCacheOwner::Instance()->Empty(); });
    // Rows that stay keep their pictures, so nothing is shown amiss.
    if (!error.isEmpty()) {
        Report({true, QStringLiteral("The thumbnail cache could not be cleared."), error});
        return;
    }
    // The Trash move of the file commands, which knows when the system moved
    // the folder somewhere that is no Trash.
    if (QFileInfo(CacheFolder()).isDir()
        && FileCommands::TrashItem(CacheFolder()).outcome != FileCommands::Outcome::Done)
        Report({true, QStringLiteral("The thumbnail pictures could not be moved to the Trash."),
                QStringLiteral("The cache is empty, but its old pictures stay in its folder. Make "
                               "sure the Trash can be used for your home folder.")});
    CheckCacheDir();
}

QSize ThumbSize(const QSize& source)
{
    const double w = source.width();
    const double h = source.height();
    double s;
    if (h < w)
        s = w <= 70 ? 1.0 : 70.0 / w;
    else
        s = h <= 70 ? 1.0 : 70.0 / h;
    return QSize(int(std::ceil(w * s)), int(std::ceil(h * s)));
}

QImage MakePicImage(const QString& file)
{
    // Decoded at the thumbnail's size where the format allows (JPEG at 1/2,
    // 1/4 or 1/8 scale), by the decoder the picture view uses, so a file
    // the view refuses (not a regular file, data that ends early, a header
    // that lies) is refused here too, at no more cost.
    const DecodedPicture decoded = PictureDecoder::DecodeSmall(file, 70);
    if (decoded.IsNull())
        return QImage();
    const QImage& img = decoded.image;
    const QSize target = ThumbSize(decoded.fullSize);
    if (img.size() == target && img.format() == QImage::Format_RGB32)
        return img;
    return Fit(img, target);
}

QImage MakePicVideo(const QString& file, bool* notAnswering)
{
    const VideoFrame::Result taken = VideoFrame::Grab(file, 1.0);
    if (notAnswering)
        *notAnswering = taken.outcome == VideoFrame::Outcome::NotAnswering;
    return taken.frame.isNull() ? QImage() : Fit(taken.frame, ThumbSize(taken.frame.size()));
}

} // namespace VaroThumbCache
