// The run's one port 2007 in virtual time: each engine gets what its own
// device sends there, from the address the job names, the address after
// Run Application and the operation's target; what no device of the run
// sends, and what comes after its engine has ended, is dropped and
// counted. The devices are typed with leading zeros and in hexadecimal,
// which a socket layer would read as octal or as nothing.

#include "Virtual_Run.h"

#include "updater/protocol/Endpoints.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A port no part of the run sends from, so that the datagrams the test
// sends itself stand out in the traces.
constexpr std::uint16_t Test_Port = 2009;
const QByteArray Identification("BOOT_MK64");
// What each device sends from its address after Run Application while its
// engine waits for the loader: nothing a loader says, so that the engine
// does not take it for an answer.
const QByteArray Noise("HELLO");

class Virtual_Routing : public Virtual_Run_Test, public ::testing::WithParamInterface<int> {};

TEST_P(Virtual_Routing, Each_Engine_Gets_Its_Own_Devices_Datagrams_And_The_Others_Are_Dropped) {
  struct TRole {
    int Host;  // the device as the job names it; +1 after Run Application, +2 the operation's target
    bool Hex;
    std::int64_t Latency_Ms;
    qsizetype Image_Size;
  };
  // The second is slower and has more to write, so that it still runs when
  // the first has ended.
  const TRole Roles[2] = {{10, false, 0, 2048}, {20, true, 5, 8192}};
  TDevice_Options Options;
  Options.Boot_Ports = {Udp_Port::Boot_Listen};
  for (const TRole &R : Roles) {
    TBench_Device &D =
        Add_Device(R.Host, R.Image_Size, Options, R.Latency_Ms, {Address(R.Host + 1), Address(R.Host + 2)});
    TJob_Settings &S = D.Job.Job_Settings;
    S.IP_Address_Dev = Typed_Address(D.Plain, R.Hex);
    S.IP_Address_Dev_After_Start = Typed_Address(Block + QString::number(R.Host + 1), R.Hex);
    TOperation &O = D.Job.Operation_List.at(0);
    O.IP_Address = Typed_Address(Block + QString::number(R.Host + 2), !R.Hex);
    O.Port = Udp_Port::Boot_Listen;
    O.Port_Sec = 0;
  }
  const TIpv4 Stranger = Address(30);
  // Sent to port 2007 while both engines run: from each device's address
  // after Run Application, and from a stranger.
  const std::int64_t Early = TFake_Network::Start_Ms + 1;
  for (const TRole &R : Roles)
    Net.Send_At(Early, Address(R.Host + 1), Test_Port, Updater, Udp_Port::Boot_Listen, Noise);
  Net.Send_At(Early, Stranger, Test_Port, Updater, Udp_Port::Boot_Listen, Identification);

  std::unique_ptr<TThreadUpdateUDP> Run = Make_Run(2, GetParam());
  // The first device speaks once more when its engine has ended.
  const auto Count_End = Run->Device_Ended;
  Run->Device_Ended = [&, Count_End](int Device) {
    Count_End(Device);
    if (Device == 0)
      Net.Send_At(Net.Now_Ms(), Address(10), Test_Port, Updater, Udp_Port::Boot_Listen, Identification);
  };
  ASSERT_TRUE(Run_To_End(*Run));

  EXPECT_LT(Run->Outcome(0).End_Ms, Run->Outcome(1).End_Ms) << "the second runs on after the first";
  EXPECT_EQ(Run->Dropped_Datagrams(), 2) << "the stranger's and the one after its engine's end";
  for (int I = 0; I < 2; ++I) {
    SCOPED_TRACE(I);
    const TBench_Device &D = Devices[static_cast<std::size_t>(I)];
    const TDevice_Outcome &O = Run->Outcome(I);
    EXPECT_EQ(O.Last.Status_Init, Init_Code::OK);
    EXPECT_EQ(O.Last.Status_Firmware, Bank_Code::OK);
    EXPECT_TRUE(D.Model->Read_Flash(Firmware_Start, D.Image.size()) == D.Image);
    const int Host = Roles[I].Host;
    const std::vector<TIpv4> Own{Address(Host), Address(Host + 1), Address(Host + 2)};
    const std::vector<TTrace_Record> In = Received(O);
    for (const TTrace_Record &R : In)
      EXPECT_NE(std::find(Own.begin(), Own.end(), R.Peer), Own.end()) << Dotted(R.Peer).toStdString();
    // The loader's replies come from the operation's target, to port 2007.
    EXPECT_TRUE(std::any_of(In.begin(), In.end(), [&](const TTrace_Record &R) { return R.Peer == Address(Host + 2); }));
    EXPECT_TRUE(std::any_of(In.begin(), In.end(), [&](const TTrace_Record &R) {
      return R.Peer == Address(Host + 1) && R.Port == Test_Port;
    })) << "what the device sent to port 2007 from its address after Run Application reached its engine";
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, Virtual_Routing, ::testing::Values(1, 2));

}  // namespace
