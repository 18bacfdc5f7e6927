#pragma once
// Movie: one audio or video file opened for playback through GStreamer. The
// player widget holds one while a file is loaded; it needs no window and is
// tested on its own.
//
// The sound runs through `volume ! equalizer-3bands ! spectrum` (volume, bass
// and treble, band levels); pictures arrive through an appsink and are kept
// as the latest frame. MP3 and WAV files get a hand-built pipeline (no type
// finding, so the first sound comes sooner); anything else, or a file that
// hand-built pipeline refuses, goes through playbin. Bus messages reach the
// object's thread through queued calls; the band levels are taken straight
// from the streaming thread, so they are current even without an event loop.
//
//     auto movie = Movie::Open(path, "MP3");   // null: not a movie
//     movie->SetVolume(128); movie->Play();
//     movie->Position();  movie->Levels();     // every player tick
#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstBus GstBus;
typedef struct _GstMessage GstMessage;

class Movie : public QObject {
    Q_OBJECT
public:
    // Sound goes to a fakesink instead of the sound device (tests, benchmark,
    // machines without sound). Read when a movie opens.
    static void SetFakeSinks(bool fake);
    static bool FakeSinks();
    // Loads the plug-ins of the usual pipelines in the background, so the
    // first file opened starts as quickly as the later ones.
    static void Prewarm();
    // How long Open waits for the first buffer at most.
    static constexpr int PrerollMs = 3000;
    // Bands of the level display.
    static constexpr int LevelBands = 8;

    // Opens and prerolls `path` (paused at its start). `label` is the format
    // label the lists carry ("MP3", "WAV", ...): it picks the pipeline. Null
    // when the file does not open as a movie, with every resource released.
    static std::unique_ptr<Movie> Open(const QString& path, const QString& label = QString());
    ~Movie() override;

    QString Path() const { return m_path; }
    // Length in seconds; 0 when the file does not tell it.
    double Duration() const { return m_duration; }
    // The picture's size with its pixel aspect applied; 0 by 0 without one.
    QSize NaturalSize() const { return m_size; }
    bool HasSound() const { return m_hasSound; }
    bool HasVideo() const { return !m_size.isEmpty(); }

    void Play();
    // Halts and keeps the position.
    void Pause();
    bool IsPlaying() const { return m_playing; }
    // The stream ran to its end (cleared by a seek).
    bool AtEnd() const { return m_eos; }

    // Seconds from the start.
    double Position() const;
    // Moves to `seconds`, clamped to the movie (0 .. Duration).
    void SetPosition(double seconds);
    // Waits at most `timeoutMs` for a seek or a change of state to finish;
    // true when nothing is pending any more.
    bool WaitSettled(int timeoutMs) const;

    // 0 .. 255 (255 is the file's own loudness).
    void SetVolume(int volume);
    // -256 .. 256, 0 neutral: -12 .. +12 dB on the low and the high band.
    void SetBass(int level);
    void SetTreble(int level);
    // The gain in dB that the equaliser holds for band 0, 1 or 2.
    double BandGain(int band) const;
    double VolumeFactor() const;

    // The latest level of each band, 0 .. 255, band 0 lowest; null before the
    // first reading.
    QByteArray Levels() const;
    // Readings taken since the movie opened.
    int LevelReadings() const { return m_readings.load(); }

    // The latest video frame; null before the first.
    QImage Frame() const;
    // The frame at a time, decoded on its own (the playback is not moved).
    QImage FrameAt(double seconds) const;

Q_SIGNALS:
    void FrameReady();
    void EndReached();
    void Failed(const QString& reason);

private:
    explicit Movie(const QString& path);
    bool Build(bool handMade, const QString& label);
    bool Preroll();
    void ReadStreams();
    void DrainBus();
    void Handle(GstMessage* message);
    void TakeLevels(GstMessage* message);
    void TakeFrame(struct _GstSample* sample);
    void Teardown();

    static int BusSync(GstBus* bus, GstMessage* message, void* self);
    static int OnSample(struct _GstAppSink* sink, void* self);
    static int OnPreroll(struct _GstAppSink* sink, void* self);

    QString m_path;
    GstElement* m_pipeline = nullptr;   // owned; released in Teardown
    GstElement* m_volume = nullptr;     // borrowed from the pipeline
    GstElement* m_equalizer = nullptr;
    GstElement* m_videoSink = nullptr;
    bool m_playbin = false;
    bool m_mp3 = false;
    double m_duration = 0;
    QSize m_size;
    bool m_hasSound = false;
    bool m_playing = false;
    bool m_eos = false;
    mutable double m_lastPosition = 0;
    double m_pendingSeek = -1;
    std::atomic<bool> m_drainQueued{false};
    std::atomic<int> m_readings{0};
    QMutex m_messageLock;               // guards m_messages
    std::deque<GstMessage*> m_messages; // owned, for the next drain
    mutable QMutex m_lock;              // guards m_levels and m_frame
    QByteArray m_levels;
    QImage m_frame;
};
