#pragma once
// The ground of the table of commands on a file of a share that stopped
// answering: the same files on this machine ("near") and on a FUSE share
// ("far") that can be made to hold every call, one main window (made again
// after each Quit), the alerts recorded, and the helpers that put the window
// in the state a command starts from and read what it shows.
#include "mainwindow/varolune.h"
#include "testutils/alertrecorder.h"
#include "testutils/stalledshare.h"

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

class ImgEffectsWin;
struct MainControls;

class SilentShareFixture : public QObject {
    Q_OBJECT

protected:
    enum class Where { Far, Near };

    QTemporaryDir m_dir;
    std::unique_ptr<TestUtils::StalledShare> m_share;
    std::unique_ptr<Varolune> m_w;
    std::unique_ptr<TestUtils::AlertRecorder> m_alerts;
    bool m_haveVideo = false;
    bool m_haveSong = false;

    QString Folder(Where where) const;
    QString File(Where where, const QString& name) const;
    // The other program's text that a copy must leave until it has its picture.
    static const QString kUsersText;

    const MainControls& C() const;
    // Every call into the share waits from now on, until Release.
    void Stall();
    void Release();

    // Shows the picture and waits until it is there; `fitted` turns Scale
    // to Fit on first (the view then holds a reduced stand-in of a large one).
    bool ShowPicture(const QString& path, bool fitted);
    // Opens the movie or song in the player and waits until it is there.
    bool LoadInPlayer(const QString& path, bool video);
    // Lists the folder on the Browse page and selects the row of `name`.
    bool ListAndSelect(const QString& folder, const QString& name);
    // The new effects window on `path`, as the Image Effects command makes it.
    ImgEffectsWin* OpenEffects(const QString& path);
    // Opens an effects window on `path` and closes it at once, twice: two
    // pictures of the far share left opening, as a user who gave up does.
    void OpenAndCloseEffectsTwice(const QString& path);

    // Whether a waiting sign names the file: over the view or in the Browse
    // page's label (WaitSignFor), over the player (PlayerNoticeFor).
    bool WaitSignFor(const QString& path) const;
    bool PlayerNoticeFor(const QString& path) const;
    static bool ClipboardHasUsersText();
    static QSize CopiedSize();
    // Waits for `done`, at most `ms`, with the loop running.
    static bool WaitFor(const std::function<bool()>& done, int ms);

    // Quit through the program's own path (the windows that ask first, then
    // the main window, whose close asks the run to end): milliseconds until
    // the run was asked to end, -1 when not within a minute.
    qint64 QuitMs();

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
};
