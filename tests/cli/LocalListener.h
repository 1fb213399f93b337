// A listening TCP socket on 127.0.0.1 for the small servers of the tests.
#pragma once

#include "support/Ser2net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace clitest {

// The socket, listening on a free port (in port); -1 when that failed (a test failure).
inline int ListenOnLocalPort(std::uint16_t& port)
{
    port = FreeLocalPort();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &at.sin_addr);
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    const bool listening = bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && listen(fd, 8) == 0;
    EXPECT_TRUE(listening) << "127.0.0.1:" << port << ": " << std::strerror(errno);
    return fd;
}

} // namespace clitest
