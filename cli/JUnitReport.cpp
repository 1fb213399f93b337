#include "cli/JUnitReport.h"

#include <cstdio>

namespace cli {

std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') ? '?' : c;
        }
    }
    return out;
}

std::string JUnitXml(const JUnitCase& c)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", c.seconds);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    xml += "  <testsuite name=\"" + XmlEscape(c.suite) + "\" tests=\"1\" failures=\"" +
           (c.failure.empty() ? "0" : "1") + "\" errors=\"0\" time=\"" + seconds + "\">\n";
    xml += "    <properties>\n";
    for (const auto& [name, value] : c.properties)
        xml += "      <property name=\"" + XmlEscape(name) + "\" value=\"" + XmlEscape(value) + "\"/>\n";
    xml += "    </properties>\n";
    xml += "    <testcase classname=\"" + XmlEscape(c.className) + "\" name=\"" + XmlEscape(c.name) + "\" time=\"" +
           seconds + "\">\n";
    if (!c.failure.empty())
        xml += "      <failure message=\"" + XmlEscape(c.failure) + "\" type=\"threshold\"/>\n";
    xml += "      <system-out>" + XmlEscape(c.output) + "</system-out>\n";
    xml += "    </testcase>\n  </testsuite>\n</testsuites>\n";
    return xml;
}

} // namespace cli
