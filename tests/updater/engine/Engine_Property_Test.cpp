// Random datagrams at every step of a run: random bytes and mutated valid
// replies, from the device's own address and from strangers, on top of a
// device with random faults. Whatever arrives, the engine ends its run,
// never reads out of bounds (the sanitizer build watches), never reports an
// image OK that the device does not hold, and never ends looking as if the
// run were still going on.

#include "Engine_Test_Support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

constexpr int Runs = 300;

class TFuzzer {
public:
  explicit TFuzzer(quint32 Seed) : Random(Seed) {}

  int Below(int Limit) { return static_cast<int>(Random.bounded(Limit)); }
  bool Chance(int Percent) { return Below(100) < Percent; }

  QByteArray Bytes(qsizetype Count) {
    QByteArray B(Count, '\0');
    for (char &C : B)
      C = static_cast<char>(Below(256));
    return B;
  }

  // A reply of a kind the engine waits for somewhere, then bent.
  QByteArray Mutated_Reply() {
    static const QByteArray Templates[] = {
        "O.K.",
        "BOOT_MK64......................05",
        "BOOT_ESP32",
        "BOOT_",
        "000001E0" + QByteArray(248, 'F'),
        "PROGRAMMAZIONE O.K.",
        "SETTORE COPIATO",
        "ENABLED",
        "RUN",
    };
    QByteArray Reply = Below(4) == 0 ? Bytes(256).toHex().toUpper() : Templates[Below(std::size(Templates))];
    switch (Below(5)) {
    case 0:
      break;
    case 1:
      Reply.truncate(Below(static_cast<int>(Reply.size()) + 1));
      break;
    case 2:
      for (int I = 0; I < 1 + Below(3) && !Reply.isEmpty(); ++I)
        Reply[Below(static_cast<int>(Reply.size()))] = static_cast<char>(Below(256));
      break;
    case 3:
      Reply.append(Bytes(Below(600)));
      break;
    default:
      Reply.prepend(Bytes(1 + Below(3)));
      break;
    }
    return Reply;
  }

  QByteArray Datagram() { return Chance(40) ? Bytes(Below(700)) : Mutated_Reply(); }

  QRandomGenerator Random;
};

struct TVariant {
  const char *Name;
  bool Read_Back;
  bool From_Device;  // the fuzz may come from the device's own address
};

// A forged "O.K." from the device's own address is indistinguishable from
// the real one; only the read-back can catch what it hides. From strangers,
// the sender check must catch everything without a read-back.
const TVariant Variants[] = {
    {"read-back, fuzz from anyone", true, true},
    {"no read-back, fuzz from strangers", false, false},
};

bool Holds(const TEngine_Harness &H, const TOperation &O, const QByteArray &Image) {
  return H.Device.Read_Flash(O.StartAddress_Bank, Image.size()) == Image;
}

TEST(Engine_Property, Random_Datagrams_At_Every_Step) {
  for (const TVariant &V : Variants) {
    for (int Seed = 1; Seed <= Runs; ++Seed) {
      SCOPED_TRACE(testing::Message() << V.Name << ", seed " << Seed);
      TFuzzer F(static_cast<quint32>(Seed));
      QTemporaryDir Dir;
      ASSERT_TRUE(Dir.isValid());
      const QByteArray Firmware = F.Bytes(F.Below(3000));
      const QByteArray Configuration = F.Bytes(F.Chance(80) ? Configuration_Size : F.Below(600));
      ASSERT_TRUE(Write_File(Dir.filePath("QF-5120.sim"), Firmware));
      ASSERT_TRUE(Write_File(Dir.filePath("bank.bin"), Configuration));
      TJob Job = Configurator_Job(Dir.filePath("QF-5120.sim"), Dir.filePath("bank.bin"), V.Read_Back, V.Read_Back);

      TDevice_Options Options;
      static const QByteArray Loaders[] = {"MK64", "MK6X", "QX-7"};
      Options.Loader_Name = Loaders[F.Below(3)];
      Options.Boot_Version = F.Below(10);
      Options.Boot_Ports = F.Chance(70) ? std::vector<std::uint16_t>{2008} : std::vector<std::uint16_t>{2007};
      Options.Boot_Entry_Ms = F.Below(1000);
      Options.Reply_Latency_Ms = 1 + F.Below(300);
      Options.Lose_Reply_Every = F.Chance(30) ? 3 + F.Below(20) : 0;
      Options.Truncate_Reply_Every = F.Chance(30) ? 3 + F.Below(20) : 0;
      Options.Refuse_Write_Every = F.Chance(30) ? 2 + F.Below(10) : 0;
      if (F.Chance(20))
        Options.Corrupt_Read_Address = Firmware_Start + F.Below(3000);
      TEngine_Harness H(Job, Options);

      const QHostAddress Device(Test_Device_Address);
      const QHostAddress Stranger(QStringLiteral("127.0.0.77"));
      H.On_Send = [&F, &V, &Device, &Stranger](TEngine_Harness &Harness, const TSent_Request &R) {
        for (int I = F.Below(3); I > 0; --I) {
          const QHostAddress &From = V.From_Device && F.Chance(50) ? Device : Stranger;
          const std::uint16_t To_Port = F.Chance(80) ? TEngine_Harness::Local_Port : 2007;
          Harness.Deliver_At(R.Time_Ms + F.Below(2500), F.Datagram(), From, To_Port);
        }
      };

      ASSERT_TRUE(H.Run()) << "the run never ended";
      const TStatus_Report &End = H.Engine->Status();
      const TOperation &Firmware_Op = H.Job.Operation_List[0];
      const TOperation &Configuration_Op = H.Job.Operation_List[1];
      if (End.Status_Firmware == Bank_Code::OK) {
        EXPECT_TRUE(Holds(H, Firmware_Op, Firmware)) << "firmware reported OK, the device lacks it";
      }
      if (End.Status_Project == Bank_Code::OK) {
        EXPECT_TRUE(Holds(H, Configuration_Op, Configuration)) << "configuration reported OK, the device lacks it";
      }

      // The end is a success or shows a failure somewhere; never a line
      // still Waiting or in progress with nothing failed.
      const auto Failed = [](std::uint8_t Line) {
        return Line == Bank_Code::Error || Line == Bank_Code::Error_After_Read || Line == Bank_Code::File_Not_Found;
      };
      const bool Success = End.Status_Init == Init_Code::OK && End.Status_Firmware == Bank_Code::OK &&
                           End.Status_Project == Bank_Code::OK;
      const bool Failure = End.Status_Init == Init_Code::Device_Not_Found ||
                           End.Status_Init == Init_Code::Protection ||
                           (End.Status_Init == Init_Code::OK && (Failed(End.Status_Firmware) || Failed(End.Status_Project)));
      EXPECT_TRUE(Success || Failure) << "ended with " << End.Status_Init << "/" << int(End.Status_Firmware) << "/"
                                      << int(End.Status_Project);
      EXPECT_TRUE(H.Device.Log_Of(TDevice_Verdict::Rejected).empty()) << "the engine sent a malformed request";
      if (testing::Test::HasFailure())
        return;
    }
  }
}

}  // namespace
