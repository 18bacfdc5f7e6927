#pragma once
// The movie player of the right pane (`MediaPlayer`): holds the loaded Movie,
// paints its frames and raises Played and Stopped whenever the movie starts or
// stops, also when the program asks and when the movie runs out. It shows
// no controls of its own: the window's transport bar drives it.
//
// Opening runs on a thread of its own (reading, type finding and the first
// buffer can take long, or never end), so the window never waits for it. The
// newest Load wins: an older open still running is cancelled and its movie
// released on its own thread; so is one still running when the player goes.
// A movie the player lets go goes on a thread of its own too.
#include "media/player/movie.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

class MoviePlayer : public QWidget {
    Q_OBJECT
public:
    explicit MoviePlayer(QWidget* parent = nullptr);
    ~MoviePlayer() override;

    // Runs on the GUI thread once the newest open ended; the movie is then
    // loaded (paused at its start) or there is none.
    using Done = std::function<void(Movie::Failure failure, const QString& missing)>;

    // Stops the loaded movie (released in the background) and cancels any
    // open still running, then opens `path` in the background with `tone`
    // in its elements.
    void Load(const QString& path, const Movie::Tone& tone, Done done);
    // An open is running.
    bool IsOpening() const { return m_opening != nullptr; }
    // Stops the loaded movie and releases it in the background, without
    // pausing it here first. An open still running is cancelled.
    void Unload();

    bool HasMovie() const { return m_movie != nullptr; }
    Movie* GetMovie() const { return m_movie.get(); }

    // Plays from the current position. Play, Stop and SetPosition return
    // at once; a movie whose medium holds them (a seek waits for the read
    // under way) says so after a second with the notice below.
    void Play();
    // Halts, keeping the position.
    void Stop();
    bool IsPlaying() const { return m_playing; }
    // Seconds; 0 without a movie. Writing clamps to the movie.
    double Position() const;
    void SetPosition(double seconds);
    void SetVolume(int volume);

    // Times Stop or Unload was asked, for the tests of the callers that stop
    // the player.
    int StopCount() const { return m_stopCount; }
    // Counts every Load and Unload: work for the movie shown when it was
    // read is no longer wanted once it changed (the user moved on).
    quint64 Loads() const { return m_loads; }

    // A line over the top of the picture while something waits for the
    // movie's file (its disk spinning up, its share slow), shown as long as
    // one waiter holds it; the newest text is shown. While the player is
    // hidden (a song has no picture) the line stands on its own on the
    // player's page, where the picture would be.
    void HoldNotice(const QString& text);
    void ReleaseNotice();
    QString Notice() const { return m_noticeHolds > 0 ? m_notice : QString(); }
    // The notice is up where the user sees it, over the picture or in its
    // own line.
    bool NoticeShown() const;

    void setVisible(bool visible) override;

    // Opens still running in the whole program (each ends soon once cancelled).
    static int OpensRunning();

Q_SIGNALS:
    // The Play and Stop events.
    void Played();
    void Stopped();
    // The newest open ended, with a movie or without.
    void Opened(bool loaded);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Job;
    void Finish(const std::shared_ptr<Job>& job, Movie::Opened opened);
    void CancelOpening();
    void Release();
    void EndReached();
    void WatchCommands();
    void LookAtCommands();
    void EndCommandNotice();
    void ShowNoticeLine();
    void PlaceNoticeLine();

    std::unique_ptr<Movie> m_movie;
    std::shared_ptr<Job> m_opening;
    bool m_playing = false;
    int m_stopCount = 0;
    quint64 m_loads = 0;
    QString m_notice;
    int m_noticeHolds = 0;
    QPointer<QLabel> m_noticeLine;  // on the page, beside the player
    QTimer* m_commandWatch = nullptr;
    bool m_commandNoticed = false;
};
