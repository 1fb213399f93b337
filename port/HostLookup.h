// A name lookup with a deadline. getaddrinfo has no time-out of its own (a missing DNS
// server holds it for tens of seconds), so the lookup runs on a thread of its own and the
// caller waits for it at most its bound, or until its stop token is asked to stop. A lookup
// given up on finishes on its own and frees what it made.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <netdb.h>

namespace port {

// What one lookup found: getaddrinfo's result code and its list (owned).
struct HostLookup
{
    std::mutex mutex;
    std::condition_variable_any done;
    bool finished = false;
    int result = 0;
    addrinfo* list = nullptr;

    HostLookup() = default;
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;
    ~HostLookup();
};

// Looks up host (with LookupFlags) for a TCP service. Returns the finished lookup (its
// result may be a failure code), or nothing when timeoutMs passed or stop was asked first.
std::shared_ptr<HostLookup> LookUpHost(const std::string& host, std::uint16_t service, int timeoutMs,
                                       const std::stop_token& stop = {});

// The addresses a host stands for, each as 16 bytes (IPv4 as an IPv4-mapped IPv6 address),
// looked up within timeoutMs; empty when the lookup failed or did not finish in time.
std::vector<std::array<std::uint8_t, 16>> AddressesOfHost(const std::string& host, int timeoutMs);

} // namespace port
