/*
 * Loads interface pictures by name on demand from one folder and caches each in a slot. The
 * picture list is expanded into a constant table of name, file, treatment and mask, and again into
 * one accessor per name that goes through Named. Request returns the cached pixmap if there is
 * one, otherwise reads the file, applies the treatment and stores the result; a masked picture
 * first requests its mask the same way. Failed loads are not cached, so the next request tries
 * again.
 */
#include "ui/pictures/pictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QHash>
#include <QImageReader>

#include <array>
#include <optional>

namespace Pictures {
namespace {

enum class Treatment { Plain, WhiteTransparent, Masked };

struct Entry {
    const char* name;
    const char* file;
    Treatment treatment;
    const char* mask;
};

#define VARO_PICTURE_PLAIN(name, file) {#name, file, Treatment::Plain, nullptr},
#define VARO_PICTURE_WHITE(name, file) {#name, file, Treatment::WhiteTransparent, nullptr},
#define VARO_PICTURE_MASKED(name, file, mask) {#name, file, Treatment::Masked, #mask},
constexpr Entry kTable[] = {
    VARO_PICTURE_LIST(VARO_PICTURE_PLAIN, VARO_PICTURE_WHITE, VARO_PICTURE_MASKED)
};
#undef VARO_PICTURE_PLAIN
#undef VARO_PICTURE_WHITE
#undef VARO_PICTURE_MASKED

// Sizes the slot array, so a slot and its table entry share one index.
constexpr int kCount = int(std::size(kTable));
// The default folder is a Qt resource path; SetFolderForTest can replace it.
const QString kCompiledFolder = QStringLiteral(":/pictures");

struct Store {
    // Slots hold pictures only once a load succeeded; std::optional keeps
    // QPixmap construction out of static initialisation (before the app exists).
    std::array<std::optional<QPixmap>, kCount> slots;
    QString folder = kCompiledFolder;
};

Store& TheStore()
{
    static Store store;
    return store;
}

int IndexOf(const QString& name)
{
    // Built on the first call; an unknown name gives -1, which Request turns into a null pixmap.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < kCount; ++i)
            h.insert(QString::fromLatin1(kTable[i].name), i);
        return h;
    }();
    return index.value(name, -1);
}

QImage ReadPicture(const QString& path)
{
    QImageReader reader(path);
    // The format is read from the content so the .pct and .pict extensions do not decide it.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

void MakeWhiteTransparent(QImage& image)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only the colour bits are compared, so a white pixel of any alpha becomes fully
            // transparent black.
            if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF)
                line[x] = 0;
        }
    }
}

QPixmap Request(int index);

QPixmap Treat(QImage image, const Entry& entry)
{
    if (entry.treatment == Treatment::WhiteTransparent) {
        MakeWhiteTransparent(image);
    } else if (entry.treatment == Treatment::Masked) {
        // If the mask cannot be loaded, the picture is kept without a mask.
        const QPixmap mask = Request(IndexOf(QString::fromLatin1(entry.mask)));
        if (!mask.isNull())
            ApplyMask(image, mask.toImage());
    }
    return QPixmap::fromImage(image);
}

QPixmap Request(int index)
{
    // The store has no lock; this assert only checks in debug builds.
    Q_ASSERT_X(QThread::currentThread() == QCoreApplication::instance()->thread(), "Pictures",
               "interface pictures are loaded on the GUI thread only");
    if (index < 0)
        return {};
    Store& store = TheStore();
    std::optional<QPixmap>& slot = store.slots[index];
    if (slot)
        return *slot;
    const QDir folder(store.folder);
    // A missing folder and an unreadable file both give a null pixmap and leave the slot empty.
    if (!folder.exists())
        return {};
    const Entry& entry = kTable[index];
    QImage image = ReadPicture(folder.filePath(QString::fromLatin1(entry.file)));
    if (image.isNull())
        return {};
    slot = Treat(std::move(image), entry);
    return *slot;
}

} // namespace

// Each accessor looks its own name up on every call; the hash and the cached slot keep repeat
// calls cheap.
#define VARO_PICTURE_DEFINE(name, ...) \
    QPixmap name() { return Named(QStringLiteral(#name)); }
VARO_PICTURE_LIST(VARO_PICTURE_DEFINE, VARO_PICTURE_DEFINE, VARO_PICTURE_DEFINE)
#undef VARO_PICTURE_DEFINE

QPixmap Named(const QString& name)
{
    return Request(IndexOf(name));
}

QStringList Names()
{
    QStringList names;
    for (const Entry& entry : kTable)
        names << QString::fromLatin1(entry.name);
    return names;
}

QString FileName(const QString& name)
{
    const int index = IndexOf(name);
    return index < 0 ? QString() : QString::fromLatin1(kTable[index].file);
}

void ApplyMask(QImage& target, const QImage& mask, QPoint at)
{
    target = target.convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask.convertToFormat(QImage::Format_ARGB32);
    // Only the overlap is changed: a 10 by 10 mask at (5,5) on an 8 by 8 target touches x and y 5
    // to 7 only.
    const QRect area = target.rect() & QRect(at, m.size());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        const auto* mline = reinterpret_cast<const QRgb*>(m.constScanLine(y - at.y()));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb mp = mline[x - at.x()];
            // The mask's own transparency counts as white (hidden).
            const int a = qAlpha(mp);
            // Grey 100 at alpha 255 gives grey 100 and so alpha 155; the same pixel at alpha 0
            // gives grey 255 and alpha 0. Black shows, white hides.
            const int grey = (qGray(mp) * a + 255 * (255 - a)) / 255;
            line[x] = (line[x] & 0x00FFFFFF) | (uint(255 - grey) << 24);
        }
    }
}

void SetFolderForTest(const QString& folder)
{
    Store& store = TheStore();
    // An empty folder restores the compiled one; every slot is cleared so the next request reloads
    // from the new folder.
    store.folder = folder.isEmpty() ? kCompiledFolder : folder;
    for (auto& slot : store.slots)
        slot.reset();
}

} // namespace Pictures
