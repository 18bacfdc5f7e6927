#pragma once
// Puts pictures this program copies on the clipboard, for every window: the
// copy is there at once (this program pastes the picture itself), the PNG
// that other programs are offered follows from a worker, and a later copy
// from any window always wins over an earlier one still being encoded.
// GUI thread only.
#include <QImage>

class PictureMimeData;
class QMimeData;
class QThreadPool;

class PictureClipboard {
public:
    // Takes the clipboard at once for a copy whose picture is still being
    // made, so that nobody pastes what was there before; returns the copy.
    static quint64 Claim();
    // The picture of copy `generation`: this program has it at once, the PNG
    // follows. Nothing happens when a later copy came meanwhile.
    static void Fill(quint64 generation, const QImage& picture);
    // Copy `generation` could not be made: when it is still the latest the
    // clipboard is left empty.
    static void Drop(quint64 generation);
    // A copy whose picture may well not come (a movie's frame, read from a
    // file that can stop answering): the clipboard keeps what it holds
    // until Fill brings the picture, so one that fails leaves it as it was.
    // A later copy wins over it all the same.
    static quint64 Reserve();
    // Whether `generation` is the program's latest copy: only its failure
    // is worth telling.
    static bool IsLatest(quint64 generation);
    // Claim and Fill in one.
    static quint64 Publish(const QImage& picture);

    // The copy the clipboard holds when it is one of this program's and its
    // picture is there; null otherwise.
    static QImage OwnPicture(const QMimeData* mime);
    // Whether `mime` is a copy of this program whose picture is not there yet.
    static bool IsPending(const QMimeData* mime);
    // Whether the clipboard holds a copy of this program's.
    static bool HoldsCopy();
    // The PNG of that copy, for other programs; empty when there is no such
    // copy or its PNG is not made yet.
    static QByteArray OfferedPng();

    // Where the PNGs are made; never Qt's global pool.
    static QThreadPool& Pool();

private:
    static void Offer(PictureMimeData* mime);
    static void Encode(PictureMimeData* mime);
};
