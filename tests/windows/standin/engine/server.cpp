/*
 * Listens on loopback and runs one Session at a time, taking the next queued connection when the
 * current one ends.
 */
#include "server.h"

#include <QTcpSocket>

#include "session.h"

namespace velmaris::standin::engine {

Server::Server(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, &Server::serve_next);
}

quint16 Server::listen(quint16 port, QString& error) {
  if (!server_->listen(QHostAddress::LocalHost, port)) {
    error = server_->errorString();
    return 0;
  }
  return server_->serverPort();
}

void Server::serve_next() {
  if (session_ || !server_->hasPendingConnections()) return;
  QTcpSocket* socket = server_->nextPendingConnection();
  auto* session = new Session(socket, this);
  session_ = session;
  connect(session, &Session::ended, this, [this, session] {
    // Deletion is deferred because the session is still emitting ended. session_ must be cleared
    // before serve_next, which returns early while it is set.
    session->deleteLater();
    session_ = nullptr;
    serve_next();
  });
}

}  // namespace velmaris::standin::engine
