// The tab bar: the three page tabs, the two thumbnail-size toggles and
// Ctrl+T, which steps through the pages.
#include "mainwindow/varolune.h"

#include "app/varoglobals.h"
#include "mainwindow/controllayout.h"
#include "mainwindow/pagepanel.h"
#include "ui/pictures/pictures.h"

namespace {

// A tab has sized itself when it opened; keep that size and place it.
void PlaceAt(ControlLayout& layout, QWidget* tab, int left)
{
    // Keeps the tab's top as stored in the layout under its object name, takes the tab's current
    // size, moves the left edge to `left`, and writes the rect back under the same name.
    QRect r = layout.Rect(tab->objectName());
    r.setSize(tab->size());
    r.moveLeft(left);
    layout.SetRect(tab->objectName(), r);
}

} // namespace

// Repaints both thumbnail-size toggles; every tab mouse-down and mouse-enter handler below ends
// with this.
void Varolune::RedrawToggles()
{
    m_c.ThumbSmTab->Update();
    m_c.ThumbLgTab->Update();
}

void Varolune::BrowseTab_Open()
{
    // The tabs chain from here: Faves reads Browse's stored rect and Search reads Faves', so the
    // three open handlers must run in this order. With Browse 80 wide, Faves starts at 54 + 80 + 4
    // = 138.
    PlaceAt(*m_layout, m_c.BrowseTab, 54);
    m_c.BrowseTab->Pressed();
}

void Varolune::FavesTab_Open()
{
    const QRect browse = m_layout->Rect(QStringLiteral("BrowseTab"));
    PlaceAt(*m_layout, m_c.FavesTab, browse.left() + browse.width() + 4);
}

void Varolune::SearchTab_Open()
{
    const QRect faves = m_layout->Rect(QStringLiteral("FavesTab"));
    PlaceAt(*m_layout, m_c.SearchTab, faves.left() + faves.width() + 4);
}

void Varolune::BrowseTab_MouseDown()
{
    // A press only returns the other two tabs to normal; the page itself changes on mouse up.
    m_c.FavesTab->Normal();
    m_c.SearchTab->Normal();
    RedrawToggles();
}

void Varolune::FavesTab_MouseDown()
{
    m_c.BrowseTab->Normal();
    m_c.SearchTab->Normal();
    RedrawToggles();
}

void Varolune::SearchTab_MouseDown()
{
    m_c.BrowseTab->Normal();
    m_c.FavesTab->Normal();
    RedrawToggles();
}

void Varolune::BrowseTab_MouseUp()
{
    // MediaTabs pages are 0 Browse, 1 Favorites and 2 Search, the same numbering that Ctrl+T steps
    // through.
    m_c.MediaTabs->SetValue(0);
}

void Varolune::FavesTab_MouseUp()
{
    m_c.MediaTabs->SetValue(1);
}

void Varolune::SearchTab_MouseUp()
{
    m_c.MediaTabs->SetValue(2);
}

void Varolune::BrowseTab_MouseEnter()
{
    // Entering or leaving a tab repaints the other two tabs and both toggles; each exit handler
    // repeats its enter handler.
    m_c.FavesTab->Update();
    m_c.SearchTab->Update();
    RedrawToggles();
}

void Varolune::BrowseTab_MouseExit()
{
    BrowseTab_MouseEnter();
}

void Varolune::FavesTab_MouseEnter()
{
    m_c.BrowseTab->Update();
    m_c.SearchTab->Update();
    RedrawToggles();
}

void Varolune::FavesTab_MouseExit()
{
    FavesTab_MouseEnter();
}

void Varolune::SearchTab_MouseEnter()
{
    m_c.BrowseTab->Update();
    m_c.FavesTab->Update();
    RedrawToggles();
}

void Varolune::SearchTab_MouseExit()
{
    SearchTab_MouseEnter();
}

void Varolune::ThumbSmTab_Open()
{
    // Only a stored value of 1 means large thumbnails; any other value opens with the small toggle
    // selected and lit.
    const bool large = VaroGlobals::varothumbs == 1;
    m_c.ThumbSmTab->IsSelected = !large;
    SetBackdrop(m_c.ThumbSmTab, large ? "thsmallbtn" : "thsmallbtnon");
}

void Varolune::ThumbLgTab_Open()
{
    const bool large = VaroGlobals::varothumbs == 1;
    m_c.ThumbLgTab->IsSelected = large;
    SetBackdrop(m_c.ThumbLgTab, large ? "thlargebtnon" : "thlargebtn");
}

void Varolune::SetThumbSize(bool large)
{
    ThumbToggle* chosen = large ? m_c.ThumbLgTab : m_c.ThumbSmTab;
    ThumbToggle* other = large ? m_c.ThumbSmTab : m_c.ThumbLgTab;
    // Clicking the toggle that is already selected changes nothing. Otherwise the backdrops and
    // flags swap, the size is stored globally as 1 or 0, and each of the three lists recomputes
    // its size from that value.
    if (!chosen->IsSelected) {
        SetBackdrop(chosen, large ? "thlargebtnon" : "thsmallbtnon");
        chosen->IsSelected = true;
        other->IsSelected = false;
        SetBackdrop(other, large ? "thsmallbtn" : "thlargebtn");
        VaroGlobals::varothumbs = large ? 1 : 0;
        m_c.ThumbsList->SetListSize();
        m_c.FavesLister->SetListSize();
        m_c.SearchLister->SetListSize();
    }
    // These repaints run even when nothing changed.
    other->Update();
    m_c.BrowseTab->Update();
    m_c.FavesTab->Update();
    m_c.SearchTab->Update();
}

void Varolune::ThumbSmTab_MouseUp()
{
    SetThumbSize(false);
}

void Varolune::ThumbLgTab_MouseUp()
{
    SetThumbSize(true);
}

void Varolune::SetBackdrop(ThumbToggle* toggle, const char* picture)
{
    // Replaces only the stored backdrop; repainting is left to the caller.
    toggle->Backdrop = Pictures::Named(QString::fromLatin1(picture));
}

bool Varolune::Event_KeyDown(const QString& key, Qt::KeyboardModifiers modifiers)
{
    // Only Ctrl with the letter t is handled; any other key returns false at once.
    if (key != QLatin1String("t") || !(modifiers & Qt::ControlModifier))
        return false;
    // Steps Browse to Favorites to Search and back to Browse. The tab looks are set here directly
    // because no mouse handler runs, and any page value other than 0 or 1 wraps to Browse.
    switch (m_c.MediaTabs->Value()) {
    case 0:
        m_c.BrowseTab->Normal();
        m_c.SearchTab->Normal();
        m_c.FavesTab->Pressed();
        m_c.MediaTabs->SetValue(1);
        break;
    case 1:
        m_c.FavesTab->Normal();
        m_c.BrowseTab->Normal();
        m_c.SearchTab->Pressed();
        m_c.MediaTabs->SetValue(2);
        break;
    default:
        m_c.SearchTab->Normal();
        m_c.FavesTab->Normal();
        m_c.BrowseTab->Pressed();
        m_c.MediaTabs->SetValue(0);
        break;
    }
    return false;
}
