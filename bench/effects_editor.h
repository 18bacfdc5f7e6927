#pragma once
// The pieces of the effects window benchmark (effects_editor.cpp): what they
// share, a photo-like picture made, the figures printed, the application that
// times its events, waits that keep the event loop running, and each run of
// measures.
#include "effects/editor/imgeffectswin.h"

#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

namespace EffectsEditorBench {

void Print(const char* name, double value, const char* unit);

QImage MakePhoto(QSize size);

qint64 ThreadCpuNs();

// Times every event the GUI thread handles, to name the slowest one.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
    qint64 slowestNs = 0;
    qint64 maxCpuNs = 0;
    QByteArray slowest;

private:
    int m_depth = 0;
};

void WaitRender(ImgEffectsWin& w);

void Pause(int ms);

// Closing a window that holds a very large paste (effects_editor_huge.cpp).
void CloseHuge(const QTemporaryDir& dir, QSize huge);

// A very large grey picture pasted while the user clicks another window's
// list (effects_editor_huge.cpp).
void GreyPaste(QSize size);

// Opening, saving, copying and pasting a 50-megapixel photo
// (effects_editor_large.cpp).
void LargePhoto(const QTemporaryDir& dir, QSize size, QSize huge, const QString& rootShot);

// --walk: the windows left to be driven by hand (effects_editor_walk.cpp).
int Walk(QApplication& app, const QString& kind);

// --offer FILE (effects_editor_walk.cpp).
int Offer(int argc, char* argv[], const QString& file);

} // namespace EffectsEditorBench
