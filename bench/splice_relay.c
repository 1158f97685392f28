// The least a user-space relay can do: a fixed TCP forwarder (no protocol, no events) that
// moves every byte with blocking splice() through a 1 MiB pipe, one thread per direction.
// bench/run measures a download through it to show the ceiling for any proxy on this machine.
// Usage: splice_relay LISTEN_PORT TARGET_PORT   (both on 127.0.0.1)
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

struct direction {
    int from, to;
};

static struct sockaddr_in loopback(int port) {
    struct sockaddr_in a = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

static void* pump(void* arg) {
    struct direction d = *(struct direction*)arg;
    free(arg);
    int p[2];
    if (pipe(p) == 0) {
        fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
        ssize_t n;
        while ((n = splice(d.from, NULL, p[1], NULL, 1 << 20, SPLICE_F_MOVE)) > 0) {
            while (n > 0) {
                const ssize_t m = splice(p[0], NULL, d.to, NULL, (size_t)n, SPLICE_F_MOVE);
                if (m <= 0) goto done;
                n -= m;
            }
        }
    done:
        close(p[0]);
        close(p[1]);
    }
    shutdown(d.to, SHUT_WR);
    return NULL;
}

static void start(int from, int to) {
    struct direction* d = malloc(sizeof *d);
    d->from = from;
    d->to = to;
    pthread_t t;
    if (pthread_create(&t, NULL, pump, d) == 0) pthread_detach(t);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LISTEN_PORT TARGET_PORT\n", argv[0]);
        return 2;
    }
    const int l = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in self = loopback(atoi(argv[1]));
    if (bind(l, (struct sockaddr*)&self, sizeof self) != 0 || listen(l, 64) != 0) {
        perror("splice_relay");
        return 1;
    }
    for (;;) {
        const int client = accept(l, NULL, NULL);
        if (client < 0) continue;
        const int upstream = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in target = loopback(atoi(argv[2]));
        if (connect(upstream, (struct sockaddr*)&target, sizeof target) != 0) {
            close(upstream);
            close(client);
            continue;
        }
        // Each socket is closed by the process's end; a benchmark run is short.
        start(client, upstream);
        start(upstream, client);
    }
}
