/*
 * Edits one favourite (name, source file, category, notes and timestamp), either a new one when
 * newfave is set or the existing favenode. The category menu mirrors FolderNodeArray: index 0
 * stands for the document root and index i for FolderNodeArray[i - 1], so PopulateMenu must run
 * before Save reads the menu. The date and time widgets feed favedate, which is written back in
 * the yyyy-MM-dd HH:mm:ss form. Save checks the fields and lets WriteElement fill a FavesDoc
 * change. If that fails it restores the document; otherwise it commits and sends the code and data
 * WriteElement chose.
 */
#include "favourites/editfavewin.h"

#include "app/varoalerts.h"
#include "app/varoformat.h"
#include "app/varoglobals.h"
#include "app/xmlfile.h"
#include "favourites/favesdoc.h"
#include "favourites/favessaving.h"
#include "favourites/qfdatacaster.h"
#include "platform/filemodelrelease.h"
#include "platform/filerefs.h"
#include "platform/folders.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLocale>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimeEdit>
#include <iterator>

namespace {

// The one format used both to parse stamps into favedate and to write favedate out.
const QString kSqlDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QColor kSourceGrey(102, 102, 102);
const QColor kMissingRust(153, 51, 0);

// A function-local static, made on first use; while a hook is set, ChooseFile returns its result
// instead of showing a dialog.
EditFaveWin::ChooseFileHook& Hook()
{
    static EditFaveWin::ChooseFileHook hook;
    return hook;
}

void SetTextColor(QLineEdit* field, const QColor& color)
{
    QPalette look = field->palette();
    look.setColor(QPalette::Text, color);
    field->setPalette(look);
}

// One blank counts as no text, for both the name check and the notes.
bool NoText(const QString& text)
{
    return text.isEmpty() || text == QLatin1String(" ");
}

} // namespace

void EditFaveWin::SetChooseFileHook(ChooseFileHook hook) { Hook() = std::move(hook); }

EditFaveWin::EditFaveWin(QWidget* parent)
    : FaveSheet(QSize(400, 300), parent)
{
    QWidget* c = Content();
    FaveLabel = Put(new QLabel(QStringLiteral("Favorite Name"), c), "FaveLabel", {12, 12, 376, 20});
    FaveNameField = Put(new QLineEdit(c), "FaveNameField", {12, 35, 376, 20});
    SourceLabel = Put(new QLabel(QStringLiteral("Favorite Source File"), c), "SourceLabel", {12, 65, 376, 20});
    SourceField = Put(new QLineEdit(c), "SourceField", {12, 88, 276, 20});
    SourceField->setReadOnly(true);
    SourceField->setFocusPolicy(Qt::NoFocus);
    SetTextColor(SourceField, kSourceGrey);
    SourceBtn = Put(new QPushButton(QStringLiteral("Select"), c), "SourceBtn", {298, 88, 90, 20});
    CatLabel = Put(new QLabel(QStringLiteral("Favorite Category"), c), "CatLabel", {12, 118, 376, 20});
    CatMenu = Put(new QComboBox(c), "CatMenu", {12, 141, 376, 20});
    NotesLabel = Put(new QLabel(QStringLiteral("Favorite Notes"), c), "NotesLabel", {12, 171, 266, 20});
    NotesField = Put(new QTextEdit(c), "NotesField", {12, 194, 266, 56});
    NotesField->setAcceptRichText(false);
    NotesField->setTabChangesFocus(true);
    NotesField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DateLabel = Put(new QLabel(QStringLiteral("Date & Time"), c), "DateLabel", {288, 171, 100, 20});
    DatePlug = Put(new QDateEdit(c), "DatePlug", {288, 194, 100, 23});
    DatePlug->setCalendarPopup(true);
    // Beside its calendar button the field has room for a date in numbers
    // only: a locale whose short date names the month gets the numeric form.
    const QString shortDate = QLocale::system().dateFormat(QLocale::ShortFormat);
    DatePlug->setDisplayFormat(shortDate.contains(QLatin1String("MMM")) ? QStringLiteral("yyyy-MM-dd") : shortDate);
    TimePlug = Put(new QTimeEdit(c), "TimePlug", {288, 227, 100, 23});
    TimePlug->setDisplayFormat(QStringLiteral("HH:mm"));
    SaveBtn = Put(new QPushButton(QStringLiteral("Save"), c), "SaveBtn", {298, 264, 90, 20});
    CancelBtn = Put(new QPushButton(QStringLiteral("Cancel"), c), "CancelBtn", {198, 264, 90, 20});
    SaveBtn->setDefault(true);
    CancelBtn->setAutoDefault(false);
    SourceBtn->setAutoDefault(false);
    QWidget* order[] = {FaveNameField, SourceBtn, CatMenu, NotesField, DatePlug, TimePlug, SaveBtn, CancelBtn};
    // Each widget is linked to the next, starting at i = 1, so the eight widgets get seven links
    // in the listed order.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(SourceBtn, &QPushButton::clicked, this, &EditFaveWin::SourceBtn_Action);
    connect(DatePlug, &QDateEdit::dateChanged, this, &EditFaveWin::DatePlug_ValueChanged);
    connect(TimePlug, &QTimeEdit::timeChanged, this, &EditFaveWin::TimePlug_ValueChanged);
    connect(SaveBtn, &QPushButton::clicked, this, &EditFaveWin::SaveBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &EditFaveWin::CancelBtn_Action);
    SetTimeStamp(QDateTime::currentDateTime().toString(kSqlDateTime));
}

