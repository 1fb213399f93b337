// A second, deliberately plain SLIP decoder that the fuzz targets run beside the real one: the
// frame rules written out once more as a table walk over an owned byte vector, so that any
// byte sequence on which the two disagree shows up as a finding.
//
//   escape pending: DC stores C0, DD stores DB, C0 restarts the frame (START, empty), any
//                   other byte drops the frame (HUNT)
//   HUNT   C0 -> START (empty)                  others discarded
//   START  C0 -> START (empty)   DB -> DATA, escape   others -> DATA, stored
//   DATA   C0 -> DONE, deliver   DB -> escape         others stored
//   DONE   C0 -> START (empty)   DB -> DATA (empty), escape   others -> DATA (empty), stored
//   storing a 129th byte drops the frame (HUNT) and keeps the 128 held
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class SlipModel
{
public:
    enum State { Hunt = 0, Start = 1, Data = 2, Done = 3 };

    // The frame this byte completes, or nothing.
    std::optional<std::span<const std::uint8_t>> Step(std::uint8_t byte);
    // Back to the start state; the frame's storage is kept for the next input.
    void Reset()
    {
        m_state = Hunt;
        m_escape = false;
        m_frame.clear();
    }

    State state() const { return m_state; }
    bool escape() const { return m_escape; }
    // The bytes held: the frame under way, or the one just delivered.
    std::span<const std::uint8_t> held() const { return m_frame; }

private:
    void Store(std::uint8_t byte);

    State m_state = Hunt;
    bool m_escape = false;
    std::vector<std::uint8_t> m_frame;
};
