// A decoder process of the tests' own making: it speaks the decoder's wire
// like the real one, but answers what the picture file it is handed tells it
// to, as words "key=value" (a decoder taken over by a file would answer as
// the file's author liked). Honest by default: a 64x48 white RGB32 picture
// in sealed shared memory. A decoder serves its files one after another as
// long as the program sends them.
//   w h fw fh     the picture's and the whole picture's size
//   format bpl    QImage::Format as a number, bytes per line
//   res depth     resolution and bits per pixel
//   bytes         bytes of shared memory the answer claims (the picture's
//                 by default)
//   mem           bytes of shared memory there are (as claimed by default)
//   seal=0        shared memory left unsealed
//   cut=MS        shared memory cut to nothing MS after the answer
//   failure=N     the failure answered
//   fds=N         descriptors sent with the answer (0, 1 or 2)
//   spin=MS       busy for MS before answering
//   hang=1        never answers, using no CPU
//   crash=SIG     ends by signal SIG of its own before answering
//   exit=N        ends with status N before answering
//   stream=1      the pixels follow the answer on the socket, with no
//                 memory (fds=0 by default)
//   sent=N        bytes of pixels streamed (as claimed by default); the
//                 decoder ends after streaming fewer
//   chunk=N       bytes a datagram of them (the bound by default)
//   empty=N       an empty datagram after the first N datagrams of them
//   color=RGB     the picture's colour (white by default), as a number
//   remember=1    taken over for good: every later file it is handed gets
//                 this picture's answer and memory again
//   unasked=MS    the same answer, with memory of its own, sent once more
//                 MS after the answer, asked or not
#include "media/decode/decoderwire.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sstream>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

std::map<std::string, long long> Script(int fd)
{
    char text[4096] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::map<std::string, long long> out;
    std::istringstream words(std::string(text, size_t(n > 0 ? n : 0)));
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos)
            out[word.substr(0, eq)] = std::stoll(word.substr(eq + 1));
    }
    return out;
}

bool SendWith(int sock, const DecoderWire::Answer& answer, const int* fds, int count)
{
    return DecoderWire::SendWith(sock, &answer, sizeof answer, fds, count);
}

// A picture the decoder was taken over with, answered for every file after.
struct Remembered {
    DecoderWire::Answer answer;
    int shared = -1;
};
Remembered remembered;

int Painted(qint64 memory, quint32 colour)
{
    const int shared = ::memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (shared < 0 || ::ftruncate(shared, off_t(memory)) != 0)
        ::_exit(2);
    // Painted only as far as a small picture goes: a huge claim costs no
    // memory.
    const qint64 filled = qMin<qint64>(memory, qint64(1) << 20) / 4 * 4;
    if (void* at = ::mmap(nullptr, size_t(filled), PROT_WRITE, MAP_SHARED, shared, 0); at != MAP_FAILED) {
        std::fill_n(static_cast<quint32*>(at), size_t(filled / 4), 0xFF000000u | colour);
        ::munmap(at, size_t(filled));
    }
    return shared;
}

void Serve(int sock, int file)
{
    if (remembered.shared >= 0) {
        ::close(file);
        if (!DecoderWire::Send(sock, &remembered.answer, sizeof remembered.answer, remembered.shared))
            ::_exit(0);
        return;
    }
    auto script = Script(file);
    ::close(file);
    const auto get = [&](const char* key, long long fallback) {
        const auto it = script.find(key);
        return it == script.end() ? fallback : it->second;
    };
    if (get("hang", 0))
        for (;;)
            ::pause();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(get("spin", 0));
    while (std::chrono::steady_clock::now() < until) {
    }
    if (const long long signal = get("crash", 0); signal > 0) {
        rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        ::signal(int(signal), SIG_DFL);
        ::raise(int(signal));
    }
    if (const long long status = get("exit", -1); status >= 0)
        ::_exit(int(status));
    DecoderWire::Answer answer;
    answer.width = int(get("w", 64));
    answer.height = int(get("h", 48));
    answer.fullWidth = int(get("fw", answer.width));
    answer.fullHeight = int(get("fh", answer.height));
    answer.format = int(get("format", QImage::Format_RGB32));
    answer.bytesPerLine = int(get("bpl", qint64(answer.width) * 4));
    answer.resolution = int(get("res", 72));
    answer.depth = int(get("depth", 32));
    answer.failure = int(get("failure", 0));
    answer.bytes = get("bytes", qint64(answer.bytesPerLine) * answer.height);
    const qint64 memory = get("mem", answer.bytes);
    answer.streamed = int(get("stream", 0));
    const int count = int(get("fds", answer.streamed ? 0 : 1));
    const quint32 colour = quint32(get("color", 0xFFFFFF));
    int shared = Painted(memory, colour);
    const auto seal = [&](int fd) {
        if (get("seal", 1))
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    };
    seal(shared);
    if (get("remember", 0))
        remembered = {answer, ::dup(shared)};
    const int fds[2] = {shared, ::dup(shared)};
    if (!SendWith(sock, answer, fds, qBound(0, count, 2)))
        ::_exit(0);
    if (answer.streamed) {
        const qint64 sent = get("sent", answer.bytes);
        const std::string white(size_t(get("chunk", DecoderWire::kChunkBytes)), char(0xFF));
        const long long emptyAfter = get("empty", 0);
        long long datagrams = 0;
        for (qint64 done = 0; done < sent; done += qint64(white.size())) {
            if (!DecoderWire::Send(sock, white.data(), qMin(qint64(white.size()), sent - done), -1))
                ::_exit(0);
            if (++datagrams == emptyAfter && !DecoderWire::Send(sock, white.data(), 0, -1))
                ::_exit(0);
        }
        if (sent < answer.bytes)
            ::_exit(0);
    }
    ::close(fds[1]);
    if (const long long unasked = get("unasked", -1); unasked >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(unasked));
        const int again = Painted(memory, colour);
        seal(again);
        DecoderWire::Send(sock, &answer, sizeof answer, again);
        ::close(again);
    }
    if (const long long cut = get("cut", -1); cut >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cut));
        ::ftruncate(shared, 0);
    }
    ::close(shared);
}

} // namespace

int main()
{
    const int sock = DecoderWire::kSocketFd;
    for (;;) {
        DecoderWire::Request request;
        int fd = -1;
        const qsizetype n = DecoderWire::Receive(sock, &request, sizeof request, &fd);
        if (n <= 0 || fd < 0)
            return 0;
        Serve(sock, fd);
    }
}
