#pragma once
// The ground the main window's view tests share: a window listing a folder
// of photos, a song and a text file in the sandbox, the alerts recorded
// for each test, and the helpers that click rows and read what is shown.
#include "browser/thumbs/thumbbrowser.h"
#include "mainwindow/pagepanel.h"
#include "mainwindow/varolune.h"
#include "media/view/shownpicture.h"
#include "testutils/alertrecorder.h"
#include "testutils/testmain.h"
#include "ui/controls/radpicview.h"

#include <memory>

// The alert for a selection that cannot be opened.
inline const QString kTrouble = QStringLiteral("Varolune is having trouble opening this selection.");

class MediaViewTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<Varolune> window;
    std::unique_ptr<TestUtils::AlertRecorder> alerts;
    QString m_root;

    const MainControls& C() const { return window->Controls(); }
    QString Path(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    RadPicView* View() const { return C().MediaCanvas; }

    QStringList AlertTexts() const;
    QString Prop(const QString& label) const;
    int RowOf(ThumbBrowser* list, const QString& name) const;
    void ListRoot();
    // Waits until `folder` is the one listed and its listing ended.
    bool Listed(const QString& folder);

    // Clicks a row of the Browse list and waits until its picture is shown.
    void ShowPicture(const QString& name);

    static QImage Clipboard();
    static void MarkClipboard();

    // The save dialog answers with `path` and the first filter.
    static void AnswerSave(const QString& path, int filterIndex = 0);

    void Open(const QString& name);

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
};
