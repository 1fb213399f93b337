// A JUnit XML report of one link test, for the CI servers of production lines: one test
// case (the loss against --max-loss, or simply the run without one), the figures as
// properties, and the text figures as the case's output.
#pragma once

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
    std::string failure; // empty: passed
    std::vector<std::pair<std::string, std::string>> properties;
    std::string output;
};

std::string JUnitXml(const JUnitCase& c);
// Characters that XML gives a meaning (& < > " ') as entities; other control bytes but
// tab, LF and CR, which XML 1.0 cannot carry, as '?'.
std::string XmlEscape(const std::string& text);

} // namespace cli
