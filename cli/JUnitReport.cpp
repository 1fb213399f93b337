/*
 * Builds the JUnit XML text by joining strings, without an XML library. Text taken from a case
 * goes through XmlEscape, which walks it one UTF-8 sequence at a time with Utf8Sequence, so stray
 * bytes or markup in a message cannot break the document. The report is made in two passes over
 * the cases: the first counts verdicts and finds the longest time, because the suite's opening tag
 * needs them, and the second writes the cases.
 */
#include "cli/JUnitReport.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace cli {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed UTF-8 sequence at text[at] (its code point in *code), or 0.
size_t Utf8Sequence(std::string_view text, size_t at, char32_t* code)
{
    // Plain char may be signed, and the range tests below need bytes as 0..255.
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
        // The variable lowest is the smallest code point that needs this length. E0 80 AF decodes
        // to 0x2F, below 0x800, and is refused as overlong.
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        // 80..BF only continue a sequence, C0 and C1 could only start overlong forms, and F5 and
        // above would pass U+10FFFF.
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop could read past it.
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 << 6 | 0x29 gives
        // 0xE9.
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
    // The step depends on the sequence found, so each path through the body must advance at itself
    // or the loop would not end.
    for (size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const size_t length = Utf8Sequence(text, at, &c);
        if (length == 0) {
            out += kReplacement;
            // Only one byte is skipped, so a sound character after a bad byte survives: FF 41
            // becomes U+FFFD and "A", and a cut-off E2 82 becomes two U+FFFD.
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
            // Tab, LF and CR have their own cases above, so the first test meets only the other
            // control characters. One '?' replaces the whole sequence, three bytes in the case of
            // U+FFFE.
            if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
                out += '?';
            else
                out.append(text, at, length);
        }
        // Counts input bytes, whatever length was written to out.
        at += length;
    }
    return out;
}

namespace {
// Rounds to milliseconds, so 12.3456 gives "12.346".
std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string Properties(const JUnitCase& c, const std::string& indent)
{
    std::string xml = indent + "<properties>\n";
    for (const auto& [name, value] : c.properties)
        xml += indent + "  <property name=\"" + XmlEscape(name) + "\" value=\"" + XmlEscape(value) + "\"/>\n";
    return xml + indent + "</properties>\n";
}
} // namespace

std::string JUnitXml(const JUnitCase& c)
{
    // The span views c itself without a copy, which is enough because the text is complete on
    // return.
    return JUnitXml(std::span(&c, 1));
}

std::string JUnitXml(std::span<const JUnitCase> cases)
{
    // The suite takes its name from the first case, so cases.front() below needs at least one.
    if (cases.empty())
        return {};
    const bool one = cases.size() == 1;
    double longest = 0;
    std::size_t failures = 0, errors = 0, skipped = 0;
    for (const JUnitCase& c : cases) {
        longest = std::max(longest, c.seconds);
        failures += c.verdict == JUnitCase::Verdict::Failed ? 1 : 0;
        errors += c.verdict == JUnitCase::Verdict::Error ? 1 : 0;
        skipped += c.verdict == JUnitCase::Verdict::Skipped ? 1 : 0;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    // The skipped attribute appears only when something was skipped, while failures and errors are
    // written even as 0.
    xml += "  <testsuite name=\"" + XmlEscape(cases.front().suite) + "\" tests=\"" + std::to_string(cases.size()) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\"" +
           (skipped ? " skipped=\"" + std::to_string(skipped) + "\"" : std::string()) + " time=\"" + Seconds(longest) +
           "\">\n";
    if (one)
        xml += Properties(cases.front(), "    ");
    for (const JUnitCase& c : cases) {
        xml += "    <testcase classname=\"" + XmlEscape(c.className) + "\" name=\"" + XmlEscape(c.name) + "\" time=\"" +
               Seconds(c.seconds) + "\">\n";
        if (!one)
            xml += Properties(c, "      ");
        // A passed case is marked by having no verdict element. A new verdict therefore needs a
        // case here and a counter above, or it would read as passed.
        switch (c.verdict) {
        case JUnitCase::Verdict::Passed:
            break;
        case JUnitCase::Verdict::Failed:
            xml +=
                "      <failure message=\"" + XmlEscape(c.message) + "\" type=\"" + XmlEscape(c.failureType) + "\"/>\n";
            break;
        case JUnitCase::Verdict::Error:
            // The type is fixed here; failureType applies to failed cases only.
            xml += "      <error message=\"" + XmlEscape(c.message) + "\" type=\"port\"/>\n";
            break;
        case JUnitCase::Verdict::Skipped:
            xml += "      <skipped message=\"" + XmlEscape(c.message) + "\"/>\n";
            break;
        }
        // Escaped as element content, so the line breaks and tabs of the figures stay as they are.
        xml += "      <system-out>" + XmlEscape(c.output, false) + "</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

} // namespace cli
