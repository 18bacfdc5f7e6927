#pragma once
// The editor of the external applications offered under "Open in": a sheet
// (a window-modal dialog) over the main window listing the applications of
// VaroGlobals::externaldict. Add and Delete change the dictionary at once;
// "Done", Escape and Ctrl+W write "External List.xml" and close the sheet
// only when the write succeeded. It carries the basic menu bar but no entry
// in the Window menus. A new sheet is made for each opening. When the list
// cannot be written the user may close the sheet without saving it, and Quit
// never stops at it.
#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class ArrayWin : public QDialog {
    Q_OBJECT
public:
    explicit ArrayWin(QWidget* parent = nullptr);

    // Which dictionary the sheet edits: 0, the external applications, is the
    // only kind; any other value makes the sheet do nothing.
    int dictkind = 0;

    QLabel* ArrayLabel = nullptr;
    QListWidget* ArrayLister = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DeleteBtn = nullptr;
    QPushButton* SaveBtn = nullptr;   // "Done"

    void Populate();
    void AddBtn_Action();
    void DeleteBtn_Action();
    void SaveBtn_Action();
    // Writes the list and closes the sheet. When the write fails, an alert
    // offers to close the sheet without saving; otherwise the sheet stays
    // open for another try. Returns whether the list was written.
    bool SaveExternals();
    // Closes the sheet without writing (a newer opening replaces it).
    void CloseWithoutSaving();

    // The application chooser: returns the chosen file, or an empty text
    // when the user cancelled. Tests install a hook; an empty hook shows the
    // real file dialog.
    using ChooserHook = std::function<QString()>;
    static void SetChooserHook(ChooserHook hook);

    // Desktop entries and executable files count as applications.
    static bool IsApplication(const QString& path);

    // The area under the menu bar that holds the controls.
    QWidget* Content() const { return m_content; }

protected:
    void reject() override;

private:
    void CreateControls();
    bool WriteList();
    QString ChooseApplication();

    QWidget* m_content = nullptr;
};
