// A test double for the modem-control lines: keeps DTR and RTS as a real port would and
// logs every switch. Pseudo-terminals have none of their own.
#pragma once

#include "platform/serial/Serial.h"

#include <sys/ioctl.h>

#include <utility>
#include <vector>

struct FakeModemLines
{
    FakeModemLines()
    {
        platform::SetModemLineHookForTest([this](int, unsigned long request, int& bits) {
            if (request == TIOCMGET) {
                bits = lines;
                return 0;
            }
            calls.emplace_back(request, bits);
            lines = request == TIOCMBIS ? (lines | bits) : (lines & ~bits);
            return 0;
        });
    }
    ~FakeModemLines() { platform::SetModemLineHookForTest(nullptr); }
    FakeModemLines(const FakeModemLines&) = delete;
    FakeModemLines& operator=(const FakeModemLines&) = delete;

    int lines = TIOCM_DTR | TIOCM_RTS; // as the kernel leaves them after an open
    std::vector<std::pair<unsigned long, int>> calls;
};
