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

// The decoder process's main: sets its limits, then serves the socket until
// the program closes it. `parent` is the program's process id.
int Serve(int argc, char* argv[]);

} // namespace DecoderChild
