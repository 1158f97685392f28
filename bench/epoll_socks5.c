// The least a SOCKS5 proxy can do for small requests: one thread, one epoll set, non-blocking
// sockets; it answers a greeting without authentication and an IPv4 CONNECT, relays each piece
// with one copy, and closes both sides at the first end or error. No log, no settings, no
// half-close, no partial writes kept (answers of a few KiB always fit the socket buffers).
// bench/run measures small requests through it to show the ceiling for any proxy that does the
// same work on this machine.
// Usage: epoll_socks5 LISTEN_PORT   (on 127.0.0.1)
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

enum { GREETING, REQUEST, CONNECTING, RELAY };

struct conn;
// What an epoll event names: one socket of a connection.
struct end {
    struct conn* conn;
    int upstream;
};
struct conn {
    int client, target, state;
    struct end ends[2];
};

static int g_epoll;
static const int g_one = 1;

static void watch(int op, int fd, unsigned events, struct end* e) {
    struct epoll_event ev = {.events = events, .data.ptr = e};
    epoll_ctl(g_epoll, op, fd, &ev);
}

static void drop(struct conn* k) {
    close(k->client);  // closing removes the socket from the epoll set
    if (k->target >= 0) close(k->target);
    free(k);
}

static void accept_all(int listener) {
    int fd;
    while ((fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
        struct conn* k = calloc(1, sizeof *k);
        if (!k) {
            close(fd);
            continue;
        }
        k->client = fd;
        k->target = -1;
        k->state = GREETING;
        k->ends[0] = (struct end){k, 0};
        k->ends[1] = (struct end){k, 1};
        watch(EPOLL_CTL_ADD, fd, EPOLLIN, &k->ends[0]);
    }
}

// Handles one event; returns 0 when the connection was dropped.
static int step(struct end* e, char* buf, size_t size) {
    struct conn* k = e->conn;
    if (k->state == CONNECTING) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(k->target, SOL_SOCKET, SO_ERROR, &err, &len);
        unsigned char reply[10] = {5, err ? 5 : 0, 0, 1};
        send(k->client, reply, sizeof reply, MSG_NOSIGNAL);
        if (err) return 0;
        watch(EPOLL_CTL_MOD, k->target, EPOLLIN, &k->ends[1]);
        k->state = RELAY;
        return 1;
    }
    const int from = e->upstream ? k->target : k->client;
    const ssize_t r = recv(from, buf, size, 0);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return 1;
    if (r <= 0) return 0;
    switch (k->state) {
        case GREETING:
            send(k->client, "\x05\x00", 2, MSG_NOSIGNAL);
            k->state = REQUEST;
            return 1;
        case REQUEST: {
            if (r < 10 || buf[1] != 1 || buf[3] != 1) return 0;
            struct sockaddr_in to = {.sin_family = AF_INET};
            memcpy(&to.sin_addr, buf + 4, 4);
            memcpy(&to.sin_port, buf + 8, 2);
            k->target = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (k->target < 0) return 0;
            setsockopt(k->target, IPPROTO_TCP, TCP_NODELAY, &g_one, sizeof g_one);
            if (connect(k->target, (struct sockaddr*)&to, sizeof to) != 0 &&
                errno != EINPROGRESS) {
                return 0;
            }
            watch(EPOLL_CTL_ADD, k->target, EPOLLOUT, &k->ends[1]);
            k->state = CONNECTING;
            return 1;
        }
        default:
            return send(e->upstream ? k->client : k->target, buf, (size_t)r, MSG_NOSIGNAL) == r;
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: epoll_socks5 LISTEN_PORT\n");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &g_one, sizeof g_one);
    setsockopt(listener, IPPROTO_TCP, TCP_NODELAY, &g_one, sizeof g_one);
    struct sockaddr_in at = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(argv[1]))};
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (struct sockaddr*)&at, sizeof at) != 0 || listen(listener, 1024) != 0) {
        perror("epoll_socks5");
        return 1;
    }
    g_epoll = epoll_create1(EPOLL_CLOEXEC);
    watch(EPOLL_CTL_ADD, listener, EPOLLIN, NULL);
    static char buf[16384];
    struct epoll_event events[128];
    for (;;) {
        const int n = epoll_wait(g_epoll, events, 128, -1);
        // A connection dropped by one event may still be named by a later one of this batch:
        // drops wait until the batch is done.
        struct conn* dropped[128];
        int ndropped = 0;
        for (int i = 0; i < n; ++i) {
            struct end* e = events[i].data.ptr;
            if (!e) {
                accept_all(listener);
                continue;
            }
            int gone = 0;
            for (int j = 0; j < ndropped; ++j) gone |= dropped[j] == e->conn;
            if (gone) continue;
            if (!step(e, buf, sizeof buf)) dropped[ndropped++] = e->conn;
        }
        for (int j = 0; j < ndropped; ++j) drop(dropped[j]);
    }
}