QString EditFaveWin::SourceText(const QString& file)
{
    const QFileInfo info(file);
    const QString parent = info.absoluteDir().dirName();
    // A file at the root or with no parent name shows as .../name; otherwise /a/b/c.png shows as
    // .../b/c.png.
    if (file == QLatin1String("/") || parent.isEmpty())
        return QStringLiteral(".../") + info.fileName();
    return QStringLiteral(".../") + parent + u'/' + info.fileName();
}

void EditFaveWin::ShowSource(const QString& file)
{
    SourceField->setText(SourceText(file));
    SetTextColor(SourceField, kSourceGrey);
}

void EditFaveWin::ShowSourceMissing()
{
    SourceField->setText(QStringLiteral("File Not Found. Relocate File."));
    SetTextColor(SourceField, kMissingRust);
}

void EditFaveWin::PopulateMenu()
{
    CatMenu->clear();
    FolderNodeArray.clear();
    CatMenu->addItem(QStringLiteral("Main (Default)"));
    // chosen stays -1 when no category holds favenode, so the +1 below selects Main (Default) at
    // index 0; a match at array index 2 selects menu item 3.
    int chosen = -1;
    const pugi::xml_node root = VaroGlobals::favesxml.document_element();
    // A root not named favorites leaves the menu with only the default entry.
    if (root && qstrcmp(root.name(), "favorites") == 0) {
        // Every category below the root, at any depth, in document order.
        for (const pugi::xpath_node& found : root.select_nodes(".//cat")) {
            const pugi::xml_node cat = found.node();
            CatMenu->addItem(XmlFile::Value(cat.attribute("name").value()));
            // Only a direct parent matches, and the check runs before the append, so chosen is the
            // new entry's array index.
            if (!newfave && favenode && favenode.parent() == cat)
                chosen = int(FolderNodeArray.size());
            FolderNodeArray.append(cat);
        }
    }
    CatMenu->setCurrentIndex(chosen + 1);
}

void EditFaveWin::SetTimeStamp(const QString& stamp)
{
    // An unparsable stamp falls back to the current time, so favedate is valid from here on.
    favedate = QDateTime::fromString(stamp, kSqlDateTime);
    if (!favedate.isValid())
        favedate = QDateTime::currentDateTime();
    // Blocking keeps the change slots from writing back into favedate while the widgets take its
    // values.
    const QSignalBlocker blockTime(TimePlug);
    const QSignalBlocker blockDate(DatePlug);
    TimePlug->setTime(favedate.time());
    DatePlug->setDate(favedate.date());
}

void EditFaveWin::DatePlug_ValueChanged()
{
    // The whole date at once: a day 31 never meets a shorter month on the way.
    favedate.setDate(DatePlug->date());
}

void EditFaveWin::TimePlug_ValueChanged()
{
    const QTime shown = TimePlug->time();
    // Rebuilt from hour, minute and second, so any milliseconds are dropped; the widget itself
    // shows only HH:mm.
    favedate.setTime(QTime(shown.hour(), shown.minute(), shown.second()));
}

