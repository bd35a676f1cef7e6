#pragma once
// A web server on 127.0.0.1 for the version query's tests. It runs its own
// thread and event loop, because the query under test blocks the thread that
// calls it. It records what the client sent and answers in one of a few ways.

#include <QByteArray>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

class Local_Http_Server : public QThread {
public:
  enum class TMode {
    Reply,            // sends Reply after the request, then closes
    Reply_Keep_Open,  // sends Reply after the request and keeps the connection
    Silent,           // accepts and never sends a byte
    Trickle,          // sends Reply one byte per Trickle_Ms
    Flood,            // sends Reply, then filler without end until the client goes
  };

  static constexpr qint64 Flood_Most = qint64{64} << 20;
  static constexpr int Trickle_Ms = 25;

  Local_Http_Server(TMode Mode, QByteArray Reply = {}) : Mode(Mode), Reply(std::move(Reply)) {
    start();
    Ready.acquire();
  }
  ~Local_Http_Server() override {
    quit();
    wait();
  }

  quint16 Port() const { return Listen_Port; }
  QByteArray Request() const {
    QMutexLocker Guard(&Lock);
    return Received;
  }
  int Connections() const {
    QMutexLocker Guard(&Lock);
    return Accepted;
  }
  // Bytes the server got out before the client closed (Flood).
  qint64 Sent() const {
    QMutexLocker Guard(&Lock);
    return Bytes_Sent;
  }

protected:
  void run() override {
    QTcpServer Server;
    Server.listen(QHostAddress::LocalHost, 0);
    Listen_Port = Server.serverPort();
    QObject::connect(&Server, &QTcpServer::newConnection, &Server, [this, &Server] {
      while (QTcpSocket *Socket = Server.nextPendingConnection()) {
        Socket->setParent(&Server);
        {
          QMutexLocker Guard(&Lock);
          ++Accepted;
        }
        QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket] { On_Read(Socket); });
      }
    });
    Ready.release();
    exec();
  }

private:
  void On_Read(QTcpSocket *Socket) {
    bool Complete;
    {
      QMutexLocker Guard(&Lock);
      const bool Was_Complete = Received.contains("\r\n\r\n");
      Received += Socket->readAll();
      Complete = !Was_Complete && Received.contains("\r\n\r\n");
    }
    if (Complete)
      Answer(Socket);
  }

  void Answer(QTcpSocket *Socket) {
    switch (Mode) {
    case TMode::Reply:
      Socket->write(Reply);
      Socket->disconnectFromHost();
      break;
    case TMode::Reply_Keep_Open:
      Socket->write(Reply);
      break;
    case TMode::Silent:
      break;
    case TMode::Trickle: {
      auto *Timer = new QTimer(Socket);
      auto Next = std::make_shared<qsizetype>(0);
      QObject::connect(Timer, &QTimer::timeout, Socket, [this, Socket, Timer, Next] {
        if (*Next >= Reply.size()) {
          Timer->stop();
          Socket->disconnectFromHost();
          return;
        }
        Socket->write(Reply.mid((*Next)++, 1));
      });
      Timer->start(Trickle_Ms);
      break;
    }
    case TMode::Flood: {
      Socket->write(Reply);
      const QByteArray Filler(64 * 1024, 'x');
      auto Feed = [this, Socket, Filler] {
        if (Socket->state() != QAbstractSocket::ConnectedState)
          return;
        QMutexLocker Guard(&Lock);
        if (Bytes_Sent < Flood_Most && Socket->bytesToWrite() < Filler.size()) {
          Socket->write(Filler);
          Bytes_Sent += Filler.size();
        }
      };
      QObject::connect(Socket, &QTcpSocket::bytesWritten, Socket, Feed);
      Feed();
      break;
    }
    }
  }

  const TMode Mode;
  const QByteArray Reply;
  QSemaphore Ready;
  quint16 Listen_Port = 0;
  mutable QMutex Lock;
  QByteArray Received;
  int Accepted = 0;
  qint64 Bytes_Sent = 0;
};
