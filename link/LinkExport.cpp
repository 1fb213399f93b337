/*
 * Builds the JSON and CSV texts by appending strings. The field functions give ordered pairs of
 * name and formatted value, which Object wraps for JSON and LinkCsv writes as rows, so both
 * formats share names, order and number format. RowOf turns the cumulative counters of the history
 * into losses per interval for both.
 */
#include "link/LinkExport.h"

#include <cstdio>
#include <utility>

namespace linkstats {

namespace {
// Three decimals throughout, so an undecided loss of -1 appears as -1.000.
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

// Counts have their own overload and stay exact, without a detour through double: 5 prints as 5,
// not 5.000.
std::string Num(std::uint64_t v)
{
    return std::to_string(v);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// "name": value pairs joined into a JSON object.
std::string Object(const Fields& fields)
{
    std::string out = "{";
    for (const auto& [name, value] : fields) {
        // Only the opening brace is there before the first pair, so a length above 1 means that a
        // comma is due.
        if (out.size() > 1)
            out += ", ";
        out += '"';
        out += name;
        out += "\": ";
        // Values go in unquoted and unescaped. That lets a number, an array or a nested object
        // serve as a value, but a text value would have to bring its own quotes.
        out += value;
    }
    return out + "}";
}

std::string Interval(const LossEstimate& e)
{
    return "[" + Num(e.low) + ", " + Num(e.high) + "]";
}

// The figures by the names scripts read; the loss interval is added by each format.
Fields ReceiverFields(const ReceiverFigures& f)
{
    // The braces around the sequence numbers select the integer overload; a narrower integer would
    // convert equally well to double and make the call ambiguous.
    return {{"received", Num(f.received)},
            {"lost", Num(f.lost)},
            {"corrupted", Num(f.corrupted)},
            {"duplicates", Num(f.duplicates)},
            {"out_of_order", Num(f.outOfOrder)},
            {"stray", Num(f.stray)},
            {"first_seq", Num(std::uint64_t{f.firstSeq})},
            {"last_seq", Num(std::uint64_t{f.lastSeq})},
            {"loss_pct", Num(f.loss.pct)},
            {"longest_lost_run", Num(f.longestLostRun)},
            {"lost_runs", Num(f.lostRuns)},
            {"sessions", Num(f.sessions)},
            {"arrivals", Num(f.arrivals)},
            {"arrivals_per_minute", Num(f.arrivalsPerMinute)}};
}

Fields SenderFields(const EchoFigures& f)
{
    return {{"sent", Num(f.sent)},        {"received", Num(f.received)},   {"lost", Num(f.lost)},
            {"pending", Num(f.pending)},  {"unmatched", Num(f.unmatched)}, {"duplicates", Num(f.duplicates)},
            {"loss_pct", Num(f.loss.pct)}};
}

Fields RttFields(const RttSummary& r)
{
    return {{"min", Num(r.min)}, {"median", Num(r.median)}, {"p95", Num(r.p95)}, {"max", Num(r.max)}};
}

// Either loss is -1 when its interval decided nothing.
struct HistoryRow
{
    double seconds, rxLossPct, echoLossPct, rttMs;
};

// Needs i below history.size(). The first sample has no predecessor and is compared with itself,
// so all differences are 0 and both losses come out as -1.
HistoryRow RowOf(const std::vector<LinkSample>& history, std::size_t i)
{
    const LinkSample& s = history[i];
    const LinkSample& before = i > 0 ? history[i - 1] : s;
    return {s.ms / 1000.0, IntervalLossPct(before.rxReceived, before.rxLost, s.rxReceived, s.rxLost),
            IntervalLossPct(before.echoAnswered, before.echoLost, s.echoAnswered, s.echoLost), s.rttMeanMs};
}
} // namespace

double IntervalLossPct(std::uint64_t receivedBefore, std::uint64_t lostBefore, std::uint64_t receivedAfter,
                       std::uint64_t lostAfter)
{
    // A restart or a late echo can lower a cumulative count; such a span decides nothing.
    if (receivedAfter < receivedBefore || lostAfter < lostBefore)
        return -1.0;
    const std::uint64_t received = receivedAfter - receivedBefore;
    const std::uint64_t lost = lostAfter - lostBefore;
    // Also keeps the division below from having a zero divisor. For example, received going from
    // 90 to 180 and lost from 10 to 20 gives 90 and 10, a loss of 10 %.
    if (received + lost == 0)
        return -1.0;
    return 100.0 * static_cast<double>(lost) / static_cast<double>(received + lost);
}

std::string ReceiverJson(const ReceiverFigures& f)
{
    Fields fields = ReceiverFields(f);
    fields.emplace_back("loss_ci95", Interval(f.loss));
    return Object(fields);
}

std::string SenderJson(const EchoFigures& f)
{
    Fields fields = SenderFields(f);
    fields.emplace_back("loss_ci95", Interval(f.loss));
    // The finished inner object is passed on as a plain value, which nests it.
    fields.emplace_back("rtt_ms", Object(RttFields(f.rtt)));
    return Object(fields);
}

std::string LinkJson(const LinkFigures& figures, const std::vector<LinkSample>& history)
{
    std::string samples = "[";
    // An empty history skips the loop and leaves a valid empty array.
    for (std::size_t i = 0; i < history.size(); ++i) {
        const HistoryRow row = RowOf(history, i);
        if (i != 0)
            samples += ",\n    ";
        samples += Object({{"t_s", Num(row.seconds)},
                           {"rx_loss_pct", Num(row.rxLossPct)},
                           {"echo_loss_pct", Num(row.echoLossPct)},
                           {"rtt_mean_ms", Num(row.rttMs)}});
    }
    samples += "]";
    return "{\n  \"receiver\": " + ReceiverJson(figures.receiver) + ",\n  \"sender\": " + SenderJson(figures.echo) +
           ",\n  \"history\": " + samples + "\n}\n";
}

std::string LinkCsv(const LinkFigures& figures, const std::vector<LinkSample>& history)
{
    std::string out = "figure,value\n";
    // A row holds one value, so the interval that JSON gives as an array is split into a low and a
    // high row. The lambda appends to out directly, so the order of the calls is the order of the
    // rows.
    const auto rows = [&out](const std::string& prefix, const Fields& fields, const LossEstimate& loss) {
        for (const auto& [name, value] : fields)
            out += prefix + name + "," + value + "\n";
        out += prefix + "loss_ci95_low," + Num(loss.low) + "\n";
        out += prefix + "loss_ci95_high," + Num(loss.high) + "\n";
    };
    // The prefixes keep apart names that both sets use: received becomes rx_received here and
    // echo_received below.
    rows("rx_", ReceiverFields(figures.receiver), figures.receiver.loss);
    rows("echo_", SenderFields(figures.echo), figures.echo.loss);
    for (const auto& [name, value] : RttFields(figures.echo.rtt))
        out += "rtt_" + name + "_ms," + value + "\n";
    out += "\nt_s,rx_loss_pct,echo_loss_pct,rtt_mean_ms\n";
    for (std::size_t i = 0; i < history.size(); ++i) {
        // Columns must keep the order of the header line above, since nothing else ties a value to
        // its name.
        const HistoryRow row = RowOf(history, i);
        out += Num(row.seconds) + "," + Num(row.rxLossPct) + "," + Num(row.echoLossPct) + "," + Num(row.rttMs) + "\n";
    }
    return out;
}

} // namespace linkstats
