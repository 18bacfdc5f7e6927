#pragma once
// The bundled HTML help. It is compiled into the program under ":/help" and
// copied to a folder of the user's cache, where the web browser can read it.
#include <QString>

namespace Platform {

// The resource folder the help is bundled under.
QString BundledHelpRoot();
// True when the bundled help holds its index page.
bool BundledHelpPresent();

// The folder the help is copied to: "Varolune/Help" in the user's cache.
QString HelpFolder();
// Copies the bundled help into HelpFolder(), replacing older copies.
// False when the folder or a file cannot be written.
bool ExtractHelp();

// The index page inside HelpFolder().
QString HelpIndexPath();

// Tests point the bundled help at another resource folder ("" restores it).
void SetBundledHelpRootForTest(const QString& root);

} // namespace Platform
