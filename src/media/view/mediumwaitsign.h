#pragma once
// The sign that the picture asked for waits for its disk or network share:
// after about a second of an opening whose medium has not answered (a call
// on it has waited that long, Platform::MediumSilentMs), a note over the
// picture view names the file. A decode that only takes its time shows no
// note. It goes when the opening reports, is dropped, or its medium answers
// again. Owned by ShownPicture.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QLabel;
class QWidget;

class MediumWaitSign : public QObject {
    Q_OBJECT
public:
    MediumWaitSign(QWidget* view, QObject* parent);

    // The note's text for `file`.
    static QString Text(const QString& file);

    // Watches an opening of `file`: `waiting` says, at each look, whether it
    // still waits on its medium.
    void Watch(const QString& file, std::function<bool()> waiting);
    // The opening reported or was dropped.
    void Stop();
    // The note is up.
    bool Shown() const;

private:
    void Look();

    QPointer<QWidget> m_view;
    QLabel* m_note;
    QTimer m_tick;
    QElapsedTimer m_since;
    QString m_file;
    std::function<bool()> m_waiting;
};
