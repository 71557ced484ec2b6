// Serves one connection at a time: the next waits, queued by the listening socket, until the
// session before it has ended.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>

namespace velmaris::standin::engine {

class Session;

class Server : public QObject {
  Q_OBJECT
 public:
  explicit Server(QObject* parent = nullptr);
  // The port it listens on, on 127.0.0.1; 0 when it could not listen (`error` says why).
  [[nodiscard]] quint16 listen(quint16 port, QString& error);

 private:
  void serve_next();

  QTcpServer* server_;
  QPointer<Session> session_;
};

}  // namespace velmaris::standin::engine
