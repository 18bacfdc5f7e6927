#pragma once
// Movie: one audio or video file opened for playback through GStreamer. The
// player widget holds one while a file is loaded; it needs no window and is
// tested on its own.
//
// The sound runs through `volume ! equalizer-3bands ! spectrum` (volume, bass
// and treble, band levels); pictures arrive through an appsink and are kept
// as the latest frame. Files whose bytes are MPEG audio or RIFF/WAVE get a
// hand-built pipeline (no type finding, so the first sound comes sooner);
// anything else, or a file that hand-built pipeline refuses, goes through
// playbin. Bus messages reach the object's thread through queued calls; the
// band levels are taken straight from the streaming thread, so they are
// current even without an event loop.
//
// Opening reads the file and waits for the first buffer, so the window opens
// movies on a worker thread (MoviePlayer does) and moves them to itself. The
// length of MPEG audio and ADTS AAC is counted from every frame afterwards,
// on a thread of its own, and arrives through DurationChanged.
//
//     auto movie = Movie::Open(path, {128, 0, 0});   // null: not a movie
//     movie->Play();
//     movie->Position();  movie->Levels();           // every player tick
#include "media/player/videoturn.h"

#include <QByteArray>
#include <QElapsedTimer>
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
namespace MpegAudio {
struct Stretch;
}

// Volume 0 .. 255, bass and treble -256 .. 256: in the elements before the
// first buffer flows, so no file starts at full loudness.
struct MovieTone {
    int volume = 255;
    int bass = 0;
    int treble = 0;
};

class Movie : public QObject {
    Q_OBJECT
public:
    // Sound goes to a fakesink instead of the sound device (tests, benchmark,
    // machines without sound). Read when a movie opens.
    static void SetFakeSinks(bool fake);
    static bool FakeSinks();
    // How long a teardown lets a preroll under way with a tag demuxer in it
    // finish first; tests set it to nothing to stop one in its middle.
    static void SetSettleMs(int ms);
    // The most openings that held a pipeline at once since the last call.
    // At most two do: the others wait for one of them to finish.
    static int PeakPipelineOpenings();
    // Loads the plug-ins of the usual pipelines in the background, so the
    // first file opened starts as quickly as the later ones.
    // The process's end stops it between two plug-ins and waits for the
    // one loading.
    static void Prewarm();
    // Tests: called on the warm-up's thread before each plug-in it loads.
    static void SetPrewarmHookForTest(void (*hook)(const char* factory));
    // How long Open waits for a file that gives nothing: neither its first
    // looks (what kind of sound it holds) nor its first buffer, nor any
    // buffer since the last. A slow file that delivers is waited for; an
    // open is cancelled by the next one long before.
    static constexpr int PrerollMs = 20000;
    // Tests: a shorter wait for the first buffer (0 restores PrerollMs).
    static void SetPrerollMsForTest(int ms);
    // Bands of the level display.
    static constexpr int LevelBands = 8;
    // Silences the movie and takes it down on a thread of its own, never
    // waiting for it: its file may be on a share that stopped answering,
    // and each movie let go goes down at once, whatever holds the ones
    // let go before it. Called on the movie's thread.
    static void LetGo(std::unique_ptr<Movie> movie);
    // Movies let go that are not down yet.
    static int BeingLetGo();
    // Pipelines built and not yet taken down, in the whole program.
    static int PipelinesUp();

    using Tone = MovieTone;
    enum class Failure {
        None,
        NotAMovie,      // no regular file, or nothing in it plays
        MissingDecoder, // a stream whose decoder is not installed
        NoMediaSystem,  // GStreamer never finished its set-up
        NotAnswering,   // its file gave nothing for the whole wait: it stopped answering
        TooLarge,       // frames past the memory rule: damaged, never decoded
        Cancelled,
    };
    struct Request {
        QString path;
        Tone tone;
        bool playbinOnly = false;                   // never the hand-made pipelines
        const std::atomic<bool>* cancel = nullptr;  // set: give up soon, release all
    };
    struct Opened {
        std::unique_ptr<Movie> movie;
        Failure failure = Failure::NotAMovie;
        QString missing;  // what the missing decoder was wanted for
    };

    // Opens and prerolls the file (paused at its start), on any thread; the
    // movie belongs to the calling thread. Without a movie every resource
    // is released.
    static Opened Open(const Request& request);
    static std::unique_ptr<Movie> Open(const QString& path, const Tone& tone = Tone());
    ~Movie() override;

    QString Path() const { return m_path; }
    // Length in seconds; 0 while it is not known. Some streams tell it only
    // once they play, a count of the frames tells it a while after opening
    // (DurationChanged then); at the latest the end tells it. After the
    // opening the pipeline is asked it on the file's medium, never on the
    // movie's thread: the question goes up to the file.
    double Duration() const { return m_duration; }
    // The length is the one it keeps: not a count still under way (whose
    // length so far, when there is one, is a header's word).
    bool DurationFinal() const { return !m_counting; }
    // The picture's size with its pixel aspect applied, turned as the movie
    // says it is shown (a phone's movie filmed upright is higher than it is
    // wide); 0 by 0 without one.
    // Some containers show their picture track only once they play: the
    // first frame then tells the size (PictureFound).
    QSize NaturalSize() const;
    // A sound track found at opening, or one that has been heard since.
    bool HasSound() const { return m_hasSound || m_readings.load() > 0; }
    bool HasVideo() const { return !NaturalSize().isEmpty(); }
    // Frames past the memory rule came while it played: it stopped there.
    bool FramesTooLarge() const { return m_tooLarge.load(); }

