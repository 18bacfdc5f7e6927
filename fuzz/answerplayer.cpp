// A decoder process that plays back the decoderanswer target's inputs (see
// answerinput.h): for each request it reads the input from the file it is
// handed, answers as the input says, with the descriptors it says, then
// sends the datagrams that follow the answer. The program's side receives
// them over a real socket from a real process, as from a decoder taken over
// by its file. Leaves when the program closes its socket, and after sending
// fewer pixels than its answer announced (a decoder that dies mid-stream).
#include "answerinput.h"

#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

// The largest input read, and the largest datagram sent.
constexpr size_t kMaxInput = size_t(1) << 20;
constexpr quint32 kMaxDatagram = quint32(1) << 18;

bool SendAnswer(int sock, const DecoderWire::Answer& answer, int shared, bool surplus)
{
    const int fds[2] = {shared, shared >= 0 && surplus ? ::dup(shared) : -1};
    const int count = shared < 0 ? 0 : fds[1] >= 0 ? 2 : 1;
    const bool sent = DecoderWire::SendWith(sock, &answer, sizeof answer, fds, count);
    if (fds[1] >= 0)
        ::close(fds[1]);
    return sent;
}

void Play(int sock, int file)
{
    std::vector<uint8_t> input(kMaxInput);
    const ssize_t n = ::pread(file, input.data(), input.size(), 0);
    ::close(file);
    const uint8_t* at = input.data();
    size_t left = size_t(qMax<ssize_t>(n, 0));
    const AnswerInput::Case c = AnswerInput::Read(at, left);
    const int shared = AnswerInput::Descriptor(c, at, left);
    const bool sent = SendAnswer(sock, c.answer, shared, c.surplus & 1);
    if (shared >= 0)
        ::close(shared);
    if (!sent)
        ::_exit(0);
    qint64 streamed = 0;
    while (left >= sizeof(quint32)) {
        quint32 length;
        std::memcpy(&length, at, sizeof length);
        at += sizeof length;
        left -= sizeof length;
        length = qMin(length, kMaxDatagram);
        std::string datagram(length, char(0x5A));
        const size_t given = qMin<size_t>(length, left);
        std::memcpy(datagram.data(), at, given);
        at += given;
        left -= given;
        if (!DecoderWire::Send(sock, datagram.data(), qsizetype(datagram.size()), -1))
            ::_exit(0);
        streamed += length;
    }
    if (c.answer.streamed != 0 && streamed < c.answer.bytes)
        ::_exit(0);
}

} // namespace

int main()
{
    for (;;) {
        DecoderWire::Request request;
        int fd = -1;
        const qsizetype n = DecoderWire::Receive(DecoderWire::kSocketFd, &request, sizeof request, &fd);
        if (n <= 0 || fd < 0)
            ::_exit(0);
        Play(DecoderWire::kSocketFd, fd);
    }
}
