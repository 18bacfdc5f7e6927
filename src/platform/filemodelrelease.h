#pragma once
// The toolkit's print and file dialogs look at folders through a file-system
// model whose own thread stats every entry of the folder shown (the print
// dialog's output-file field completes from the home folder). A share or
// disk mounted there that stops answering holds that thread, and a model
// waits for its thread when it goes: deleting the dialog would hold the
// window until the share answered. Every such dialog is released before it
// goes: its models are taken out of it and deleted only once their thread
// has finished every look asked of it, so the dialog goes at once and its
// models follow when their media answer.
//
//     QFileDialog dialog(...);
//     const Platform::FileModelRelease released(&dialog);  // after the dialog
//     dialog.exec();
#include <QObject>
#include <QPointer>

namespace Platform {

class FileModelRelease {
public:
    // Releases `dialog` when this goes (declare it after the dialog).
    explicit FileModelRelease(QObject* dialog) : m_dialog(dialog) {}
    ~FileModelRelease() { Release(m_dialog); }
    FileModelRelease(const FileModelRelease&) = delete;
    FileModelRelease& operator=(const FileModelRelease&) = delete;

    // Takes the file-system models out of `dialog` now (a no-op for none).
    static void Release(QObject* dialog);
    // Models taken out of dialogs whose looks have not all answered yet.
    static int Waiting();

private:
    QPointer<QObject> m_dialog;
};

} // namespace Platform
