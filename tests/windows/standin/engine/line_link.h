// The engine's end of the connection to the stand-in DLL: JSON objects, one per line, each at
// most kMaxLineBytes. A line that is too long or is not a JSON object ends the connection,
// after a line on standard error that says why.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <optional>

namespace velmaris::standin::engine {

inline constexpr qsizetype kMaxLineBytes = qsizetype{32} << 20;
// How long the engine holds an event (a navigation, a menu, a permission request) while the
// host decides: the protocol answers every question within this time.
inline constexpr int kAnswerTimeoutMs = 10'000;

class LineLink : public QObject {
  Q_OBJECT
 public:
  // Takes the socket as a child.
  LineLink(QTcpSocket* socket, QObject* parent);

  // Each line the stand-in sends, in order; never called while `ask` waits.
  void on_line(std::function<void(const QJsonObject&)> handler) { handler_ = std::move(handler); }
  void send(const QJsonObject& line);
  // Sends `question` with a fresh "question" number and waits, without running the event
  // loop, for its answer: at most `timeout_ms`. Nothing when the answer is late or the
  // connection ends meanwhile. Other lines that arrive meanwhile are handled afterwards, in
  // order.
  [[nodiscard]] std::optional<QJsonObject> ask(QJsonObject question, int timeout_ms);
  // Ends the connection after `reason` has gone to standard error.
  void fail(const QString& reason);
  [[nodiscard]] bool open() const;

 signals:
  void closed();

 private:
  void read_available();
  void drain();
  std::optional<QJsonObject> take_answer(qint64 question);

  QPointer<QTcpSocket> socket_;
  QByteArray buffer_;
  std::deque<QJsonObject> pending_;
  std::function<void(const QJsonObject&)> handler_;
  qint64 questions_ = 0;
  bool asking_ = false;
  bool draining_ = false;
  bool failed_ = false;
};

}  // namespace velmaris::standin::engine
