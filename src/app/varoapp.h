#pragma once
// The application object. It keeps no state of its own beyond the main
// window it opens; Event_Open runs the start-up: defaults, the folder
// "Varolune" with its files, the thumbnail cache, and the main window.
#include <QApplication>
#include <QDeadlineTimer>
#include <memory>

class SingleInstance;
class Varolune;

class VaroApp : public QApplication {
    Q_OBJECT
public:
    VaroApp(int& argc, char** argv);
    ~VaroApp() override;

    // Before start-up: false when another program runs on this
    // configuration folder. That program has this start's request (its
    // window comes forward), and this one ends with Platform::QuitStatus()
    // before it reads or writes any file of the folder: 0 when it handed
    // over, 1 after the alert that says why it could not (the program does
    // not answer or is quitting, cannot be reached, or runs on another
    // computer).
    bool ClaimConfigFolder();
    // The lock file goes, when it is still this program's: every end the
    // program carries out calls this before the process ends.
    void ReleaseConfigFolder();
    // SIGTERM, SIGHUP and SIGINT (a session's end, a closed terminal,
    // Ctrl+C) end the run from then on as Quit does, but without the
    // effects windows' questions, so the end waits for the saves as Quit's
    // does.
    void QuitOnEndSignals();
    // The display has gone (its X server ended: a logout without a session
    // manager, or the server's failure) and the toolkit is ending the
    // process from inside the run's loop. What a signal's end keeps is kept
    // here, with nothing shown: the preferences, the favourites saves under
    // way (within Quit's bound) and the lock's release. It may come at any
    // point from the claim of the folder on, during another end too: in
    // Quit's question, in the end's wait for the saves or its alert.
    void KeepWithoutDisplay();

    // Start-up. A failure shows the caution alert and requests a quit with
    // status 1; main() checks Platform::QuitRequested() before exec().
    void Event_Open();
    void LaunchCheck();
    // Adds the applications of an external list to VaroGlobals::externaldict.
    void LoadExternals(const QString& file);

    // The main window once start-up has opened it.
    Varolune* MainWindow() const;

    // After the run's event loop: the favourites saves under way land, or
    // fail with their alert, before the program ends. A save still not
    // done after `patienceMs` is given up with an alert that the favourites
    // could not be saved; the file keeps what it held. A wait of more than
    // half a second shows a small window that says the favourites are
    // being saved.
    void FinishRun(int patienceMs = QuitSavePatienceMs);
    // The wait ends as soon as the saves have landed; its bound only
    // matters when the file system hangs. It stays well above the slowest
    // honest save: a favourites file near the size bound, written by the
    // save thread at its lower priority on a busy machine, takes more than
    // 10 s.
    static constexpr int QuitSavePatienceMs = 30000;

private:
    // Steps that other parts of the program fill in.
    void RegisterHelpBookStep();
    void MediaComponentsNoticeStep();
    void InstallReporters();

    bool PrepareFolder();
    bool LoadFavourites();
    bool LoadPreferences();
    bool LoadExternalList();
    void OpenThumbCache();
    void OpenMainWindow();
    void StartupFailed();
    void BringForward();
    bool StartGivenUp(const QString& message, const QString& explanation);
    void CloseAlertsUnread();

    std::unique_ptr<Varolune> m_main;
    std::unique_ptr<SingleInstance> m_instance;
    bool m_finishing = false;
    // A signal came while the end waited for the saves.
    bool m_endSignalled = false;
    // The patience of the end's wait for the favourites saves, once it began.
    QDeadlineTimer m_savesDue{QDeadlineTimer::Forever};
};

// The application object.
VaroApp* App();
