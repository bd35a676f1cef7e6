// qd5120-sim: a simulated QD-5120 on loopback UDP, for demos, training and
// end-to-end tests. Its application answers on the application port, its
// boot loader on the boot ports, and it keeps its flash in a file so that a
// script can read what an update wrote.
//
// It listens on loopback addresses only (127.0.0.0/8) unless told otherwise
// with --allow-network.

#include "device/Device_Model.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

constexpr int Flash_Save_Interval_Ms = 250;
constexpr int Exit_Usage = 2;
constexpr int Exit_Failed = 1;

int Signal_Pipe[2] = {-1, -1};

void On_Signal(int) {
  const char Byte = 1;
  // Only a write is safe here; the event loop does the rest.
  [[maybe_unused]] const ssize_t Written = write(Signal_Pipe[1], &Byte, 1);
}

std::optional<std::uint16_t> Port_Of(const QString &Text) {
  bool Ok = false;
  const uint Value = Text.toUInt(&Ok);
  if (!Ok || Value == 0 || Value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(Value);
}

std::optional<std::int64_t> Number_Of(const QString &Text) {
  bool Ok = false;
  const qlonglong Value = Text.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)
                              ? Text.mid(2).toLongLong(&Ok, 16)
                              : Text.toLongLong(&Ok, 10);
  if (!Ok || Value < 0)
    return std::nullopt;
  return Value;
}

class TSimulator : public QObject {
public:
  TSimulator(TDevice_Options Options, QHostAddress Address, QString Flash_File, bool Verbose)
      : Device(std::move(Options)), Address(std::move(Address)), Flash_File(std::move(Flash_File)),
        Verbose(Verbose) {
    Clock.start();
  }

