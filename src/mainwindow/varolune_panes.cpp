// The two panes: how the splitters drive them and what each page change of
// the left and right pane does.
#include "mainwindow/varolune.h"

#include "app/varoformat.h"
#include "browser/commands/itemlook.h"
#include "mainwindow/controllayout.h"
#include "media/player/movieplayer.h"
#include "media/view/propsgather.h"
#include "browser/thumbs/rowcolorlist.h"
#include "mainwindow/pagepanel.h"
#include "ui/controls/radpicview.h"
#include "mainwindow/rectanglecontrol.h"
#include "mainwindow/windowsplitter.h"

#include <QFileInfo>
#include <QTextEdit>

void Varolune::ViewTabRect_Open()
{
    m_c.ViewTabRect->setVisible(true);
}

void Varolune::SelTabRect_Open()
{
    m_c.SelTabRect->SetFillColor(QColor(0xEE, 0xEE, 0xEE));
    m_c.SelTabRect->SetBorderWidth(0);
}

void Varolune::MediaTabs_Change()
{
    m_c.FSelNoteBtn->Pressed = false;
    m_c.FSelNoteBtn->Update();
    m_c.FaveNoteField->clear();
    m_c.FileInfoPanel->SetValue(0);
    if (m_c.MediaTabs->Value() == 2)
        m_c.SrchFilterMenu->Populate();
    Event_EnableMenuItems();
}

void Varolune::HorzSplitter_Open()
{
    m_c.HorzSplitter->AddControl(m_c.MediaTabs, true);
    m_c.HorzSplitter->AddControl(m_c.FileInfoPanel, false);
}

void Varolune::WinSplitter_Open()
{
    for (QWidget* w : {static_cast<QWidget*>(m_c.SelTabRect), static_cast<QWidget*>(m_c.MediaTabs),
                       static_cast<QWidget*>(m_c.HorzSplitter), static_cast<QWidget*>(m_c.FileInfoPanel)})
        m_c.WinSplitter->AddControl(w, true);
    m_c.WinSplitter->AddControl(m_c.ViewTabRect, false);
    m_c.WinSplitter->AddControl(m_c.ViewTabs, false);
}

void Varolune::HorzSplitter_SplitterMoved(int, int dy)
{
    if (dy == 0)
        return;  // the other bar's report, or no move at all
    // The splitter has already moved and shortened FileInfoPanel, which it
    // drives; only the panel's contents are moved here, so that the headers
    // stay at the panel's top and the lists keep their bottom edge.
    ControlLayout& l = *m_layout;
    l.SetRect(QStringLiteral("FilePropsHeader"), l.Rect(QStringLiteral("FilePropsHeader")).translated(0, dy));
    l.SetRect(QStringLiteral("FilePropsList"), l.Rect(QStringLiteral("FilePropsList")).adjusted(0, dy, 0, 0));
    l.SetRect(QStringLiteral("FaveNotesHeader"), l.Rect(QStringLiteral("FaveNotesHeader")).translated(0, dy));
    l.SetRect(QStringLiteral("FaveNoteField"), l.Rect(QStringLiteral("FaveNoteField")).adjusted(0, dy, 0, 0));
}

void Varolune::WinSplitter_SplitterMoved(int dx, int)
{
    if (dx == 0)
        return;  // nothing moved: nothing to lay out or redraw
    ControlLayout& l = *m_layout;
    auto widen = [&](const char* name) {
        l.SetRect(QString::fromLatin1(name), l.Rect(QString::fromLatin1(name)).adjusted(0, 0, dx, 0));
    };
    auto shift = [&](const char* name) {
        l.SetRect(QString::fromLatin1(name), l.Rect(QString::fromLatin1(name)).translated(dx, 0));
    };
    for (const char* name : {"ThumbsList", "SrchFilterMenu", "SearchLister", "SearchField"})
        widen(name);
    shift("SearchBtn");
    widen("SearchStatus");
    shift("SearchArrows");
    for (const char* name : {"FavesLister", "FilePropsHeader", "FilePropsList", "FaveNotesHeader",
                             "FaveNoteField", "ThumbsDirLabel", "FaveDirLabel"})
        widen(name);
    for (const char* name : {"BrOptionsBtn", "FSelNoteBtn", "FOptionsBtn"})
        shift(name);
    m_c.ThumbSmTab->Update();
    m_c.ThumbLgTab->Update();
    m_c.BrowseTab->Update();
    m_c.FavesTab->Update();
    m_c.SearchTab->Update();
}

void Varolune::ViewTabs_Open()
{
    m_c.ViewTabs->SetValue(0);
}

namespace {
// Rows still being gathered would fill the emptied list when they come.
void ClearFileProps(RowColorList* list)
{
    PropsGather::Of(list).Forget();
    list->DeleteAllRows();
}
} // namespace

void Varolune::ShowPropsOfShownFile()
{
    if (selmediafile.isEmpty())
        return;
    const QString file = selmediafile;
    // The kind comes from looking at the file again, not from selmediakind;
    // the look waits on its disk or share apart from the window.
    m_propsLook->Ask(file, [this, file](const ItemLook::Answer& answer) {
        if (!answer.reached || file != selmediafile)
            return;
        const VaroFormat::Kind found =
            VaroFormat::Classify(QFileInfo(file).fileName(), answer.folder, QString());
        ShowFileProps(file, found.kind, found.label);
    });
}

void Varolune::ViewTabs_Change()
{
    const int page = m_c.ViewTabs->Value();
    if (page == 1) {
        m_c.MediaCanvas->setVisible(false);
        m_c.PlaySlider->setVisible(true);
        const bool loaded = m_c.MediaPlayer->HasMovie();
        m_c.PlayerBox->setEnabled(loaded);
        m_c.EQBox->setEnabled(loaded);
        if (loaded)
            ShowPropsOfShownFile();
        else
            ClearFileProps(m_c.FilePropsList);
    } else if (page == 0) {
        m_c.MediaPlayer->Stop();
        m_c.PlaySlider->setVisible(false);
        const bool shown = !m_c.MediaCanvas->Picture().isNull();
        m_c.MediaCanvas->setVisible(shown);
        if (shown)
            ShowPropsOfShownFile();
        else
            ClearFileProps(m_c.FilePropsList);
    }
    Event_EnableMenuItems();
}