    // Play, Pause and SetPosition return at once: the pipeline is told on
    // a thread of the file's medium, in the order they were asked, the
    // newest seek replacing one not sent yet (a flushing seek waits for
    // the read under way, and with it every later change of state).
    void Play();
    // Halts and keeps the position.
    void Pause();
    bool IsPlaying() const { return m_playing; }
    // The stream ran to its end (cleared by a seek).
    bool AtEnd() const { return m_eos; }

    // Seconds from the start.
    double Position() const;
    // Moves to `seconds`, clamped to the movie (0 .. Duration; while the
    // length is not known, to the furthest point played).
    void SetPosition(double seconds);
    // Waits at most `timeoutMs` for a seek or a change of state to finish;
    // true when nothing is pending any more.
    bool WaitSettled(int timeoutMs) const;
    // How long the oldest Play, Pause or seek not done yet has waited for
    // the pipeline, in milliseconds; -1 when none waits. A seek waits for
    // the read under way, which a share that stopped answering holds.
    qint64 CommandWaitingMs() const;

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
    // Readings taken since the movie opened, and the first of them.
    int LevelReadings() const { return m_readings.load(); }
    QByteArray FirstLevels() const;

    // The latest video frame, turned as the movie says it is shown; null
    // before the first.
    QImage Frame() const;
    // The latest frame as decoded, and how it is turned to be shown.
    QImage DecodedFrame(VideoTurn* turn) const;
    VideoTurn Turn() const;
    // The frame at a time, decoded on its own (the playback is not moved).
    QImage FrameAt(double seconds) const;

Q_SIGNALS:
    void FrameReady();
    void EndReached();
    void DurationChanged(double seconds);
    void PictureFound(QSize size);
    void Failed(const QString& reason);

private:
    enum class Pipeline { MpegAudio, Wave, Playbin };
    enum class Frames { None, MpegAudio, Adts };
    struct Count;
    struct Control;
    struct LengthAsk;
    void HandOverCommands();
    void Send();
    void StopCommands();
    explicit Movie(const QString& path);
    bool Build(Pipeline kind, const Tone& tone, const MpegAudio::Stretch& sound);
    Failure Preroll(const std::atomic<bool>* cancel, QElapsedTimer& quiet);
    void CountDelivered(GstElement* source);
    void StartCount(Frames frames);
    void StopCount();
    void TakeCount(double seconds, bool final);
    void ReadLength();
    void AskPipeline();
    void TakeLength(double seconds, double position);
    void StopLengthAsks();
    bool LengthAsked() const;
    void TakeEnd();
    void StretchToEnd();
    Failure PostedFailure(bool nothingPlays);
    void ReadStreams();
    void LearnDuration();
    void DrainBus();
    void Handle(GstMessage* message);
    void TakeLevels(GstMessage* message);
    void TakeFrame(struct _GstSample* sample);
    void Teardown();

    static std::atomic<int> s_pipelinesUp;
    static int BusSync(GstBus* bus, GstMessage* message, void* self);
    static int OnSample(struct _GstAppSink* sink, void* self);
    static int OnPreroll(struct _GstAppSink* sink, void* self);
    void WatchTurn();

    QString m_path;
    GstElement* m_pipeline = nullptr;   // owned; released in Teardown
    GstElement* m_volume = nullptr;     // borrowed from the pipeline
    GstElement* m_equalizer = nullptr;
    GstElement* m_videoSink = nullptr;
    bool m_playbin = false;
    double m_duration = 0;
    bool m_lengthCounted = false;       // counted from the frames: final
    bool m_counting = false;            // a count runs: the pipeline's length is a guess
    std::shared_ptr<Count> m_count;     // shared with the counting thread
    std::shared_ptr<Control> m_control; // shared with the medium's queue
    std::shared_ptr<LengthAsk> m_lengthAsk; // ... and so are the questions of its length
    mutable double m_furthest = 0;
    QSize m_size{0, 0};                 // as decoded; guarded by m_lock
    VideoTurn m_turn;                   // guarded by m_lock
    std::atomic<bool> m_tooLarge{false};  // a picture past the memory rule, never decoded
    std::atomic<quint64> m_delivered{0};  // buffers the file's source handed on
    bool m_hasSound = false;
    bool m_playing = false;
    bool m_eos = false;
    mutable double m_lastPosition = 0;
    double m_pendingSeek = -1;
    std::atomic<bool> m_drainQueued{false};
    std::atomic<int> m_readings{0};
    QMutex m_messageLock;               // guards m_messages
    std::deque<GstMessage*> m_messages; // owned, for the next drain
    QString m_missing;                  // guarded by m_messageLock
    mutable QMutex m_lock;              // guards m_levels, m_firstLevels and m_frame
    QByteArray m_levels;
    QByteArray m_firstLevels;
    QImage m_frame;
};
