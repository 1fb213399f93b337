// Fuzz target: the main dialog's receive path, through its real entry point.
//
// The dialog must be running (inside DoModal: its controls exist only then). The input is
// a series of records, each [control] [size] [bytes]:
//
//   control bits 0-1  m_nMode for this record: 0 none, 1 Slave, 2 Master, 3 setting
//           bit 2     m_bMaster
//           bits 3-4  0 or 3: the bytes are one WM_COMM_RXDATA delivery, as the reader sends
//                     1: the bytes are the type and payload of a packet for DispatchPacket
//                     2: the bytes are one WM_SLIP_FRAME, as the decoder sends
//   size              the byte count is size % 100 + 1 (fewer when the input ends first)
//
// Each record's bytes are copied into a buffer of exactly their size, so that a read
// beyond them is caught by AddressSanitizer. Message boxes (the "EEPROM Data" report) are
// answered at once, and the decoder's frames go to the dialog, as after opening the port.
// Each input starts from the program's start state of the decoders and
// the receive buffer and from the dialog's construction values of what the receive path
// changes. After every record the dialog must agree with ReceiveModel: receive buffer,
// decoder and parser states, received pane lines, counter, LEDs, setting members, report
// slots and the reports shown; after the last the controls must show the counter, the
// received text and the pane.
#pragma once

#include <cstddef>
#include <cstdint>

class CQuorvaneDlg;

int FuzzDialog(CQuorvaneDlg& dlg, const std::uint8_t* data, std::size_t size);