QString EditFaveWin::ChooseFile()
{
    if (Hook())
        return Hook()();
    QFileDialog dialog(this, QStringLiteral("Select Media File"), Platform::HomeFolder());
    const Platform::FileModelRelease released(&dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Please choose a supported media file."));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancel"));
    // A cancelled dialog or an empty selection gives an empty path, which SourceBtn_Action treats
    // as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void EditFaveWin::SourceBtn_Action()
{
    const QString file = ChooseFile();
    // Also covers a hook that returns a path that does not exist.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const VaroFormat::Kind kind = VaroFormat::Detect(file);
    // Detect reports unsupported files with kind "none"; in that case the previous source and its
    // texts stay as they were.
    if (kind.kind == QLatin1String("none")) {
        VaroGlobals::AlertWarning(this, QStringLiteral("The selected file is not a supported file format."),
                                  QStringLiteral("Please choose another media file that is compatible with Varolune."));
        return;
    }
    favefile = QFileInfo(file).absoluteFilePath();
    favekind = kind.kind;
    favetype = kind.label;
    ShowSource(favefile);
}

void EditFaveWin::CancelBtn_Action()
{
    reject();
}

void EditFaveWin::SaveBtn_Action()
{
    // Judged as the file will hold it: a name of characters the file cannot
    // hold is no name.
    if (NoText(XmlFile::Clean(FaveNameField->text()))) {
        VaroGlobals::AlertWarning(this, QStringLiteral("One or more required fields are incomplete."),
                                  QStringLiteral("Please complete the required fields before continuing."));
        FaveNameField->setFocus();
        return;
    }
    const int category = CatMenu->currentIndex();
    // Menu index 0, or one beyond the array, means the document root; index 2, for example, picks
    // FolderNodeArray[1].
    const pugi::xml_node target = category > 0 && category <= FolderNodeArray.size()
        ? FolderNodeArray[category - 1] : VaroGlobals::favesxml.document_element();
    // No file, no target node, or an edit whose favourite node is gone cannot be saved; the sheet
    // alerts and rejects.
    if (favefile.isEmpty() || !target || (!newfave && !favenode)) {
        FavesSaving::SaveFailedAlert(FavesSaving::Subject::Favourite, this);
        reject();
        return;
    }
    // Empty or one-blank notes are stored as a single period.
    if (NoText(NotesField->toPlainText()))
        NotesField->setPlainText(QStringLiteral("."));
    FavesDoc::Change change(VaroGlobals::favesxml);
    int code = 0;
    QVariantList data;
    if (!WriteElement(change, target, category, code, data)) {
        // WriteElement may have changed the document before failing, so the change is rolled back
        // before the alert.
        change.Restore();
        FavesSaving::SaveFailedAlert(FavesSaving::Subject::Favourite, this);
        reject();
        return;
    }
    // The save is under way when the main window hears of it; should it fail,
    // the document is put back and the list listed again from it.
    FavesSaving::Commit(change);
    QFDataCaster::Send(code, data);
    accept();
}

bool EditFaveWin::WriteElement(FavesDoc::Change& change, const pugi::xml_node& target, int category, int& code,
                               QVariantList& data)
{
    // The list hears the texts the file holds.
    const FavesDoc::Favourite fave = FavesDoc::AsWritten(
        {FaveNameField->text(), favekind, favetype, Platform::FileRefText(favefile), NotesField->toPlainText(),
         favedate.toString(kSqlDateTime)});
    // An edit rewrites the node first; if a later move fails, false comes back and Save restores
    // the whole change.
    if (!newfave) {
        if (!change.RewriteFavourite(favenode, fave))
            return false;
        // Same parent means no move: code 201 with the six written texts.
        if (favenode.parent() == target) {
            code = 201;
            data = {fave.name, fave.kind, fave.type, fave.reference, fave.notes, fave.date};
            return true;
        }
        if (!change.MoveFavourite(favenode, target))
            return false;
        // After a move, the code is 202 for a category target and 203 for the root, with a
        // one-entry data list.
        code = category > 0 ? 202 : 203;
        data = {QString()};
        return true;
    }
    favenode = change.AppendFavourite(target, fave);
    if (!favenode)
        return false;
    // Counted after the append, so n includes the new favourite; the path under its parent is sent
    // first, then the six texts.
    const int n = FavesDoc::CountChildren(target, "file");
    const QString parentPath = category > 0 ? FavesDoc::PathOf(target) : QStringLiteral("favorites");
    // New favourites get 200 under a category and 209 under the root.
    code = category > 0 ? 200 : 209;
    data = {FavesDoc::ChildPath(parentPath, "file", n), fave.name, fave.kind, fave.type,
            fave.reference, fave.notes, fave.date};
    return true;
}
