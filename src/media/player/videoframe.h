#pragma once
// One frame of a movie at a time, for thumbnails and for the player's frame
// copies: GStreamer's uridecodebin, videoconvert and an appsink, prerolled
// and seeked.
//
// Each grab runs on a thread of its own and is waited for as long as it
// moves: the bytes read and the frames going into and out of the decoder
// are its progress. One that makes none for its patience (more for a
// larger picture) is abandoned: the caller gets a null image at once, and
// the grab's thread takes its pipeline down whenever the read it is stuck
// in returns (a network share that stopped answering), never holding up a
// later grab, nor a grab of a file on another medium. Any failure gives a
// null image too; Take tells which.
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>

typedef struct _GstElement GstElement;

namespace VideoFrame {

enum class Outcome {
    Taken,
    Failed,        // no frame in it, damaged, or not a regular file
    NotAnswering,  // its file stopped answering, or others on its medium did
    TooLarge,      // a frame past the memory rule: never decoded
};
struct Result {
    QImage frame;
    Outcome outcome = Outcome::Failed;
};

// The frame at `seconds` (the first frame of a movie shorter than that).
// Only a regular file is read: a FIFO or device is refused at once.
Result Take(const QString& path, double seconds);
// The frame alone; null for any failure.
QImage Grab(const QString& path, double seconds);

// Whether a frame of `pixels` is decoded at all: the decoder's pictures,
// the converted frame and the copy handed out, each at 32 bits a pixel,
// together within the memory rule of the picture decoders.
bool Fits(qint64 pixels);
// Weighs the frames `decoder` is given from their caps, before it decodes
// any: past the rule, nothing reaches it and `tooLarge` is set. `tooLarge`
// must outlive the decoder.
void WeighBeforeDecoding(GstElement* decoder, std::atomic<bool>* tooLarge);
// A decoder of any kind (pictures, video, sound: the caps of sound carry
// no size).
bool IsDecoder(GstElement* element);

// How long a grab may go without progress, for a picture of `pixels`.
int PatienceMs(qint64 pixels);

// Tests: a grab's patience without progress before the picture's size adds
// to it (0 restores it), and a hook run on each grab's own thread before it
// touches the file (a file that stops answering; empty: none).
void SetPatienceForTest(int ms);
void SetGrabHookForTest(std::function<void(const QString& path)> hook);
// Grabs abandoned whose threads have not come back yet.
int AbandonedGrabs();
// How many grabs abandoned on one medium (a disk, a share) keep new grabs
// of its files from starting: those evidently do not answer.
constexpr int MostAbandonedPerMedium = 8;

} // namespace VideoFrame
