#pragma once
// The plain name dialog of "Add New Folder": a name field with Save and
// Cancel. Save makes the folder through the checked file commands; a name
// that cannot be used or a refused folder gets its alert and leaves the
// dialog open with the focus back in the field.
#include <QDialog>

class QLineEdit;

class NewFolderDialog : public QDialog {
    Q_OBJECT
public:
    NewFolderDialog(const QString& parentFolder, QWidget* parent = nullptr);

    QLineEdit* DirNameField() const { return m_field; }
    // The folder made by the last successful Save.
    QString MadeFolder() const { return m_made; }

public Q_SLOTS:
    void Save();

private:
    QString m_parent;
    QString m_made;
    QLineEdit* m_field = nullptr;
};
