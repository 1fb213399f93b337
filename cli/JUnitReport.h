// A JUnit XML report of a link test, for the CI servers of production lines: one test case
// per port (the loss against --max-loss, or simply the run without one), the figures as
// properties, and the text figures as the case's output. With one case its properties are
// the suite's; with several (several ports), each case carries its own.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cli {

struct JUnitCase
{
    std::string suite;     // "quorvane-cli linktest"
    std::string name;      // "loss <= 5 %"
    std::string className; // "linktest.COM1"
    double seconds = 0;
    // Passed; Failed: the module's verdict (a threshold missed, no echo); Error: the bench
    // kept the test from running (the port cannot be opened, its connection ended); Skipped:
    // stopped before there was anything to judge. The message says why (all but Passed).
    enum class Verdict { Passed, Failed, Error, Skipped };
    Verdict verdict = Verdict::Passed;
    std::string message;
    std::string failureType = "threshold"; // a Failed case's type attribute
    std::vector<std::pair<std::string, std::string>> properties;
    std::string output;
};

std::string JUnitXml(const JUnitCase& c);
// One suite (the first case's name), timed by the longest case, as the cases ran at once;
// its failures, errors and skipped cases counted apart.
std::string JUnitXml(std::span<const JUnitCase> cases);
// Text for an attribute value or element content: the characters that XML gives a meaning
// (& < > " ') as entities; CR, and in an attribute also tab and LF, as character
// references (a parser turns them into blanks in an attribute and a CR into LF anywhere); the other control
// characters and U+FFFE, U+FFFF, which XML 1.0 cannot carry at all, as '?'; and a byte
// sequence that is not UTF-8 (a device path may hold any bytes) as U+FFFD.
std::string XmlEscape(const std::string& text, bool attribute = true);

} // namespace cli
