#include "common/text/File_Replace.h"

#include "support/Full_Disk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

QByteArray Read(const QString &Path) {
  QFile F(Path);
  return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<unreadable>");
}

void Write(const QString &Path, const QByteArray &Bytes) {
  QFile F(Path);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  ASSERT_EQ(F.write(Bytes), Bytes.size());
}

// The names of a folder's files, sorted, as one printable text.
std::string Files_In(const QString &Dir) {
  return QDir(Dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).join(QLatin1Char(' ')).toStdString();
}

const QString No_Space = QString::fromLocal8Bit(std::strerror(ENOSPC));

TEST(Replace_File, Full_Disk_Keeps_The_Old_File_Whole_And_Says_Why) {
  // A few bytes fit in any buffer and reach the disk only at the end; a large
  // file runs out of space halfway through.
  const struct {
    qint64 Free;
    qsizetype New_Size;
  } Cases[] = {{0, 100}, {0, 2560}, {8192, 64 * 1024}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << "free " << Case.Free << ", new file " << Case.New_Size);
    TFull_Disk Disk;
    if (!Disk.Skip_Reason.isEmpty())
      GTEST_SKIP() << Disk.Skip_Reason.toStdString();
    const QString Path = Disk.Path(QStringLiteral("Fenrik.xml"));
    const QByteArray Old = "<Fenrik><Last_IP_Address>10.0.0.7</Last_IP_Address></Fenrik>";
    Write(Path, Old);
    ASSERT_TRUE(Disk.Fill(Case.Free));

    const std::optional<QString> Error = Replace_File(Path, QByteArray(Case.New_Size, 'N')).Failure();

    ASSERT_TRUE(Error.has_value());
    EXPECT_TRUE(Error->startsWith(QDir::toNativeSeparators(Path) + QStringLiteral(": "))) << Error->toStdString();
    EXPECT_TRUE(Error->contains(No_Space)) << Error->toStdString();
    EXPECT_EQ(Read(Path), Old);
    EXPECT_EQ(Files_In(Disk.Dir()), "Fenrik.xml filler");
  }
}

TEST(Replace_File, Writes_The_Bytes_Where_They_Fit) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  const QString Path = Disk.Path(QStringLiteral("bank.bin"));
  Write(Path, QByteArray(2560, 'O'));
  ASSERT_TRUE(Disk.Fill(64 * 1024));
  EXPECT_EQ(Replace_File(Path, QByteArray(2560, 'N')).Failure(), std::nullopt);
  EXPECT_EQ(Read(Path), QByteArray(2560, 'N'));
}

// A read-back file filled block by block: the disk fills up part of the way
// into a write, which the system cuts short before it refuses the rest. The
// failure names the full disk, whether it comes at a write or at the end.
TEST(Complete_File, A_Disk_That_Fills_Mid_Write_Is_Named_As_Full) {
  const struct {
    qsizetype Block;
    int Blocks;
  } Cases[] = {{16384, 1}, {256, 256}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Blocks << " writes of " << Case.Block);
    TFull_Disk Disk;
    if (!Disk.Skip_Reason.isEmpty())
      GTEST_SKIP() << Disk.Skip_Reason.toStdString();
    ASSERT_TRUE(Disk.Fill(8192));
    QFile File(Disk.Path(QStringLiteral("bank.brb.partial")));
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    std::optional<QString> Error;
    for (int I = 0; I < Case.Blocks && !Error; ++I)
      if (File.write(QByteArray(Case.Block, 'R')) != Case.Block)
        Error = Write_Failure_Reason(File);
    if (!Error)
      Error = Complete_File(File, Disk.Path(QStringLiteral("bank.brb")), false);
    ASSERT_TRUE(Error.has_value());
    EXPECT_TRUE(Error->contains(No_Space)) << Error->toStdString();
  }
}