  bool Listen(QString &Error) {
    std::vector<std::uint16_t> Ports = {Device.Options().Application_Port};
    for (std::uint16_t P : Device.Options().Boot_Ports)
      if (std::find(Ports.begin(), Ports.end(), P) == Ports.end())
        Ports.push_back(P);
    for (std::uint16_t Port : Ports) {
      auto Socket = std::make_unique<QUdpSocket>();
      // Shared with an updater on another loopback address that listens on
      // the same port number (2007).
      if (!Socket->bind(Address, Port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        Error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(Address.toString())
                    .arg(Port)
                    .arg(Socket->errorString());
        return false;
      }
      QUdpSocket *Raw = Socket.get();
      connect(Raw, &QUdpSocket::readyRead, this, [this, Raw, Port] { Read(Raw, Port); });
      Sockets.push_back(std::move(Socket));
      std::printf("qd5120-sim: listening on %s:%u\n", qPrintable(Address.toString()), Port);
    }
    std::fflush(stdout);
    auto *Saver = new QTimer(this);
    connect(Saver, &QTimer::timeout, this, [this] { Save_Flash(); });
    Saver->start(Flash_Save_Interval_Ms);
    return true;
  }

  bool Save_Flash() {
    if (Flash_File.isEmpty() || (Saved && Device.Flash() == Saved_Flash))
      return true;
    QSaveFile File(Flash_File);
    if (!File.open(QIODevice::WriteOnly) || File.write(Device.Flash()) != Device.Flash().size() ||
        !File.commit()) {
      std::fprintf(stderr, "qd5120-sim: cannot write %s: %s\n", qPrintable(Flash_File),
                   qPrintable(File.errorString()));
      return false;
    }
    Saved_Flash = Device.Flash();
    Saved = true;
    return true;
  }

private:
  void Read(QUdpSocket *Socket, std::uint16_t Port) {
    while (Socket->hasPendingDatagrams()) {
      QHostAddress Sender;
      quint16 Sender_Port = 0;
      QByteArray Request(static_cast<qsizetype>(Socket->pendingDatagramSize()), Qt::Uninitialized);
      const qint64 Size = Socket->readDatagram(Request.data(), Request.size(), &Sender, &Sender_Port);
      if (Size < 0)
        continue;
      Request.truncate(Size);
      const auto Replies = Device.Receive(Request, Port, Sender_Port, Clock.elapsed());
      if (Verbose) {
        const TDevice_Log_Entry &E = Device.Last_Request();
        std::fprintf(stderr, "%8lld ms  port %u  %s  %s\n", static_cast<long long>(E.Time_Ms), E.Port,
                     E.Bytes.left(60).toHex().constData(), qPrintable(E.Note));
      }
      for (const TDevice_Reply &Reply : Replies) {
        QTimer::singleShot(static_cast<int>(Reply.Delay_Ms), this, [Socket, Sender, Reply] {
          Socket->writeDatagram(Reply.Bytes, Sender, Reply.To_Port);
        });
      }
    }
  }

  TDevice_Model Device;
  QHostAddress Address;
  QString Flash_File;
  bool Verbose = false;
  QElapsedTimer Clock;
  QByteArray Saved_Flash;
  bool Saved = false;
  std::vector<std::unique_ptr<QUdpSocket>> Sockets;
};

}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication App(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qd5120-sim"));
  QCommandLineParser Parser;
  Parser.setApplicationDescription(QStringLiteral(
      "A simulated QD-5120 on loopback UDP: application and boot loader, with its flash kept in "
      "a file. It runs until it is interrupted (Ctrl-C) or --run-for has passed."));
  Parser.addHelpOption();
  const QCommandLineOption Address_Option(QStringLiteral("address"),
                                          QStringLiteral("Loopback address to listen on (default 127.0.0.2)."),
                                          QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.2"));
  const QCommandLineOption Boot_Ports_Option(
      QStringLiteral("boot-ports"), QStringLiteral("Ports the boot loader answers on (default 2008)."),
      QStringLiteral("PORT,..."), QStringLiteral("2008"));
  const QCommandLineOption Loader_Option(QStringLiteral("loader"),
                                         QStringLiteral("Loader name in the identification (default MK64)."),
                                         QStringLiteral("NAME"), QStringLiteral("MK64"));
  const QCommandLineOption Version_Option(QStringLiteral("boot-version"),
                                          QStringLiteral("Boot version, 0 to 99 (default 5)."),
                                          QStringLiteral("N"), QStringLiteral("5"));
  const QCommandLineOption Protection_Option(
      QStringLiteral("protection"),
      QStringLiteral("Protection value at an address, ADDRESS=VALUE (default 0x78000=0x1E0); repeatable."),
      QStringLiteral("ADDRESS=VALUE"));
  const QCommandLineOption Flash_Option(QStringLiteral("flash"),
                                        QStringLiteral("File that keeps the flash (read at start if present)."),
                                        QStringLiteral("FILE"));
  const QCommandLineOption Flash_Size_Option(
      QStringLiteral("flash-size"), QStringLiteral("Size of the flash in bytes, decimal or 0x hex (default 1048576)."),
      QStringLiteral("BYTES"), QStringLiteral("1048576"));
  const QCommandLineOption Latency_Option(QStringLiteral("latency"),
                                          QStringLiteral("Milliseconds from request to reply (default 1)."),
                                          QStringLiteral("MS"), QStringLiteral("1"));
  const QCommandLineOption Silent_Option(QStringLiteral("silent"), QStringLiteral("Never answer."));
  const QCommandLineOption Lose_Option(QStringLiteral("lose-every"),
                                       QStringLiteral("Lose every Nth reply."), QStringLiteral("N"));
  const QCommandLineOption Refuse_Option(QStringLiteral("refuse-write-every"),
                                         QStringLiteral("Refuse every Nth write."), QStringLiteral("N"));
  const QCommandLineOption Run_For_Option(QStringLiteral("run-for"),
                                          QStringLiteral("Stop by itself after this many seconds."),
                                          QStringLiteral("SECONDS"));
  const QCommandLineOption Verbose_Option(QStringLiteral("verbose"),
                                          QStringLiteral("Log every request received on stderr."));
  const QCommandLineOption Network_Option(QStringLiteral("allow-network"),
                                          QStringLiteral("Allow an address that is not loopback."));
  Parser.addOptions({Address_Option, Boot_Ports_Option, Loader_Option, Version_Option, Protection_Option,
                     Flash_Option, Flash_Size_Option, Latency_Option, Silent_Option, Lose_Option, Refuse_Option, Run_For_Option,
                     Verbose_Option, Network_Option});
  Parser.process(App);

  const auto Usage = [](const QString &Why) {
    std::fprintf(stderr, "qd5120-sim: %s (see --help)\n", qPrintable(Why));
    return Exit_Usage;
  };
  const QHostAddress Address(Parser.value(Address_Option));
  if (Address.isNull() || Address.protocol() != QAbstractSocket::IPv4Protocol)
    return Usage(QStringLiteral("--address must be an IPv4 address"));
  if (!Address.isLoopback() && !Parser.isSet(Network_Option))
    return Usage(QStringLiteral("--address must be a loopback address (127.0.0.0/8) unless --allow-network is given"));

  TDevice_Options Options;
  Options.Loader_Name = Parser.value(Loader_Option).toLatin1();
  const auto Version = Number_Of(Parser.value(Version_Option));
  if (!Version || *Version > 99)
    return Usage(QStringLiteral("--boot-version must be 0 to 99"));
  Options.Boot_Version = static_cast<int>(*Version);
  Options.Boot_Ports.clear();
  for (const QString &Text : Parser.value(Boot_Ports_Option).split(u',', Qt::SkipEmptyParts)) {
    const auto Port = Port_Of(Text.trimmed());
    if (!Port)
      return Usage(QStringLiteral("bad boot port %1").arg(Text));
    Options.Boot_Ports.push_back(*Port);
  }
  if (Parser.isSet(Protection_Option)) {
    Options.Protection_Values.clear();
    for (const QString &Pair : Parser.values(Protection_Option)) {
      const QStringList Parts = Pair.split(u'=');
      bool Where_Ok = false;
      bool Value_Ok = false;
      const qlonglong Where = Parts.size() == 2 ? Parts[0].trimmed().toLongLong(&Where_Ok, 0) : 0;
      const qlonglong Value = Parts.size() == 2 ? Parts[1].trimmed().toLongLong(&Value_Ok, 0) : 0;
      if (!Where_Ok || !Value_Ok || Where < 0 || Value < 0 || Value > 0x7FFFFFFF)
        return Usage(QStringLiteral("bad --protection %1").arg(Pair));
      Options.Protection_Values.push_back({static_cast<std::int64_t>(Where), static_cast<std::int32_t>(Value)});
    }
  }
  const auto Flash_Size = Number_Of(Parser.value(Flash_Size_Option));
  if (!Flash_Size || *Flash_Size < 0x1000 || *Flash_Size > 0x10000000)
    return Usage(QStringLiteral("--flash-size must be 4096 to 268435456 bytes"));
  Options.Flash_Size = *Flash_Size;
  // Hours of requests must not fill the memory: counts only, the detail
  // goes to stderr as it comes with --verbose.
  Options.Keep_Log = false;
  const auto Latency = Number_Of(Parser.value(Latency_Option));
  if (!Latency || *Latency > 60'000)
    return Usage(QStringLiteral("--latency must be 0 to 60000"));
  Options.Reply_Latency_Ms = *Latency;
  Options.Silent = Parser.isSet(Silent_Option);
  for (const auto &[Option, Field] : {std::pair{&Lose_Option, &Options.Lose_Reply_Every},
                                      std::pair{&Refuse_Option, &Options.Refuse_Write_Every}}) {
    if (!Parser.isSet(*Option))
      continue;
    const auto N = Number_Of(Parser.value(*Option));
    if (!N || *N < 1 || *N > 1'000'000)
      return Usage(QStringLiteral("--%1 must be a count of 1 or more").arg(Option->names().first()));
    *Field = static_cast<int>(*N);
  }

  const QString Flash_File = Parser.value(Flash_Option);
  if (!Flash_File.isEmpty() && QFile::exists(Flash_File)) {
    QFile File(Flash_File);
    if (!File.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "qd5120-sim: cannot read %s: %s\n", qPrintable(Flash_File),
                   qPrintable(File.errorString()));
      return Exit_Failed;
    }
    const QByteArray Bytes = File.read(Options.Flash_Size);
    Options.Flash_Contents = {{0, Bytes}};
    // A flash file already holds the protection values where they belong.
    if (!Parser.isSet(Protection_Option) && Bytes.size() == Options.Flash_Size)
      Options.Protection_Values.clear();
  }

  TSimulator Simulator(Options, Address, Flash_File, Parser.isSet(Verbose_Option));
  // A missing flash file is created at once, so that it can be read even
  // before anything is written.
  if (!Simulator.Save_Flash())
    return Exit_Failed;
  QString Error;
  if (!Simulator.Listen(Error)) {
    std::fprintf(stderr, "qd5120-sim: %s\n", qPrintable(Error));
    return Exit_Failed;
  }

  if (pipe(Signal_Pipe) == 0) {
    auto *Notifier = new QSocketNotifier(Signal_Pipe[0], QSocketNotifier::Read, &App);
    QObject::connect(Notifier, &QSocketNotifier::activated, &App, &QCoreApplication::quit);
    std::signal(SIGINT, On_Signal);
    std::signal(SIGTERM, On_Signal);
  }
  if (Parser.isSet(Run_For_Option)) {
    const auto Seconds = Number_Of(Parser.value(Run_For_Option));
    if (!Seconds || *Seconds < 1 || *Seconds > 86'400)
      return Usage(QStringLiteral("--run-for must be 1 to 86400 seconds"));
    QTimer::singleShot(static_cast<int>(*Seconds * 1000), &App, &QCoreApplication::quit);
  }
  App.exec();
  return Simulator.Save_Flash() ? 0 : Exit_Failed;
}
