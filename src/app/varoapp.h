#pragma once
// The application object. It keeps no state of its own beyond the main
// window it opens; Event_Open runs the start-up: defaults, the folder
// "Varolune" with its files, the thumbnail cache, and the main window.
#include <QApplication>
#include <memory>

class Varolune;

class VaroApp : public QApplication {
    Q_OBJECT
public:
    VaroApp(int& argc, char** argv);
    ~VaroApp() override;

    // Start-up. A failure shows the caution alert and requests a quit with
    // status 1; main() checks Platform::QuitRequested() before exec().
    void Event_Open();
    void LaunchCheck();
    // Adds the applications of an external list to VaroGlobals::externaldict.
    void LoadExternals(const QString& file);

    // The main window once start-up has opened it.
    Varolune* MainWindow() const;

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

    std::unique_ptr<Varolune> m_main;
};

// The application object.
VaroApp* App();
