#pragma once
// The ground the Browse list's command tests share: a folder holding a
// photo, a song and two folders, listed in a new window for each test, the
// folder read back as text, and the helpers that pick rows.
#include "browser/thumbs/thumbbrowser.h"
#include "mainwindow/varolune.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"

#include <memory>

namespace BrowseFixtures {

void Make(const QString& path, const QByteArray& content);

// The fixture's picture is a real one, so that selecting its row shows it
// without the trouble alert; in the folder's text it reads as "photo".
QByteArray PhotoBytes();

// The folder as text: "dir/" and "file=content", sorted.
QStringList Tree(const QString& root);

inline const QStringList kFixture{"Album/", "Album/inner.txt=inner", "dest/", "photo.jpg=photo",
                                  "song.mp3=song"};

QStringList Messages(const TestUtils::AlertRecorder& r);

} // namespace BrowseFixtures

class BrowseCommandsTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<Varolune> m_w;
    QString m_root;

    ThumbBrowser* List() const { return m_w->Controls().ThumbsList; }
    QStringList RowNames() const;
    void Select(const QString& name);

private Q_SLOTS:
    void init();
    void cleanup();
};
