/*
 * Turns the socket's bytes into JSON objects and lets a caller block for one reply. Every read
 * passes through read_available into pending_; from there drain hands lines to the handler in
 * order, or take_answer picks out the reply that ask waits for. While asking_ is set nothing is
 * drained, so no further line is handled during a wait.
 */
#include "line_link.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>
#include <cstdio>

namespace velmaris::standin::engine {

LineLink::LineLink(QTcpSocket* socket, QObject* parent) : QObject(parent), socket_(socket) {
  socket->setParent(this);
  connect(socket, &QTcpSocket::readyRead, this, [this] {
    read_available();
    // Inside `ask`, waitForReadyRead emits readyRead too: those lines wait for it to return.
    if (!asking_) drain();
  });
  connect(socket, &QTcpSocket::disconnected, this, &LineLink::closed);
}

bool LineLink::open() const {
  return !failed_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void LineLink::send(const QJsonObject& line) {
  if (!open()) return;
  QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
  text.append('\n');
  socket_->write(text);
}

void LineLink::fail(const QString& reason) {
  if (failed_) return;
  // Set before abort(), which can itself raise disconnected: closed may then be emitted twice, and
  // Session::end ignores the second.
  failed_ = true;
  std::fprintf(stderr, "velmaris-standin-engine: connection ended: %s\n", qPrintable(reason));
  pending_.clear();
  if (socket_) socket_->abort();
  emit closed();
}

void LineLink::read_available() {
  if (!socket_ || failed_) return;
  buffer_.append(socket_->readAll());
  qsizetype start = 0;
  for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n', start)) {
    if (end - start > kMaxLineBytes) return fail(QStringLiteral("a line longer than the limit"));
    QJsonParseError error{};
    const QJsonDocument line = QJsonDocument::fromJson(buffer_.mid(start, end - start), &error);
    start = end + 1;
    if (error.error != QJsonParseError::NoError || !line.isObject()) {
      return fail(QStringLiteral("a line that is not a JSON object: ") + error.errorString());
    }
    pending_.push_back(line.object());
  }
  // Keeps only the unfinished tail: after "{}\n{" start is 3 and "{" stays for the next read. The
  // tail is bounded too, so a line that never ends cannot grow the buffer without limit.
  buffer_.remove(0, start);
  if (buffer_.size() > kMaxLineBytes) fail(QStringLiteral("a line longer than the limit"));
}

void LineLink::drain() {
  // A handler may ask a question, which reads more lines into pending_; this loop, not the
  // nested one, handles them, so they keep their order.
  if (draining_) return;
  draining_ = true;
  while (!pending_.empty() && !failed_) {
    // Taken off the queue before the call, since the handler may fail, which clears pending_, or
    // ask, which appends to it and erases from it.
    const QJsonObject line = std::move(pending_.front());
    pending_.pop_front();
    if (handler_) handler_(line);
  }
  draining_ = false;
}

std::optional<QJsonObject> LineLink::take_answer(qint64 question) {
  // Numbers start at 1, so an answer without one reads as -1 and matches no question. Lines passed
  // over stay queued in their order.
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if ((*it)[QStringLiteral("op")] == QStringLiteral("answer") &&
        (*it)[QStringLiteral("question")].toInteger(-1) == question) {
      QJsonObject answer = std::move(*it);
      pending_.erase(it);
      return answer;
    }
  }
  return std::nullopt;
}

std::optional<QJsonObject> LineLink::ask(QJsonObject question, int timeout_ms) {
  if (!open()) return std::nullopt;
  const qint64 number = ++questions_;
  question[QStringLiteral("question")] = number;
  send(question);
  const QDeadlineTimer deadline(timeout_ms);
  const bool was_asking = std::exchange(asking_, true);
  std::optional<QJsonObject> answer;
  socket_->flush();
  while (open()) {
    // The queue is checked before the clock, so an answer read during the last wait still counts.
    if ((answer = take_answer(number))) break;
    const auto left = deadline.remainingTime();
    if (left <= 0 || !socket_->waitForReadyRead(static_cast<int>(left))) break;
    read_available();
  }
  asking_ = was_asking;
  if (!answer && open()) {
    send(QJsonObject{{QStringLiteral("event"), QStringLiteral("late")},
                     {QStringLiteral("question"), number}});
  }
  // What arrived meanwhile is handled from the event loop, after the caller has gone on.
  if (!asking_ && !pending_.empty()) {
    // With `this` as context the call is dropped if the link is destroyed first.
    QTimer::singleShot(0, this, [this] {
      if (!asking_) drain();
    });
  }
  return answer;
}

}  // namespace velmaris::standin::engine
