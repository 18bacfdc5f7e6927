#pragma once
// The ground the main window's player tests share: sounds, movies and a
// picture made on the spot, played with fake sinks in a new window for each
// test, and the helpers that load them and read the rows and the bar.
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "media/player/movieplayer.h"
#include "testutils/testmain.h"

#include <memory>

class PlayerWindowTest : public QObject {
    Q_OBJECT

protected:
    QTemporaryDir dir;
    bool haveMp3 = false;
    bool haveVideo = false;
    std::unique_ptr<Varolune> w;

    QString F(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    const MainControls& C() const { return w->Controls(); }

    QStringList Labels() const;
    QString Value(const QString& label) const;
    bool PauseLook() const;
    bool PlayLook() const;
    // Waits for the open in the background to end.
    bool Opened() const;
    void Audio(const char* name, const char* label = "WAV");
    void Video(const char* name, const char* label = "Ogg", bool zoom = false);

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
};
