#pragma once
// The decoder process's side: the readers the program does not own (Qt's
// image plug-ins, ImageMagick) run here, in a process of their own, so a
// reader that crashes, loops or allocates without bound costs that process
// and never the program. It serves decodes on its socket one at a time, each
// from a descriptor the program opened (no path is ever opened here) and
// read with pread, never mapped; the pixels go back in shared memory, always
// in one of the forms the program draws as it stands (DecoderWire's).
#include "media/decode/picturedecoder.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>

namespace DecoderChild {

// Decodes `device` as `format` (Qt's or ImageMagick's name of a picture
// kind) and nothing else, reduced to what `fitInto` or `longSide` need.
DecodedPicture DecodeAs(QIODevice& device, const QByteArray& format, QSize fitInto, int longSide);

// Sets the process's limits from its arguments (the program's process id,
// the address space): false when the program that started it is not its
// parent.
bool Prepare(int argc, char* argv[]);
// Serves the next request on `sock`: false when the program closed its end
// or said something that is no request.
bool ServeNext(int sock);
// A decoder's main: Prepare, then serves the socket until the program
// closes it.
int Serve(int argc, char* argv[]);

} // namespace DecoderChild