TEST(Replace_File, Keeps_The_Mode_Of_The_Old_File_And_Writes_Through_A_Link) {
#ifdef _WIN32
  GTEST_SKIP() << "QFile::link makes a shortcut (.lnk) on Windows, no link the system follows";
#endif
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Real = Dir.filePath(QStringLiteral("real.xml"));
  Write(Real, "old");
  ASSERT_TRUE(QFile::setPermissions(Real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  const QString Link = Dir.filePath(QStringLiteral("Fenrik.xml"));
  ASSERT_TRUE(QFile::link(Real, Link));

  EXPECT_EQ(Replace_File(Link, "new").Failure(), std::nullopt);

  EXPECT_TRUE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(Read(Real), "new");
  EXPECT_EQ(QFile::permissions(Real), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                          QFileDevice::WriteUser);
}

TEST(Replace_File, Refuses_A_Read_Only_File_And_A_Folder) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Locked = Dir.filePath(QStringLiteral("bank.bin"));
  Write(Locked, "old");
  ASSERT_TRUE(QFile::setPermissions(Locked, QFileDevice::ReadOwner));
  const std::optional<QString> Error = Replace_File(Locked, "new").Failure();
  ASSERT_TRUE(Error.has_value());
  EXPECT_TRUE(Error->endsWith(QStringLiteral(": the file is read-only"))) << Error->toStdString();
  EXPECT_EQ(Read(Locked), "old");

  ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("ParGen.xml")));
  EXPECT_TRUE(Replace_File(Dir.filePath(QStringLiteral("ParGen.xml")), "new").Failure().has_value());
  EXPECT_EQ(Files_In(Dir.path()), "bank.bin");
}

TEST(Replace_File, Removes_Only_Its_Own_Leftovers_Of_The_Same_File) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("bank.bin"));
  const QStringList Leftovers{QStringLiteral("bank.bin.ql-save-a1b2c3d4"), QStringLiteral("bank.bin.ql-save-zzzz9999")};
  QStringList Others{QStringLiteral("bank.bin.ql-save-a1b2"),      QStringLiteral("bank.bin.ql-save-a1b2c3d4.x"),
                     QStringLiteral("bank.bin.backup"),            QStringLiteral("bank.bin.AbC123"),
                     QStringLiteral("ParGen.xml.ql-save-a1b2c3d4"), QStringLiteral("xbank.bin.ql-save-a1b2c3d4")};
#ifndef _WIN32
  // On Windows' disks the same file as the first leftover.
  Others << QStringLiteral("bank.bin.ql-save-A1B2C3D4");
#endif
  for (const QString &Name : Leftovers + Others)
    Write(Dir.filePath(Name), "kept?");
  // A save that is still writing holds its file locked (on Windows its open
  // file cannot be removed at all).
  const QString Busy = QStringLiteral("bank.bin.ql-save-busy0000");
  Write(Dir.filePath(Busy), "busy");
  QFile Busy_File(Dir.filePath(Busy));
  ASSERT_TRUE(Busy_File.open(QIODevice::ReadOnly));
#ifndef _WIN32
  ASSERT_EQ(::flock(Busy_File.handle(), LOCK_EX | LOCK_NB), 0);
#endif

  EXPECT_EQ(Replace_File(Path, "image").Failure(), std::nullopt);

  QStringList Expected = Others;
  Expected << Busy << QStringLiteral("bank.bin");
  Expected.sort();
  EXPECT_EQ(Files_In(Dir.path()), Expected.join(QLatin1Char(' ')).toStdString());
  EXPECT_EQ(Read(Path), "image");
}

#ifndef _WIN32

char Kind_Of(const QString &Path) { return TFull_Disk::Node_Kind(Path); }

