#pragma once
// What the program makes of a decoder's answer: the checks that an answer is
// one an honest decoder could have given for the job, and the picture over
// its pixels. DecoderHost::Answered (the whole of an answer with its shared
// memory) lives beside them. Runs on any thread.
#include "media/decode/decoderhost.h"

namespace DecoderAnswer {

// The answer's picture is one an honest decoder could have made for `job`:
// a format it shares, within the memory rule in bytes, lines as Qt lays them
// out, a resolution and depth within their ranges, no larger than weighed
// and no larger than what was asked.
bool Believable(const DecoderWire::Answer& answer, const DecoderHost::Job& job);

// The bytes of the answer's picture.
qint64 PictureBytes(const DecoderWire::Answer& answer);

// The picture over `at`, a mapping of the answer's bytes that becomes the
// picture's own. The answer has been checked.
DecodedPicture Picture(const DecoderWire::Answer& answer, void* at);

} // namespace DecoderAnswer
