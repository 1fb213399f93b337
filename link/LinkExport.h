// The link figures as text for files and scripts: JSON and CSV.
//
// Usage:
//   std::string json = LinkJson(monitor.Figures(now), monitor.History());
//   std::string csv = LinkCsv(monitor.Figures(now), monitor.History());
//
// JSON: {"receiver": {...}, "sender": {...}, "history": [...]}, with the names quorvane-cli
// prints (received, lost, loss_pct, loss_ci95 [low, high] in %, rtt_ms {min, median, p95,
// max}, ...). CSV: "figure,value" rows, an empty line, then the history, one sample a row
// with the loss of the interval since the sample before.
#pragma once

#include "link/LinkMonitor.h"

#include <string>
#include <vector>

namespace linkstats {

std::string ReceiverJson(const ReceiverFigures& f);
std::string SenderJson(const EchoFigures& f);
std::string LinkJson(const LinkFigures& figures, const std::vector<LinkSample>& history);
std::string LinkCsv(const LinkFigures& figures, const std::vector<LinkSample>& history);

// Loss in % between two samples (lost of received + lost in that span); -1 when nothing
// was decided in it.
double IntervalLossPct(std::uint64_t receivedBefore, std::uint64_t lostBefore, std::uint64_t receivedAfter,
                       std::uint64_t lostAfter);

} // namespace linkstats
