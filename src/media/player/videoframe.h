#pragma once
// One frame of a movie at a time, for thumbnails and for the player's frame
// copies: GStreamer's uridecodebin, videoconvert and an appsink, prerolled
// and seeked.
//
// Each grab runs on a thread of its own and is waited for as long as it
// moves: the bytes read and the frames going into and out of the decoder
// are its progress. One that makes none for its patience (as long as an
// opening waits for a file's first buffer, more for a larger picture) is
// abandoned: the caller gets a null image at once, and the grab's thread
// takes its pipeline down whenever the read it is stuck in returns (a
// network share that stopped answering), never holding up a later grab,
// nor a grab of a file on another medium. Any failure gives a null image
// too; Take tells which.
//
// Frames are weighed as they are decoded: the size the decoder puts out
// (its output caps, and a JPEG frame's own header before it gets there),
// not the size the container declares, is held against the memory rule
// before a frame of that size is made.
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>

typedef struct _GstElement GstElement;
typedef struct _GstCaps GstCaps;

namespace VideoFrame {

enum class Outcome {
    Taken,
    Failed,        // no frame in it, damaged, or not a regular file
    NotAnswering,  // its file stopped answering, or others on its medium did
    TooLarge,      // a frame past the memory rule: never decoded
    Cancelled,     // no longer wanted: the caller moved on
};
struct Result {
    QImage frame;
    Outcome outcome = Outcome::Failed;
};

// The frame at `seconds` (the first frame of a movie shorter than that).
// Only a regular file is read: a FIFO or device is refused at once. Asks
// nothing of the file system on the calling thread. Gives up at once,
// Cancelled, once `cancel` is set.
Result Take(const QString& path, double seconds, const std::atomic<bool>* cancel = nullptr);
// A frame for a thumbnail, at most 480 pixels wide and high: its frames
// are charged to the frame memory (SetFrameMemory) once their size is
// known.
Result Grab(const QString& path, double seconds);

// Whether a frame of `pixels` is decoded at all: the decoder's pictures,
// the converted frame and the copy handed out, each at 32 bits a pixel,
// together within the memory rule of the picture decoders.
bool Fits(qint64 pixels);
// What a grab of frames of `pixels` holds at once, its pipeline included;
// for a thumbnail (Grab), whose frame is scaled down as decoded, only the
// decoder's pictures are of that size.
qint64 GrabBytes(qint64 pixels);
qint64 ThumbnailGrabBytes(qint64 pixels);
// Weighs the frames `decoder` is given and puts out, before it makes any of
// that size: past the rule, nothing more reaches it, an error is posted on
// its bus and `tooLarge` is set. `tooLarge` must outlive the decoder.
void WeighBeforeDecoding(GstElement* decoder, std::atomic<bool>* tooLarge);
// The size a stream's caps declare, coded or decoded; 0 when they tell none.
qint64 CapsPixels(GstCaps* caps);
// A decoder of any kind (pictures, video, sound: the caps of sound carry
// no size).
bool IsDecoder(GstElement* element);

// Where thumbnail grabs charge their frames: `take` waits until `bytes`
// more may be held (false when `stop` was set first), `give` hands them
// back. Unset: nothing is charged.
struct FrameMemory {
    std::function<bool(qint64 bytes, const std::atomic<bool>& stop)> take;
    std::function<void(qint64 bytes)> give;
};
void SetFrameMemory(FrameMemory memory);

// How long a grab may go without progress, for a picture of `pixels`.
int PatienceMs(qint64 pixels);

// Tests: a grab's patience without progress before the picture's size adds
// to it (0 restores it), a hook run on each grab's own thread before it
// touches the file (a file that stops answering; empty: none), and a lower
// memory rule for frames (0 restores it).
void SetPatienceForTest(int ms);
void SetGrabHookForTest(std::function<void(const QString& path)> hook);
void SetMostPixelsForTest(qint64 pixels);
// Grabs abandoned whose threads have not come back yet.
int AbandonedGrabs();
// How many grabs abandoned on one medium (a disk, a share) keep new grabs
// of its files from starting: those evidently do not answer.
constexpr int MostAbandonedPerMedium = 8;

} // namespace VideoFrame
