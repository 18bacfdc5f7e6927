#pragma once
// The sheet in which a favourite is added or edited: its name, source file,
// category, notes and date and time. Save writes the favourite's element,
// saves the favourites file and then tells the main window through the
// message caster; a save that fails leaves the document as it was.
#include "favourites/favesheet.h"

#include <QDateTime>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <pugixml.hpp>

namespace FavesDoc { class Change; }
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QTimeEdit;

class EditFaveWin : public FaveSheet {
    Q_OBJECT
public:
    explicit EditFaveWin(QWidget* parent = nullptr);

    QString favefile;                     // the source file; empty for none
    bool newfave = true;
    QString favekind;
    QString favetype;
    QVector<pugi::xml_node> FolderNodeArray;
    pugi::xml_node favenode;
    QDateTime favedate;

    void PopulateMenu();
    // From an SQL date-time text; a text that is no date gives the present
    // moment, so a damaged file never keeps a favourite from being edited.
    void SetTimeStamp(const QString& stamp);
    void SourceBtn_Action();
    void DatePlug_ValueChanged();
    void TimePlug_ValueChanged();
    void SaveBtn_Action();
    void CancelBtn_Action();

    // The source file's text (".../folder/name") in grey, or the missing
    // file's text in rust.
    void ShowSource(const QString& file);
    void ShowSourceMissing();
    static QString SourceText(const QString& file);

    // The open-file dialog; tests answer it through the hook (an empty
    // answer is a cancel).
    using ChooseFileHook = std::function<QString()>;
    static void SetChooseFileHook(ChooseFileHook hook);

    QLabel* FaveLabel;
    QLineEdit* FaveNameField;
    QLabel* SourceLabel;
    QLineEdit* SourceField;
    QPushButton* SourceBtn;
    QLabel* CatLabel;
    QComboBox* CatMenu;
    QLabel* NotesLabel;
    QTextEdit* NotesField;
    QLabel* DateLabel;
    QDateEdit* DatePlug;
    QTimeEdit* TimePlug;
    QPushButton* SaveBtn;
    QPushButton* CancelBtn;

private:
    QString ChooseFile();
    // Writes the element; false when the document refused the change.
    bool WriteElement(FavesDoc::Change& change, const pugi::xml_node& target, int category, int& code, QVariantList& data);
};
