#pragma once
// The image effects window as its user drives it: opening a picture, building
// and tuning a chain, reordering it by drag, shortening it, saving, and the
// question before it closes (also on Quit). Every step's picture is checked
// against the effects applied in order to the source.
//
// What the image effects window's tests share: the fixture photo, a window
// opened on it, the effects applied in order to a source as the chain's slots
// must hold them, a drag of a row as the user does it, and limits that make
// memory or the disk run out.
#include "effects/editor/effectchain.h"
#include "effects/editor/imgeffectswin.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace EffectsWinTest {
// One step straight through the routines, as the catalogue says to call them.
QImage Routine(const QImage& p, const ChainStep& s);

// The routines applied in order to the source: what the chain's slots must hold.
QList<QImage> Expected(const QImage& source, const QList<ChainStep>& steps);

ChainStep Step(int type, const QStringList& params = {});

QStringList Names(const EffectChain* chain);

// Makes every allocation of this process past `extra` more bytes fail, as a
// machine out of memory would; the old limit comes back when it goes.
struct MemoryLimit {
    rlimit old{};
    explicit MemoryLimit(qint64 extra);
    ~MemoryLimit();
};


// Makes every write of this process past `bytes` fail (tests run as root),
// leaving the file-size signal as the program set it.
struct WriteLimit {
    rlimit old{};
    explicit WriteLimit(rlim_t bytes);
    ~WriteLimit();
};
QByteArray PngOf(const QImage& picture);

// Pixels no coder can shrink: its PNG is as large as its pixels, and takes
// a while to write.
QImage Noise(QSize size, quint32 seed = 3);

QImage Photo(QSize size = {48, 36});
} // namespace EffectsWinTest

// The test classes of the window stand on this one: it makes the fixture
// photo once and clears the save dialog's stand-in before each test.
class ImgEffectsWinFixture : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir m_dir;
    QString m_photo;

    // A window on the fixture photo (by default), not shown, its picture opened.
    ImgEffectsWin* Open(const QString& file = QString());

    static void WaitForRender(ImgEffectsWin* w);

    static void Add(ImgEffectsWin* w, const char* item);

    static void CompareSlots(ImgEffectsWin* w, const QList<QImage>& expected);

    // A row dragged and dropped on the list as the user does it: the drag
    // starts on the row and the drop lands on the upper half of the target.
    static void DragRow(ImgEffectsWin* w, int from, int to);

private Q_SLOTS:
    void initTestCase();
    void init();
};
