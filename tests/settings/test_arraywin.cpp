// The external-applications editor: the list's file format, written whole
// and read back by start-up; adding and deleting desktop entries and
// executables; "Done" and its failure; the opener from the main window and
// the "Open in" submenu it rebuilds.
#include "testutils/filebytes.h"
#include "testutils/alertrecorder.h"
#include "testutils/filesizelimit.h"
#include "testutils/testmain.h"

#include "app/extappmenuitem.h"
#include "app/menubuilder.h"
#include "app/quitcommand.h"
#include "app/windowmenuitem.h"
#include "app/varoapp.h"
#include "app/varoglobals.h"
#include "browser/commands/browsecontrols.h"
#include "mainwindow/varolune.h"
#include "platform/filerefs.h"
#include "platform/quit.h"
#include "settings/arraywin.h"
#include "settings/externallist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace VaroGlobals;

namespace {
QString ListFile() { return PrefsFolderItem(QString::fromLatin1(ExternalsFileName)); }

using TestUtils::ReadAll;

QStringList Rows(const ArrayWin& sheet)
{
    QStringList rows;
    for (int i = 0; i < sheet.ArrayLister->count(); ++i)
        rows << sheet.ArrayLister->item(i)->text();
    return rows;
}

QStringList OpenInTexts()
{
    QStringList texts;
    for (QAction* a : OpenInMenu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// Closes the sheet as the user would: "done" clicks Done, "escape" presses
// Escape, anything else Ctrl+W.
void Close(ArrayWin* sheet, const QString& gesture)
{
    if (gesture == QLatin1String("done"))
        QTest::mouseClick(sheet->SaveBtn, Qt::LeftButton);
    else if (gesture == QLatin1String("escape"))
        QTest::keyClick(sheet, Qt::Key_Escape);
    else
        QTest::keyClick(sheet, Qt::Key_W, Qt::ControlModifier);
}
} // namespace

class TestArrayWin : public QObject {
    Q_OBJECT
    QString m_apps;      // a folder of applications
    QString m_viewer;    // a desktop entry named "Picture Viewer"
    QString m_tool;      // an executable script
    QString m_text;      // a plain file, no application

    QString MakeDesktopEntry(const QString& file, const QString& name)
    {
        const QString path = m_apps + QLatin1Char('/') + file;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %f\n");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_apps = TestUtils::SandboxHome() + QStringLiteral("/apps with a rather long folder name for wrapping");
        QDir().mkpath(m_apps);
        QDir().mkpath(PrefsFolder());
        m_viewer = MakeDesktopEntry(QStringLiteral("viewer.desktop"), QStringLiteral("Picture Viewer"));
        m_tool = m_apps + QStringLiteral("/tool.sh");
        QFile tool(m_tool);
        tool.open(QIODevice::WriteOnly);
        tool.write("#!/bin/sh\n");
        tool.close();
        tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner);
        m_text = m_apps + QStringLiteral("/notes.txt");
        QFile text(m_text);
        text.open(QIODevice::WriteOnly);
    }

    void init()
    {
        externaldict.clear();
        QFile::remove(ListFile());
        QDir().mkpath(PrefsFolder());
    }
    void cleanup() { ArrayWin::SetChooserHook({}); }

    // The empty list is three lines; each application is one <app> line
    // holding its file reference in Base64 lines of 76 characters; entries
    // without a file are left out, so no <app> is ever empty.
    void fileFormat()
    {
        QCOMPARE(ExternalList::Text({}), QByteArray("<?xml version=\"1.0\"?>\n<mmapps>\n</mmapps>\n"));
        const QMap<QString, QString> apps{{"B Tool", m_tool}, {"A Viewer", m_viewer}, {"Nothing", ""}};
        const QByteArray text = ExternalList::Text(apps);
        const QByteArray expected = "<?xml version=\"1.0\"?>\n<mmapps>\n<app>"
            + Platform::EncodeFileRef(m_viewer).toLatin1() + "</app>\n<app>"
            + Platform::EncodeFileRef(m_tool).toLatin1() + "</app>\n</mmapps>\n";
        QCOMPARE(text, expected);
        QVERIFY(text.contains("\n"));
        for (const QByteArray& line : text.split('\n')) {
            QVERIFY2(line.size() <= 76 + 11, line);  // <app> and </app> around one Base64 line
            for (char ch : line)
                QVERIFY(uchar(ch) < 128);
        }
        QVERIFY(Platform::EncodeFileRef(m_viewer).contains(QLatin1Char('\n')));
    }

    // What one sheet writes, the next start reads back without a message,
    // each application under its display name.
    void writtenListIsReadBack()
    {
        externaldict = {{"Picture Viewer", m_viewer}, {"tool.sh", m_tool}};
        QVERIFY(ExternalList::Save(ListFile(), externaldict));
        externaldict.clear();
        TestUtils::AlertRecorder alerts;
        App()->LoadExternals(ListFile());
        QCOMPARE(externaldict, (QMap<QString, QString>{{"Picture Viewer", m_viewer}, {"tool.sh", m_tool}}));
        QVERIFY(alerts.alerts.isEmpty());

        QVERIFY(ExternalList::Save(ListFile(), {}));
        App()->LoadExternals(ListFile());
        // LoadExternals adds to the dictionary; start-up empties it first.
        externaldict.clear();
        App()->LoadExternals(ListFile());
        QVERIFY(externaldict.isEmpty());
        QVERIFY(alerts.alerts.isEmpty());
    }

    // Applications whose file names hold characters XML cannot hold (every
    // control character a Linux file name can) are written so that the next
    // start reads them back.
    void oddFileNamesAreReadBack()
    {
        QString name = QStringLiteral("odd");
        for (char16_t c = 1; c < 0x20; ++c) {
            if (c != u'/')
                name += QChar(c);
        }
        const QString odd = m_apps + QLatin1Char('/') + name + QStringLiteral(".sh");
        QFile tool(odd);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.close();
        externaldict = {{"odd", odd}, {"Picture Viewer", m_viewer}};
        QVERIFY(ExternalList::Save(ListFile(), externaldict));
        externaldict.clear();
        TestUtils::AlertRecorder alerts;
        App()->LoadExternals(ListFile());
        QVERIFY(alerts.alerts.isEmpty());
        QVERIFY(!Platform::QuitRequested());
        QCOMPARE(externaldict.value(QFileInfo(odd).fileName()), odd);
        QCOMPARE(externaldict.value("Picture Viewer"), m_viewer);
        QFile::remove(odd);
    }

    // A write that fails part-way leaves the old list whole.
    void failedWriteKeepsTheOldList()
    {
        QVERIFY(ExternalList::Save(ListFile(), {{"Picture Viewer", m_viewer}}));
        const QByteArray old = ReadAll(ListFile());
        QMap<QString, QString> many;
        for (int i = 0; i < 200; ++i)
            many.insert(QString::number(i), m_viewer);
        {
            TestUtils::FileSizeLimit limit(old.size() + 10);
            QVERIFY(!ExternalList::Save(ListFile(), many));
        }
        QCOMPARE(ReadAll(ListFile()), old);
    }

    void adding_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("desktop entry") << m_viewer << QStringList{"Picture Viewer"};
        QTest::newRow("executable") << m_tool << QStringList{"tool.sh"};
        QTest::newRow("cancelled") << QString() << QStringList();
        QTest::newRow("gone") << m_apps + QStringLiteral("/gone.desktop") << QStringList();
        QTest::newRow("no application") << m_text << QStringList();
        QTest::newRow("a folder") << m_apps << QStringList();
    }

