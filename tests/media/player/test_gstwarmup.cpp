// GStreamer starts on a thread of its own: on a first start it builds its
// plug-in registry, which takes half a second and must not hold the window
// that makes the player. A process of its own, so the registry is new.
#include "testutils/testmain.h"

#include "media/player/movieplayer.h"

#include <gst/gst.h>

class TestGstWarmUp : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void playerDoesNotWaitForGStreamer()
    {
        qputenv("GST_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.bin"))));
        QVERIFY(!gst_is_initialized());
        MoviePlayer player;
        // Still building the registry on the warm-up thread.
        QVERIFY(!gst_is_initialized());
        QTRY_VERIFY_WITH_TIMEOUT(gst_is_initialized(), 60000);
    }
};

VARO_TEST_MAIN(TestGstWarmUp)
#include "test_gstwarmup.moc"