// Root writing its job to /dev/null or its report to /dev/full: the device
// takes the bytes (or says why not) and is a device afterwards, not a file.
// The nodes are made on a private tmpfs, never in the real /dev.
TEST(Replace_File, Writes_Into_A_Character_Device_And_Leaves_It_In_Place) {
  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  const QString Null = Disk.Path(QStringLiteral("null"));
  const QString Full = Disk.Path(QStringLiteral("full"));
  for (const QString &Why : {Disk.Make_Node(QStringLiteral("null"), true, 1, 3),
                             Disk.Make_Node(QStringLiteral("full"), true, 1, 7)})
    if (!Why.isEmpty())
      GTEST_SKIP() << Why.toStdString();

  EXPECT_EQ(Replace_File(Null, QByteArray(64 * 1024, 'N')).Failure(), std::nullopt);
  const std::optional<QString> Error = Replace_File(Full, "<report/>").Failure();
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(*Error, Full + QStringLiteral(": ") + No_Space);

  EXPECT_EQ(Kind_Of(Null), 'c');
  EXPECT_EQ(Kind_Of(Full), 'c');
  EXPECT_EQ(Files_In(Disk.Dir()), "full null") << "no temporary file beside a device";
}

// A pipe (the other end of "--output >(...)") gets the bytes; one that
// nobody reads is an error at once, never a wait; a link to it is followed.
TEST(Replace_File, Writes_Into_A_FIFO_That_Is_Read_And_Never_Waits_For_A_Reader) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Fifo = Dir.filePath(QStringLiteral("Uplinda.xml"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
  const QString Link = Dir.filePath(QStringLiteral("job.xml"));
  ASSERT_TRUE(QFile::link(Fifo, Link));

  const std::optional<QString> Unread = Replace_File(Link, "job").Failure();
  ASSERT_TRUE(Unread.has_value());
  EXPECT_EQ(*Unread, Link + QStringLiteral(": no process reads this FIFO"));

  const int Reader = ::open(QFile::encodeName(Fifo).constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  EXPECT_EQ(Replace_File(Link, "<Uplinda/>").Failure(), std::nullopt);
  char Buffer[64] = {};
  EXPECT_EQ(::read(Reader, Buffer, sizeof Buffer), 10);
  EXPECT_EQ(QByteArray(Buffer, 10), "<Uplinda/>");
  ::close(Reader);
  EXPECT_EQ(Kind_Of(Fifo), 'p');
  EXPECT_TRUE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(Files_In(Dir.path()), "Uplinda.xml job.xml");
}

// Anything else in the file's place is refused with the reason and left
// as it was (a folder: Refuses_A_Read_Only_File_And_A_Folder).
TEST(Replace_File, Refuses_A_Socket_And_A_Block_Device) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Socket_Path = Dir.filePath(QStringLiteral("report.json"));
  const int Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(Socket, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  const QByteArray Socket_Name = QFile::encodeName(Socket_Path);
  ASSERT_LT(static_cast<std::size_t>(Socket_Name.size()), sizeof Address.sun_path);
  std::memcpy(Address.sun_path, Socket_Name.constData(), static_cast<std::size_t>(Socket_Name.size()));
  ASSERT_EQ(::bind(Socket, reinterpret_cast<const sockaddr *>(&Address), sizeof Address), 0);
  std::optional<QString> Error = Replace_File(Socket_Path, "report").Failure();
  ::close(Socket);
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(*Error, Socket_Path + QStringLiteral(": a socket has this name"));
  EXPECT_EQ(Kind_Of(Socket_Path), 's');
  EXPECT_EQ(Files_In(Dir.path()), "report.json");

  TFull_Disk Disk;
  if (!Disk.Skip_Reason.isEmpty())
    GTEST_SKIP() << Disk.Skip_Reason.toStdString();
  // A loop device's node, never opened.
  if (const QString Why = Disk.Make_Node(QStringLiteral("bank.bin"), false, 7, 0); !Why.isEmpty())
    GTEST_SKIP() << Why.toStdString();
  const QString Block = Disk.Path(QStringLiteral("bank.bin"));
  Error = Replace_File(Block, "image").Failure();
  ASSERT_TRUE(Error.has_value());
  EXPECT_EQ(*Error, Block + QStringLiteral(": a block device has this name"));
  EXPECT_EQ(Kind_Of(Block), 'b');
  EXPECT_EQ(Files_In(Disk.Dir()), "bank.bin");
}

#endif

}  // namespace
