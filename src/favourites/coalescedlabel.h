#pragma once
// Progress texts of the Favorites page at most once a frame. A thumbnail pass
// reports every picture it makes, thousands in a burst; redrawing the label
// for each would hold the window for the whole burst. The latest text is
// shown at once when the last one is a frame old, else when the frame is up.
// Texts that end a stage (the level's title) are shown at once and drop any
// progress text still waiting, so a late one never covers them.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

class CoalescedLabel : public QObject {
    Q_OBJECT
public:
    // The one attached to the label (made on first use, owned by the label).
    static CoalescedLabel* Of(QLabel* label);

    // A progress text: set now or at the end of the frame. The label is
    // drawn with the window's next paint, never inside the caller's handler,
    // which would paint the whole window there and then.
    void ShowSoon(const QString& text);
    // Set now; a waiting progress text is dropped.
    void ShowNow(const QString& text);

    static constexpr int FrameMs = 16;

private:
    explicit CoalescedLabel(QLabel* label);
    void Show(const QString& text);

    QLabel* m_label;
    QTimer m_frame;
    QElapsedTimer m_shown;
    QString m_waiting;
};
