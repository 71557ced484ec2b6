// What another program on the display finds on the clipboard, for end-to-end tests: prints the
// clipboard's text as a JSON array of one string and ends.
//
// Usage: velmaris-clipboard-text   (on the display in DISPLAY)
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  // Asks the selection's owner and waits for its answer (Qt's own timeout bounds the wait).
  const QString text = QGuiApplication::clipboard()->text();
  const QByteArray line = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
  return 0;
}
