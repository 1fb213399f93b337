// Two operators in one process: a Master and a Slave main dialog, each on its own module of
// one in-process simulator (COM1 on module 1, COM2 on module 2), joined by the simulated
// radio. Used by the end-to-end tests and by the pictures of an exchange.
//
// How the two dialogs run: DoModal does not return until its dialog ends, so the Slave
// dialog's DoModal runs nested inside the Master dialog's modal loop (DialogDriver::Run
// inside DialogDriver::Run). Both windows are then shown, both ports' reader threads deliver
// through SendMessageA, and the innermost loop dispatches the deliveries of either dialog,
// as the platform dispatches them in any modal loop.
//
// Why the exchanges take turns: the SLIP decoder state, the packet parser state and the
// receive buffer g_rxBuf are process-wide by design (one program, one port). Two dialogs in
// one process share them, so byte streams that reach both dialogs at once could interleave
// mid-packet and corrupt each other's packets, which two real programs never see. Exchange()
// therefore waits until the far dialog has handled its packet (its received counter moved)
// before the next one is sent, and the modules do not answer on their own: at any moment at
// most one stream is on its way to one dialog. After each complete packet the dialog has
// dumped g_rxBuf, so the next stream starts on an empty buffer.
#pragma once

#if defined(QUORVANE_HAVE_SIM)

#include "sim/Simulator.h"
#include "tests/support/MainDialogFixture.h"
#include "tests/support/sim_support.h"

#include <QLineEdit>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace e2etest {
using apptest::kPortRadios;
using testsupport::DialogDriver;
using namespace std::chrono_literals;

// Module 1, the Master station's module: a master station (ID = DA = 10) with the demo's
// factory values. Module 2, the Slave station's module: ID 20 sending to 10, with values
// other than the defaults so that its report tells every field apart.
const sim::Settings kMasterModule{10, 10, 0, 0, 3, 'N'};
const sim::Settings kSlaveModule{20, 10, 0x81, 3, 5, 'O'};

// One operator's main dialog and the COM port it opens.
struct Station : testsupport::DialogControls
{
    explicit Station(int portIndex) : port(portIndex) {}

    // The control's text as the dialog holds it: CP949 bytes.
    std::string Text(int id) const
    {
        CString text;
        dlg.GetDlgItemText(id, text);
        return text.Bytes();
    }
    void SetEdit(int id, const QString& text)
    {
        if (auto* edit = Ctrl<QLineEdit>(id))
            edit->setText(text);
    }

    // "Port Setting", this station's COM port at 9600 8-N-1, OK.
    void OpenPort()
    {
        AnswerPortSetting({kPortRadios[port], IDC_PS_BAUD_9600, IDC_PS_DATA_8, IDC_PS_PARITY_NONE, IDC_PS_STOP_1},
                          true);
    }

    // From setting mode to Master or Slave mode with the Master box, as the operator does.
    void EnterMode(OperatingMode mode)
    {
        for (int i = 0; i < 2 && dlg.m_nMode != mode; ++i)
            Click(IDC_MASTER);
        EXPECT_EQ(dlg.m_nMode, mode);
    }

    // How many of the EEPROM report's values the replies have filled in so far.
    int EepromSlotsFilled() const
    {
        const protocol::EepromSlots& e = dlg.m_eep;
        int filled = 0;
        for (int slot : {e.id, e.da, e.rp, e.ch, e.parity, e.baud})
            filled += slot != protocol::kEepEmpty;
        return filled;
    }

    const int port; // 0: COM1
    CQuorvaneDlg dlg;
};

class TwoStationTest : public ::testing::Test
{
protected:
    TwoStationTest() { StartSimulator(); }
    ~TwoStationTest() override
    {
        unsetenv("QUORVANE_COM1");
        unsetenv("QUORVANE_COM2");
    }

