// velmaris-standin-engine --listen 127.0.0.1:<port>
// A real Chromium (Qt WebEngine) behind the stand-in WebView2 runtime, for the Windows
// program's end-to-end checks under Wine (../README.md, "Backed by a real engine"). Prints
// "listening <port>" on its first line of standard output once it listens, then serves one
// connection at a time until it is ended.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "server.h"

namespace {

// Loopback only: the engine is a test's, and takes orders from whoever connects.
constexpr std::string_view kLoopback = "127.0.0.1:";

int usage() {
  std::fprintf(stderr, "usage: velmaris-standin-engine --listen 127.0.0.1:<port>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--listen") != 0) return usage();
  const std::string_view address = argv[2];
  if (!address.starts_with(kLoopback)) return usage();
  bool ok = false;
  const uint port = QString::fromUtf8(address.substr(kLoopback.size())).toUInt(&ok);
  if (!ok || port > 65535) return usage();

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  // The last web view's window closing is not the end: the next connection brings another.
  QApplication::setQuitOnLastWindowClosed(false);
  velmaris::standin::engine::Server server;
  QString error;
  const quint16 listening = server.listen(static_cast<quint16>(port), error);
  if (listening == 0) {
    std::fprintf(stderr, "velmaris-standin-engine: cannot listen: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("listening %u\n", static_cast<unsigned>(listening));
  std::fflush(stdout);
  return QApplication::exec();
}
