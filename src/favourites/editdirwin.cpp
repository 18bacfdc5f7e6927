/*
 * Builds the fixed-layout name sheet and runs Save according to the mode set by Populate, which
 * has to come first, since dirkind decides both the labels and which action Save takes (the
 * default 0 makes Save do nothing). Folder names go through FileCommands, which does its own
 * checking and supplies the alert text. Category names are cleaned for the XML file, written
 * through a FavesDoc change, committed and announced through QFDataCaster before the sheet
 * accepts. Every refusal alerts and puts focus back in the name field, so the sheet stays open.
 */
#include "favourites/editdirwin.h"

#include "app/varoalerts.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "browser/commands/filecommands.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "favourites/qfdatacaster.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

EditDirWin::EditDirWin(QWidget* parent)
    : FaveSheet(QSize(300, 105), parent)
{
    QWidget* c = Content();
    DirLabel = Put(new QLabel(c), "DirLabel", {12, 12, 276, 20});
    DirNameField = Put(new QLineEdit(c), "DirNameField", {12, 35, 276, 20});
    SaveBtn = Put(new QPushButton(QStringLiteral("Save"), c), "SaveBtn", {198, 69, 90, 20});
    CancelBtn = Put(new QPushButton(QStringLiteral("Cancel"), c), "CancelBtn", {98, 69, 90, 20});
    SaveBtn->setDefault(true);
    SaveBtn->setAutoDefault(true);
    CancelBtn->setAutoDefault(false);
    setTabOrder(DirNameField, SaveBtn);
    setTabOrder(SaveBtn, CancelBtn);
    connect(SaveBtn, &QPushButton::clicked, this, &EditDirWin::SaveBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &EditDirWin::CancelBtn_Action);
}

void EditDirWin::Populate(int mode)
{
    dirkind = mode;
    switch (mode) {
    case 1:
        setWindowTitle(QStringLiteral("Add New Folder"));
        DirLabel->setText(QStringLiteral("New Folder Name"));
        break;
    case 3:
        setWindowTitle(QStringLiteral("Add Category"));
        DirLabel->setText(QStringLiteral("New Category Name"));
        break;
    case 4:
        setWindowTitle(QStringLiteral("Edit Category"));
        DirLabel->setText(QStringLiteral("Edit Category Name"));
        // Mode 4 needs catnode set before Populate; its stored name is decoded into favecat and
        // shown as the starting text.
        favecat = XmlFile::Value(catnode.attribute("name").value());
        DirNameField->setText(favecat);
        break;
    default:
        break;
    }
}

void EditDirWin::SaveBtn_Action()
{
    switch (dirkind) {
    case 1: AddNewDir(); break;
    case 3: AddNewCat(); break;
    case 4: EditSelCat(); break;
    default: break;
    }
}

void EditDirWin::CancelBtn_Action()
{
    reject();
}

void EditDirWin::Refuse(const QString& message, const QString& explanation)
{
    VaroGlobals::AlertWarning(this, message, explanation);
    DirNameField->setFocus();
}

bool EditDirWin::NameGiven(QString& name)
{
    // Judged as the file will hold it: a name of characters the file cannot
    // hold is no name.
    name = XmlFile::Clean(DirNameField->text());
    // A single space counts as empty, as does a name that cleaning empties.
    if (!name.isEmpty() && name != QLatin1String(" "))
        return true;
    Refuse(QStringLiteral("One or more required fields are incomplete."),
           QStringLiteral("Please complete the required fields before continuing."));
    return false;
}

void EditDirWin::AddNewDir()
{
    using namespace FileCommands;
    // The name is checked (and refused names explained) before any path is
    // made from it; the folder must land inside pntdir.
    const Result r = MakeFolder(pntdir, DirNameField->text());
    if (r.outcome != Outcome::Done) {
        // A Missing outcome is reported as Refused for this command, so the alert uses the refused
        // text.
        const AlertText text = AlertFor(Command::NewFolder, r.outcome == Outcome::Missing
                                                                ? Outcome::Refused : r.outcome);
        Refuse(text.message, text.explanation);
        return;
    }
    // Only a Done result gets here; the new folder's path is sent with message 101 before the
    // sheet closes.
    QFDataCaster::Send(101, {r.path});
    accept();
}

void EditDirWin::AddNewCat()
{
    QString name;
    if (!NameGiven(name))
        return;
    FavesDoc::Change change(VaroGlobals::favesxml);
    catnode = change.AppendCategory(name);
    FavesSaving::Commit(change, FavesSaving::Subject::Category);
    // Counted after the commit, so n includes the new category; the path built from it is sent
    // along with the name.
    const int n = FavesDoc::CountChildren(VaroGlobals::favesxml.document_element(), "cat");
    QFDataCaster::Send(210, {FavesDoc::ChildPath(QStringLiteral("favorites"), "cat", n), name});
    accept();
}

void EditDirWin::EditSelCat()
{
    QString name;
    if (!NameGiven(name))
        return;
    // With no category node there is nothing to rename, so the sheet is rejected and the document
    // is left untouched.
    if (!catnode) {
        reject();
        return;
    }
    FavesDoc::Change change(VaroGlobals::favesxml);
    change.Rename(catnode, name);
    FavesSaving::Commit(change, FavesSaving::Subject::Category);
    QFDataCaster::Send(211, {name});
    accept();
}
