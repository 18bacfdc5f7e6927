#pragma once
// The commands every menu bar offers: the single-instance openers of the
// About, preferences, update-check and news-feed windows, page setup and the
// support page.
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace VaroGlobals {

void MShowAbout();
void MShowPrefs();
// The preferences window (the open one, else a new one) on one of its pages:
// 0 General, 1 Sound.
void MShowPrefsPage(int page);
void MShowUpdates();
void MShowENews();
void MShowPSetup();
void MShowSupport();

// Places a window that is about to open centred on the screen that holds the
// main window (the primary screen when there is none), its frame whole
// inside the screen's available area.
void CentreOnMainScreen(QWidget* window);

// Page setup keeps the printer's page layout as text between Page Setup and
// Print (PageSettings); these turn a printer's layout into that text and back.
QString PageSetupText(const QPrinter& printer);
void ApplyPageSetupText(QPrinter& printer, const QString& text);

// Tests answer the page-setup dialog: the hook may change the printer and
// returns true for a confirmed dialog. An empty hook shows the real dialog.
using PageSetupHook = std::function<bool(QPrinter&)>;
void SetPageSetupHook(PageSetupHook hook);

} // namespace VaroGlobals
