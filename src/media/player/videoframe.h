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
// later grab. Any failure gives a null image too.
#include <QImage>
#include <QString>
#include <functional>

namespace VideoFrame {

// The frame at `seconds` (the first frame of a movie shorter than that).
// Only a regular file is read: a FIFO or device is refused at once.
QImage Grab(const QString& path, double seconds);

// How long a grab may go without progress, for a picture of `pixels`.
int PatienceMs(qint64 pixels);

// Tests: a grab's patience without progress before the picture's size adds
// to it (0 restores it), and a hook run on each grab's own thread before it
// touches the file (a file that stops answering; empty: none).
void SetPatienceForTest(int ms);
void SetGrabHookForTest(std::function<void(const QString& path)> hook);
// Grabs abandoned whose threads have not come back yet.
int AbandonedGrabs();

} // namespace VideoFrame
