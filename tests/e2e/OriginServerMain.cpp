// orq-origin PORT DIR: a minimal HTTP/1.0 file server on 127.0.0.1 for the benchmarks. Each
// connection gets its own thread; files are sent with sendfile() so the origin never limits
// what a proxy in front of it can do.
//
// The threads are created detached: detaching a thread that is ending at that very moment
// can read its descriptor after the thread gave its stack back, which took the origin down
// under the small-request load.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RequestTarget.h"

namespace {

std::string g_root;

void* serve(void* arg) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    std::string head;
    char buf[8192];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) break;
        head.append(buf, static_cast<size_t>(r));
    }
    std::string path = orq::test::requestTarget(head);
    if (path.find("..") != std::string::npos || path.empty() || path[0] != '/') path = "/";
    const int file = ::open((g_root + path).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file < 0 || ::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
        static const char kMissing[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        ::send(fd, kMissing, sizeof kMissing - 1, MSG_NOSIGNAL);
    } else {
        const std::string reply =
            "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            std::to_string(st.st_size) + "\r\n\r\n";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        off_t offset = 0;
        while (offset < st.st_size) {
            if (::sendfile(fd, file, &offset, static_cast<size_t>(st.st_size - offset)) <= 0) break;
        }
    }
    if (file >= 0) ::close(file);
    ::shutdown(fd, SHUT_WR);
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    ::close(fd);
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orq-origin PORT DIR\n");
        return 2;
    }
    g_root = argv[2];
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(listenFd, 1024) != 0) {
        std::perror("orq-origin");
        return 1;
    }
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attr, 256 * 1024);
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        pthread_t thread;
        if (::pthread_create(&thread, &attr, serve, reinterpret_cast<void*>(intptr_t{fd})) != 0) {
            ::close(fd);
        }
    }
}
