/*
 * Runs getaddrinfo on a detached thread and waits for it on a condition variable. The thread and
 * the caller share one HostLookup, so whichever lets go last frees the list. Nothing is written
 * after finished is set, so a returned lookup is read without its mutex. AddressesOfHost turns
 * such a list into 16-byte values that compare byte by byte.
 */
#include "port/HostLookup.h"

#include "port/NetworkAddress.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace port {

HostLookup::~HostLookup()
{
    if (list)
        freeaddrinfo(list);
}

std::shared_ptr<HostLookup> LookUpHost(const std::string& host, std::uint16_t service, int timeoutMs,
                                       const std::stop_token& stop)
{
    auto lookup = std::make_shared<HostLookup>();
    // Captured by value, since the thread can outlive this call and its arguments.
    std::thread([lookup, host, service] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = LookupFlags(host);
        addrinfo* list = nullptr;
        const int result = getaddrinfo(host.c_str(), std::to_string(service).c_str(), &hints, &list);
        std::lock_guard guard(lookup->mutex);
        lookup->result = result;
        lookup->list = list;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // The result is the predicate's own, so a lookup that finishes just as the time runs out still
    // counts.
    if (!lookup->done.wait_for(lock, stop, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }))
        return nullptr;
    return lookup;
}

std::vector<std::array<std::uint8_t, 16>> AddressesOfHost(const std::string& host, int timeoutMs)
{
    std::vector<std::array<std::uint8_t, 16>> addresses;
    // Any service will do: only the addresses are compared.
    const auto lookup = LookUpHost(host, 1, timeoutMs);
    if (!lookup || lookup->result != 0)
        return addresses;
    for (const addrinfo* ai = lookup->list; ai; ai = ai->ai_next) {
        std::array<std::uint8_t, 16> bytes{};
        if (ai->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            // The IPv4 loopback address becomes ten zero bytes, then FF FF 7F 00 00 01.
            bytes[10] = bytes[11] = 0xFF;
            std::memcpy(&bytes[12], &in->sin_addr, 4);
        } else if (ai->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            std::memcpy(bytes.data(), &in6->sin6_addr, 16);
        } else {
            continue;
        }
        // Keeps the list's order and drops repeats.
        if (std::find(addresses.begin(), addresses.end(), bytes) == addresses.end())
            addresses.push_back(bytes);
    }
    return addresses;
}

} // namespace port
