#pragma once
// The maker's web pages and the one way the program opens a web page in the
// user's browser. Every address the program shows or opens is built here, so
// the host lives in one place. Tests install a hook and no browser starts.
#include <QString>
#include <QUrl>
#include <functional>

namespace Platform {

// An address on the maker's web server with the given path ("/varolune/").
QUrl MakerUrl(const QString& path);
// The version file that the update check fetches. Tests point it at a
// server of their own; an empty URL restores the maker's.
QUrl VersionFileUrl();
void SetVersionFileUrl(const QUrl& url);
// The product page and the news feed.
QUrl ProductPageUrl();
QUrl NewsFeedUrl();
// The maker's support e-mail address, quoted in error explanations.
QString SupportEmail();

// Asks the desktop to open a URL (a web page, a folder, a local file).
// Returns what the desktop answered, or what the hook answered.
using OpenUrlHook = std::function<bool(const QUrl&)>;
void SetOpenUrlHook(OpenUrlHook hook);   // empty hook: the real desktop again
bool OpenUrl(const QUrl& url);

} // namespace Platform