    // A simulator on the test's state directory; COM1 and COM2 lead to its two modules.
    // Started again on the same directory, it finds the EEPROM files the last one wrote.
    void StartSimulator(std::vector<sim::ModuleConfig> modules = {{kMasterModule, false}, {kSlaveModule, false}},
                        double lossRate = 0.0)
    {
        simulator.reset();
        sim::SimulatorConfig config;
        config.stateDir = state.path();
        config.modules = std::move(modules);
        config.radio = sim::RadioConfig{1ms, 1ms, lossRate, 1};
        config.reopenPoll = 2ms;
        simulator = std::make_unique<sim::Simulator>(config);
        simulator->Start();
        setenv("QUORVANE_COM1", simulator->SlavePath(0).c_str(), 1);
        setenv("QUORVANE_COM2", simulator->SlavePath(1).c_str(), 1);
    }

    // Shows both dialogs, the Slave's nested in the Master's modal loop, and runs body with
    // both windows up; both dialogs end afterwards.
    void RunBoth(const std::function<void()>& body)
    {
        driver.Run(master.dlg, [&](QWidget* masterWindow) {
            master.window = masterWindow;
            driver.Run(slave.dlg, [&](QWidget* slaveWindow) {
                slave.window = slaveWindow;
                body();
                slave.dlg.EndDialog(IDCANCEL);
            });
            master.dlg.EndDialog(IDCANCEL);
        });
        master.window = slave.window = nullptr;
    }

    // "Read" and the report it brings, answered; returns the report's text. The module's
    // answer is also the proof that the simulator has seen the port opened: until then it
    // drops what the radio brings for that port. Without a report, what the failure says
    // tells a request that never reached the module (no line answered, a port that did not
    // open) from an answer that the dialog did not turn into its report.
    std::string Read(Station& s)
    {
        const size_t before = driver.boxes.size();
        const std::uint64_t answered = simulator->SettingLinesAnswered(s.port);
        s.Click(IDC_READ);
        EXPECT_TRUE(WaitFor([&] { return driver.boxes.size() > before; }))
            << "no report on COM" << s.port + 1 << ": the port shows \"" << s.Text(IDC_PORT_INFO) << "\", module "
            << s.port + 1 << " answered " << simulator->SettingLinesAnswered(s.port) - answered
            << " setting lines since the click, the dialog has " << s.EepromSlotsFilled()
            << " of the report's 6 values; boxes so far: " << testing::PrintToString(driver.BoxTexts());
        return driver.boxes.size() > before ? driver.boxes.back().text : std::string();
    }

    // Port Setting, Read, then the station's mode. The Master station sends to the Slave
    // station's module (DA 20, typed into the DA edit, which Master mode opens).
    void Connect(Station& s, OperatingMode mode)
    {
        s.OpenPort();
        ASSERT_NE(s.dlg.m_port.m_hComm, nullptr) << "COM" << s.port + 1;
        Read(s);
        s.EnterMode(mode);
        if (mode == MODE_MASTER) {
            s.SetEdit(IDC_DA, "20");
            EXPECT_EQ(s.dlg.m_nDa, 20u);
        }
    }
    void ConnectBoth()
    {
        Connect(master, MODE_MASTER);
        Connect(slave, MODE_SLAVE);
    }

    // Runs an action of one station and waits until the other has handled the packet it
    // caused (its received counter moved on).
    void Exchange(Station& to, const std::function<void()>& action)
    {
        const int before = to.dlg.m_nRxCount;
        action();
        EXPECT_TRUE(WaitFor([&] { return to.dlg.m_nRxCount > before; })) << "nothing arrived";
        EXPECT_EQ(to.dlg.m_nRxCount, before + 1);
    }

    simtest::TempDir state;
    std::unique_ptr<sim::Simulator> simulator;
    DialogDriver driver;
    Station master{0};
    Station slave{1};
};

} // namespace e2etest

#endif // QUORVANE_HAVE_SIM
