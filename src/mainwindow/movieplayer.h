#pragma once
// The movie player of the right pane. It draws the video area; loading,
// playing and the transport come with the media player, which builds on this
// class. Until a movie is loaded HasMovie() is false.
#include <QWidget>

class MoviePlayer : public QWidget {
    Q_OBJECT
public:
    explicit MoviePlayer(QWidget* parent = nullptr);

    virtual bool HasMovie() const { return false; }
    virtual void Stop() { ++m_stopCount; }
    int StopCount() const { return m_stopCount; }

Q_SIGNALS:
    void Play();
    void Stopped();

private:
    int m_stopCount = 0;
};
