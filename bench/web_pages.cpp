// Processor time the web pages add to a station:
//   - the program thread's share: one publish (the state record copied to the board, and the
//     640x480 picture when a reader asked for it since the last copy), at most 4 times a second;
//   - one browser refresh as the page makes it each second (/status.json and /screen.png, a
//     new picture each time so the PNG is encoded again), measured as the whole process's
//     processor time (server thread and this client together, so an upper bound);
//   - a real-time run: one client refreshing once a second while the board is published
//     4 times a second, the process's processor time over the run.
//   pk7_bench_web_pages [refreshes] [seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/live/http_server.h"
#include "platform/station_board.h"
#include "web/station_pages.h"

using Clock = std::chrono::steady_clock;

static double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One GET over loopback, the whole reply read; its size (0 on failure).
static std::size_t get(int port, const char* path) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::size_t total = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = std::string("GET ") + path +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                total += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return total;
}

static void drawSomething(pk7::Graphics& screen, int step) {
    screen.setDrawColor(static_cast<std::uint8_t>(1 + step % 15));
    screen.drawLine(20 + step % 255, 140, 20 + step % 255, 380);
}

int main(int argc, char** argv) {
    const int refreshes = argc > 1 ? std::atoi(argv[1]) : 300;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    pk7::StationBoard board;
    pk7::Graphics screen;
    screen.clearScreen();
    screen.setDrawColor(pk7::YELLOW);
    screen.drawText(70, 120, "Acquisition in Progress...");
    pk7::statusDraft(board) = pk7::StationStatus{};  // each publish copies it, as the program's
    pk7::offerStationPages(board);
    std::string error;
    auto server = pk7::HttpServer::start({"127.0.0.1", 0}, board, error);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", error.c_str());
        return 1;
    }
    const int port = server->port();

    const int publishes = 5000;
    auto start = Clock::now();
    for (int i = 0; i < publishes; ++i)
        board.publish(i * pk7::StationBoard::PUBLISH_INTERVAL_US, screen);
    const double publishUs =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / publishes;

    std::size_t bytes = 0;
    const double cpuBefore = cpuSeconds();
    for (int i = 0; i < refreshes; ++i) {
        drawSomething(screen, i);
        pk7::statusDraft(board).windowsSampled = i;
        board.publish(i * pk7::StationBoard::PUBLISH_INTERVAL_US, screen);
        bytes += get(port, "/status.json") + get(port, "/screen.png");
    }
    const double refreshCpuUs = (cpuSeconds() - cpuBefore) * 1e6 / refreshes;

    // Real time: 4 publishes a second, one refresh a second.
    const double runCpuBefore = cpuSeconds();
    start = Clock::now();
    int step = 0;
    for (int tick = 0; tick < seconds * 4; ++tick) {
        drawSomething(screen, ++step);
        board.publish(tick * pk7::StationBoard::PUBLISH_INTERVAL_US, screen);
        if (tick % 4 == 0) bytes += get(port, "/status.json") + get(port, "/screen.png");
        std::this_thread::sleep_until(start + std::chrono::milliseconds(250 * (tick + 1)));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double runShare = (cpuSeconds() - runCpuBefore) / wall * 100;

    std::printf("publish (program thread): %.1f us each; at 4 a second %.4f %% of a core\n",
                publishUs, publishUs * 4 / 1e4);
    std::printf(
        "one refresh (status.json + screen.png, new picture): %.0f us of processor "
        "(server and client); at 1 a second %.3f %% of a core\n",
        refreshCpuUs, refreshCpuUs / 1e4);
    std::printf(
        "real time, %d s, 1 refresh and 4 publishes a second: %.3f %% of a core "
        "(whole process)\n",
        seconds, runShare);
    std::printf("bytes served: %zu\n", bytes);
    return bytes > 0 ? 0 : 1;
}
