// The yardstick for bench/startup.sh: the least Qt WebEngine program that shows one page in
// one window, with a persistent profile like the shell's. It prints one marker line when the
// first load has finished and quits when the window is closed.
//
// Usage: bare_window <address>
#include <QApplication>
#include <QMainWindow>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare_window <address>\n");
    return 2;
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);

  const QString data =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/bare-window";
  auto profile = std::make_unique<QWebEngineProfile>(QStringLiteral("bare-window"));
  profile->setPersistentStoragePath(data);
  profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        "/bare-window");

  {
    QMainWindow window;
    window.resize(1440, 900);
    auto* view = new QWebEngineView(&window);
    auto* page = new QWebEnginePage(profile.get(), view);
    view->setPage(page);
    window.setCentralWidget(view);
    bool reported = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&reported](bool ok) {
      if (reported) return;
      reported = true;
      std::printf("bare_window: load finished (%s)\n", ok ? "ok" : "failed");
      std::fflush(stdout);
    });
    page->load(QUrl::fromUserInput(QString::fromLocal8Bit(argv[1])));
    window.show();
    QApplication::exec();
  }
  // Pages before their profile, as the engine requires.
  profile.reset();
  return 0;
}
