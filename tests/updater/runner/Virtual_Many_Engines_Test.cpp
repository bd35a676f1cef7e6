// The many-engine loop in virtual time: forty devices, eight at once, over
// one and several runner threads. Never more than eight run at once, each
// device ends once with exactly its own image in its flash, and each
// device's reports come in the order its engine made them, as the engine
// harness has them for the same job.

#include "Virtual_Run.h"

#include <gtest/gtest.h>

namespace {

constexpr int Device_Count = 40;
constexpr int At_Once = 8;
constexpr int First_Host = 10;

class Virtual_Many_Engines : public Virtual_Run_Test, public ::testing::WithParamInterface<int> {};

// Reports as the runner passes them on: one that shows nothing new is
// dropped.
std::vector<TStatus_Report> As_Passed_On(const std::vector<TStatus_Report> &Made) {
  std::vector<TStatus_Report> Shown;
  for (const TStatus_Report &R : Made)
    if (Shown.empty() || !(R == Shown.back()))
      Shown.push_back(R);
  return Shown;
}

TEST_P(Virtual_Many_Engines, Eight_At_Once_Each_Device_Once_With_Its_Own_Image_And_Its_Reports_In_Order) {
  // Half the loaders answer on port 2008 to the engine's own port, half on
  // port 2007 to the run's one port 2007; images and latencies differ, so
  // that the devices end in another order than they started.
  std::vector<TDevice_Options> Options(Device_Count);
  std::vector<std::int64_t> Latency(Device_Count);
  std::vector<std::vector<TStatus_Report>> Expected(Device_Count);
  for (int I = 0; I < Device_Count; ++I) {
    if (I % 2 == 1)
      Options[I].Boot_Ports = {Udp_Port::Boot_Listen};
    Latency[I] = I % 3;
    const TBench_Device &D = Add_Device(First_Host + I, 1024 + 512 * (I % 5), Options[I], Latency[I]);
    TEngine_Harness H(D.Job, Options[I]);
    H.Link_Latency_Ms = Latency[I];
    ASSERT_TRUE(H.Run());
    Expected[I] = As_Passed_On(H.Reports);
  }

  std::unique_ptr<TThreadUpdateUDP> Run = Make_Run(At_Once, GetParam());
  ASSERT_TRUE(Run_To_End(*Run));

  EXPECT_EQ(Net.Most_Ephemeral_Open(), At_Once) << "engines that had their own socket at once";
  EXPECT_EQ(Run->Dropped_Datagrams(), 0);
  for (int I = 0; I < Device_Count; ++I) {
    SCOPED_TRACE(I);
    const TBench_Device &D = Devices[static_cast<std::size_t>(I)];
    const TDevice_Outcome &O = Run->Outcome(I);
    EXPECT_EQ(Ended[static_cast<std::size_t>(I)], 1);
    EXPECT_TRUE(O.Ended_Itself);
    EXPECT_EQ(O.Last.Status_Firmware, Bank_Code::OK);
    EXPECT_EQ(O.Bytes_Written, D.Image.size());
    EXPECT_TRUE(D.Model->Read_Flash(Firmware_Start, D.Image.size()) == D.Image);
    EXPECT_TRUE(Reports[static_cast<std::size_t>(I)] == Expected[I]);
  }
}

// With three threads each may take three: the bound over all threads holds.
INSTANTIATE_TEST_SUITE_P(Threads, Virtual_Many_Engines, ::testing::Values(1, 3, 4));

}  // namespace