    // A chosen application joins the list under its display name at once;
    // anything else changes nothing, without a message. The file waits for
    // "Done".
    void adding()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, rows);
        ArrayWin sheet;
        sheet.Populate();
        ArrayWin::SetChooserHook([&] { return chosen; });
        TestUtils::AlertRecorder alerts;
        sheet.AddBtn->click();
        QCOMPARE(Rows(sheet), rows);
        QCOMPARE(externaldict.keys(), rows);
        QVERIFY(alerts.alerts.isEmpty());
        QVERIFY(!QFileInfo::exists(ListFile()));
        if (!rows.isEmpty()) {
            QVERIFY(!sheet.ArrayLister->item(0)->icon().isNull());
            QVERIFY(sheet.ArrayLister->selectedItems().isEmpty());
        }
    }

    // A second application of the same display name replaces the first one's
    // file; one row stays.
    void sameNameReplaces()
    {
        QDir().mkpath(m_apps + QStringLiteral("/other"));
        const QString other = MakeDesktopEntry(QStringLiteral("other/viewer2.desktop"), QStringLiteral("Picture Viewer"));
        ArrayWin sheet;
        QString chosen = m_viewer;
        ArrayWin::SetChooserHook([&] { return chosen; });
        sheet.AddBtn->click();
        chosen = other;
        sheet.AddBtn->click();
        QCOMPARE(Rows(sheet), QStringList{"Picture Viewer"});
        QCOMPARE(externaldict.value(QStringLiteral("Picture Viewer")), other);
    }

    // Delete needs one selected row; a row whose key has gone from the
    // dictionary gets the message and changes nothing.
    void deleting()
    {
        externaldict = {{"Picture Viewer", m_viewer}, {"tool.sh", m_tool}};
        ArrayWin sheet;
        sheet.Populate();
        TestUtils::AlertRecorder alerts;
        sheet.DeleteBtn->click();
        QCOMPARE(externaldict.size(), 2);

        sheet.ArrayLister->item(1)->setSelected(true);
        sheet.DeleteBtn->click();
        QCOMPARE(Rows(sheet), QStringList{"Picture Viewer"});
        QCOMPARE(externaldict.keys(), QStringList{"Picture Viewer"});
        QVERIFY(alerts.alerts.isEmpty());

        externaldict.clear();
        sheet.ArrayLister->item(0)->setSelected(true);
        sheet.DeleteBtn->click();
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().message,
                 QStringLiteral("ArrayLister Item (Key: Picture Viewer) not in editor dictionary."));
        QCOMPARE(Rows(sheet), QStringList{"Picture Viewer"});
    }

    // An application moved away is listed without an icon and still written.
    void missingApplicationKeptWithoutIcon()
    {
        externaldict = {{"Lost", m_apps + QStringLiteral("/lost.desktop")}, {"tool.sh", m_tool}};
        ArrayWin sheet;
        sheet.Populate();
        QCOMPARE(Rows(sheet), (QStringList{"Lost", "tool.sh"}));
        QVERIFY(sheet.ArrayLister->item(0)->icon().isNull());
        QVERIFY(!sheet.ArrayLister->item(1)->icon().isNull());
        QVERIFY(sheet.SaveExternals());
        QVERIFY(ReadAll(ListFile()).contains(Platform::EncodeFileRef(m_apps + QStringLiteral("/lost.desktop")).toLatin1()));
    }

    void doneWritesAndCloses_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("Done") << "done";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("Ctrl+W") << "ctrl-w";
    }

    void doneWritesAndCloses()
    {
        QFETCH(QString, gesture);
        externaldict = {{"tool.sh", m_tool}};
        QWidget owner;
        owner.show();
        auto* sheet = new ArrayWin(&owner);
        sheet->Populate();
        sheet->show();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        Close(sheet, gesture);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(ReadAll(ListFile()), ExternalList::Text(externaldict));
    }

    // A list that cannot be written: "Done", Escape and Ctrl+W try again and
    // alert, and the alert lets the user close the sheet without saving. The
    // dictionary keeps its entries either way.
    void refusedWriteLetsTheUserOut_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("Done, folder gone") << "done" << "folder";
        QTest::newRow("Escape, folder gone") << "escape" << "folder";
        QTest::newRow("Ctrl+W, list is a folder") << "ctrl-w" << "list";
        QTest::newRow("Done, list is a folder") << "done" << "list";
    }
    void refusedWriteLetsTheUserOut()
    {
        QFETCH(QString, gesture);
        QFETCH(QString, refusal);
        externaldict = {{"tool.sh", m_tool}};
        QWidget owner;
        owner.show();
        auto* sheet = new ArrayWin(&owner);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        if (refusal == QLatin1String("folder"))
            QVERIFY(QDir(PrefsFolder()).removeRecursively());
        else
            QVERIFY(QDir().mkpath(ListFile()));
        auto press = [&] { Close(sheet, gesture); };
        TestUtils::AlertRecorder alerts(0);  // "OK": stay and try again later
        press();
        QCOMPARE(alerts.alerts.size(), 1);
        const Platform::AlertRecord alert = alerts.alerts.first();
        QCOMPARE(alert.kind, Platform::AlertRecord::Choice);
        QCOMPARE(alert.message, QStringLiteral("Varolune Preferences could not be opened or saved."));
        QVERIFY2(alert.explanation.contains(QStringLiteral("without saving")), qPrintable(alert.explanation));
        QCOMPARE(alert.buttons, (QStringList{"OK", "Close Without Saving"}));
        QVERIFY(sheet->isVisible());

        alerts.SetAnswer(1);  // "Close Without Saving"
        press();
        QCOMPARE(alerts.alerts.size(), 2);
        QVERIFY(!sheet->isVisible());
        QVERIFY(!QFileInfo(ListFile()).isFile());
        QCOMPARE(externaldict.size(), 1);
        QDir(ListFile()).removeRecursively();
    }

    // Quit with an open sheet whose list cannot be written reports that,
    // closes the sheet and goes on: the main window closes and the
    // preferences are written.
    void quitPassesARefusingSheet()
    {
        Platform::ResetQuitRequest();
        externaldict = {{"tool.sh", m_tool}};
        QFile::remove(PrefsFolderItem(QString::fromLatin1(PrefsFileName)));
        auto* w = new Varolune;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<Varolune> main(w);
        w->show();
        auto* sheet = new ArrayWin(w);
        QPointer<ArrayWin> open(sheet);
        sheet->show();
        QVERIFY(QDir().mkpath(ListFile()));
        TestUtils::AlertRecorder alerts(1);
        QuitCommand();
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().kind, Platform::AlertRecord::Caution);
        QCOMPARE(alerts.alerts.first().message, QStringLiteral("Varolune Preferences could not be opened or saved."));
        QVERIFY(!open || !open->isVisible());
        QVERIFY(!main || !main->isVisible());
        QVERIFY(QFileInfo(PrefsFolderItem(QString::fromLatin1(PrefsFileName))).isFile());
        QVERIFY(Platform::QuitRequested());
        QVERIFY(!QuitInProgress());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete main;
        QDir(ListFile()).removeRecursively();
        Platform::ResetQuitRequest();
    }

    // "Add New Application": an older sheet closes unsaved, a new sheet with
    // its title and label edits the list, and once it is done "Open in"
    // holds the applications, a separator and "Add New Application".
    void openerFromTheMainWindow()
    {
        Varolune w;
        w.show();
        auto* stale = new ArrayWin(&w);
        stale->show();
        externaldict = {{"tool.sh", m_tool}};
        ArrayWin::SetChooserHook([this] { return m_viewer; });
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* sheet = qobject_cast<ArrayWin*>(QApplication::activeModalWidget());
            QVERIFY(sheet);
            QVERIFY(sheet != stale);
            QVERIFY(!stale->isVisible());
            QCOMPARE(sheet->windowTitle(), QStringLiteral("External Helper Applications"));
            QCOMPARE(sheet->ArrayLabel->text(), QStringLiteral("List of External Helper Applications"));
            QCOMPARE(sheet->windowModality(), Qt::WindowModal);
            QCOMPARE(sheet->dictkind, 0);
            QCOMPARE(sheet->Content()->size(), QSize(360, 192));
            QVERIFY(MenuBuild::FindItem(sheet->findChild<QMenuBar*>(), QStringLiteral("EditPrefs")));
            for (QMenu* menu : WindowMenus())
                for (QAction* entry : menu->actions()) {
                    auto* item = qobject_cast<WindowMenuItem*>(entry);
                    QVERIFY(!item || !item->IsWindow(sheet));
                }
            QCOMPARE(Rows(*sheet), QStringList{"tool.sh"});
            QVERIFY(sheet->ArrayLister->selectedItems().isEmpty());
            sheet->AddBtn->click();
            sheet->SaveBtn->click();
            seen = true;
        });
        w.ActionsEdit(QStringLiteral("Add New Application"));
        QVERIFY(seen);
        QCOMPARE(OpenInTexts(), (QStringList{"Picture Viewer", "tool.sh", "-", "Add New Application"}));
        QCOMPARE(ReadAll(ListFile()), ExternalList::Text(externaldict));
    }
};

VARO_TEST_MAIN_IMPL(VaroApp, TestArrayWin)
#include "test_arraywin.moc"
