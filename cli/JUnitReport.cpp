#include "cli/JUnitReport.h"

#include <cstdio>
#include <string_view>

namespace cli {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed UTF-8 sequence at text[at] (its code point in *code), or 0.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t* code)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t value = 0, lowest = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values beyond U+10FFFF are no characters.
    if (value < lowest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    *code = value;
    return length;
}
} // namespace

std::string XmlEscape(const std::string& text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = Utf8Sequence(text, at, &c);
        if (length == 0) {
            out += kReplacement;
            ++at;
            continue;
        }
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
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
                out += '?';
            else
                out.append(text, at, length);
        }
        at += length;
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
    xml += "      <system-out>" + XmlEscape(c.output, false) + "</system-out>\n";
    xml += "    </testcase>\n  </testsuite>\n</testsuites>\n";
    return xml;
}

} // namespace cli
