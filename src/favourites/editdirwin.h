#pragma once
// The sheet that asks for one name: a new folder in the Browse folder
// (mode 1), a new favourites category (mode 3) or a category's new name
// (mode 4). Save checks the name, makes the folder or changes and saves the
// favourites, reports the change through the message caster and closes.
#include "favourites/favesheet.h"

#include <pugixml.hpp>

class QLabel;
class QLineEdit;
class QPushButton;

class EditDirWin : public FaveSheet {
    Q_OBJECT
public:
    explicit EditDirWin(QWidget* parent = nullptr);

    QString favecat;          // mode 4: the name the category had
    int dirkind = 0;          // 1 new folder, 3 new category, 4 new name
    pugi::xml_node catnode;   // mode 4: the category; mode 3: the one made
    QString pntdir;           // mode 1: the folder the new folder goes in

    void Populate(int mode);
    bool OverFavourites() const override { return dirkind != 1; }
    void SaveBtn_Action();
    void CancelBtn_Action();
    void AddNewDir();
    void AddNewCat();
    void EditSelCat();

    QLabel* DirLabel;
    QLineEdit* DirNameField;
    QPushButton* SaveBtn;
    QPushButton* CancelBtn;

private:
    // The name as typed; false (after the alert) when it is empty or one blank.
    bool NameGiven(QString& name);
    void Refuse(const QString& message, const QString& explanation);
};
