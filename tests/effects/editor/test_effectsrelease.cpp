// Closing an effects window that holds large pictures: the chain's pictures,
// the preview's halved copies and a render's result all go back to the
// system off the window's thread, a slice at a time, so the window never
// waits for the process's memory map while they go. Every unmapping of this
// process's own code is watched here (the allocator's own, inside the C
// library, cannot be: memory handed back that way is not seen at all).
#include "testutils/testmain.h"
#include "testutils/alertrecorder.h"

#include "effects/editor/effectchain.h"
#include "effects/editor/imgeffectswin.h"
#include "quitdriver.h"
#include "releasethreadidle.h"
#include "ui/controls/radpicview.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <array>
#include <atomic>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>

namespace {

struct Unmapping {
    pthread_t thread;
    size_t bytes;
};

// Filled inside munmap, where nothing may be allocated.
std::array<Unmapping, 1 << 16> g_unmappings;
std::atomic<int> g_count{0};
std::atomic<bool> g_recording{false};

} // namespace

extern "C" int munmap(void* at, size_t bytes)
{
    using Real = int (*)(void*, size_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "munmap"));
    if (g_recording.load() && bytes >= (size_t(1) << 20)) {
        const int i = g_count.fetch_add(1);
        if (i < int(g_unmappings.size()))
            g_unmappings[size_t(i)] = {pthread_self(), bytes};
    }
    return real(at, bytes);
}

class TestEffectsRelease : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closingLetsEveryPictureGoElsewhereInSlices()
    {
        const QSize size(4000, 3000);
        QPointer<ImgEffectsWin> w = new ImgEffectsWin;
        w->show();
        {
            QImage pasted(size, QImage::Format_RGB32);
            pasted.fill(qRgb(30, 120, 200));
            QGuiApplication::clipboard()->setImage(pasted);
        }
        w->EditPaste()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        QGuiApplication::clipboard()->clear();
        QCOMPARE(w->Chain()->Picture(0).size(), size);
        w->IEAddEffInvert()->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Busy(), 20000);
        // Drawn at a quarter, the preview makes its halved copies.
        w->IEZoom50()->trigger();
        w->zoomPic->SetZoom(25);
        w->zoomPic->grab();
        // However long a busy machine takes to make them.
        QTRY_VERIFY_WITH_TIMEOUT(!w->zoomPic->MakingHalves(), 120000);
        w->zoomPic->grab();
        QVERIFY(TestUtils::ReleaseThreadIdle());

        const pthread_t gui = pthread_self();
        g_count = 0;
        g_recording = true;
        TestUtils::AlertRecorder alerts(1);  // "Don't Save"
        QVERIFY(TestUtils::CloseBox(w));
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 60000);
        QVERIFY(TestUtils::ReleaseThreadIdle());
        g_recording = false;

        const qint64 picture = qint64(size.width()) * size.height() * 4;
        qint64 total = 0;
        const int count = std::min(g_count.load(), int(g_unmappings.size()));
        for (int i = 0; i < count; ++i) {
            const Unmapping& u = g_unmappings[size_t(i)];
            QVERIFY2(!pthread_equal(u.thread, gui), qPrintable(QStringLiteral("%1 bytes on the window's thread").arg(u.bytes)));
            QVERIFY2(u.bytes <= (size_t(32) << 20), qPrintable(QStringLiteral("%1 bytes at once").arg(u.bytes)));
            total += qint64(u.bytes);
        }
        // The source and the Invert's result, and the largest halved copy.
        QVERIFY2(total >= 2 * picture + picture / 4, qPrintable(QStringLiteral("%1 bytes seen").arg(total)));
    }
};

VARO_TEST_MAIN(TestEffectsRelease)
#include "test_effectsrelease.moc"
