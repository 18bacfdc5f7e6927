#pragma once
// The movie player of the right pane (`MediaPlayer`): holds the loaded Movie,
// paints its frames and raises Played and Stopped whenever the movie starts or
// stops, also when the program asks and when the movie runs out. It shows
// no controls of its own: the window's transport bar drives it.
#include "media/player/movie.h"

#include <QWidget>
#include <memory>

class MoviePlayer : public QWidget {
    Q_OBJECT
public:
    explicit MoviePlayer(QWidget* parent = nullptr);
    ~MoviePlayer() override;

    // Stops and releases the loaded movie, then opens `path` paused at its
    // start; false (and no movie) when it does not open.
    bool Load(const QString& path, const QString& label = QString());
    // Stops and releases the loaded movie: its file is free afterwards.
    void Unload();

    bool HasMovie() const { return m_movie != nullptr; }
    Movie* GetMovie() const { return m_movie.get(); }

    // Plays from the current position.
    void Play();
    // Halts, keeping the position.
    void Stop();
    bool IsPlaying() const { return m_playing; }
    // Seconds; 0 without a movie. Writing clamps to the movie.
    double Position() const;
    void SetPosition(double seconds);
    void SetVolume(int volume);

    // Times Stop was asked, for the tests of the callers that stop the player.
    int StopCount() const { return m_stopCount; }

Q_SIGNALS:
    // The Play and Stop events.
    void Played();
    void Stopped();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Halt();
    void EndReached();

    std::unique_ptr<Movie> m_movie;
    bool m_playing = false;
    int m_stopCount = 0;
};
