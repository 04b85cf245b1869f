// The compile server: reads framed requests on standard input, compiles each
// in this process and writes the framed answer to standard output. Ends at
// the end of its input. A crash here costs the engine one shader.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <unistd.h>

#include "Platform/GL/HlslTranslator.h"
#include "Platform/GL/HlslWire.h"

namespace {
constexpr uint32_t kMaxRequest = 64u << 20;

// Moves all n bytes through read or write, resuming after signals; false
// at the end of the stream or on an error.
template <class Byte, class Transfer>
bool transferAll(int fd, Byte* p, size_t n, Transfer transfer) {
    while (n > 0) {
        ssize_t r = transfer(fd, p, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

bool readAll(int fd, char* p, size_t n) {
    return transferAll(fd, p, n, ::read);
}

bool writeAll(int fd, const char* p, size_t n) {
    return transferAll(fd, p, n, ::write);
}
}  // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        unsigned char head[4];
        if (!readAll(0, reinterpret_cast<char*>(head), 4))
            return 0;
        uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
        if (n > kMaxRequest)
            return 2;
        std::string bytes(n, '\0');
        if (!readAll(0, bytes.data(), n))
            return 0;
        gpu::HlslWire::Request request;
        gpu::HlslWire::Answer answer;
        if (!gpu::HlslWire::decode(bytes, request))
            return 2;
        answer.bindings = request.bindings;
        answer.ok = gpu::HlslTranslator::translate(request.source, request.entryPoint, request.profile,
                                                   request.debugName, answer.bindings, answer.stage, answer.errors);
        std::string out = gpu::HlslWire::encode(answer);
        uint32_t size = uint32_t(out.size());
        unsigned char sizeBytes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                      static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
        if (!writeAll(1, reinterpret_cast<char*>(sizeBytes), 4) || !writeAll(1, out.data(), out.size()))
            return 0;
    }
}
