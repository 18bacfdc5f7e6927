// The effects window benchmark's modes that run no measures: --walk leaves
// the windows to be driven by hand, and --offer owns the clipboard as
// another program that offers a PNG.
#include "effects_editor.h"

// The close tests' main window, from tests/effects/editor.
#include "effects/editor/quitdriver.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>

namespace EffectsEditorBench {

int Walk(QApplication& app, const QString& kind)
{
    QTemporaryDir dir;
    const bool render = kind == QLatin1String("render");
    QImage photo = MakePhoto(render ? QSize(6000, 4500) : QSize(800, 600));
    if (kind == QLatin1String("save")) {
        photo = QImage(5000, 4000, QImage::Format_RGB32);
        QRandomGenerator rng(5);
        for (int y = 0; y < photo.height(); ++y)
            rng.fillRange(reinterpret_cast<quint32*>(photo.scanLine(y)), photo.width());
    }
    const QString file = dir.filePath(QStringLiteral("walk.png"));
    photo.save(file);
    // Closing it ends the run, as closing the program's main window does.
    TestUtils::QuitMainWindow main;
    main.setWindowTitle(QStringLiteral("Main window"));
    main.setGeometry(900, 50, 300, 200);
    main.show();
    auto* w = new ImgEffectsWin;
    w->OpenPicture(file);
    w->setGeometry(20, 20, 820, 600);
    w->show();
    WaitRender(*w);
    w->MenuItem(QStringLiteral("IEAddEffInvert"))->trigger();
    WaitRender(*w);
    if (render)
        QTimer::singleShot(3000, w, [w] { w->MenuItem(QStringLiteral("IEAddEffTwirl"))->trigger(); });
    const int rc = app.exec();
    std::printf("ended: %d\n", rc);
    for (const QFileInfo& saved : QDir(dir.path()).entryInfoList(QDir::Files))
        std::printf("file: %s %lld bytes\n", qPrintable(saved.fileName()), saved.size());
    std::fflush(stdout);
    return rc;
}

// --offer FILE: owns the clipboard with FILE's bytes as image/png until
// another program takes it or this one is killed.
int Offer(int argc, char* argv[], const QString& file)
{
    QGuiApplication app(argc, argv);
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), in.readAll());
    QGuiApplication::clipboard()->setMimeData(mime);
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &app, [] {
        if (!QGuiApplication::clipboard()->ownsClipboard())
            QCoreApplication::quit();
    });
    return app.exec();
}

} // namespace EffectsEditorBench
