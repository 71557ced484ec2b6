// The yardstick for bench/startup.sh: the least Qt WebEngine program that shows one page in
// one window the way any embedding program would: a persistent profile, its own user agent, one
// script at document creation, and a check of each navigation's origin. It prints one marker
// line when the first load has finished and quits when the window is closed.
//
// Usage: bare_window <address>
#include <QApplication>
#include <QMainWindow>
#include <QStandardPaths>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <cstdio>
#include <memory>

namespace {

// Top-level navigations stay on the first address's origin.
class CheckedPage final : public QWebEnginePage {
 public:
  CheckedPage(QWebEngineProfile* profile, QObject* parent, QUrl home)
      : QWebEnginePage(profile, parent), home_(std::move(home)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
    return !main_frame || (url.scheme() == home_.scheme() && url.host() == home_.host() &&
                           url.port() == home_.port());
  }

 private:
  QUrl home_;
};

}  // namespace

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
  profile->setHttpUserAgent(profile->httpUserAgent() + QStringLiteral(" BareWindow/1.0"));

  {
    QMainWindow window;
    window.resize(1440, 900);
    auto* view = new QWebEngineView(&window);
    const QUrl address = QUrl::fromUserInput(QString::fromLocal8Bit(argv[1]));
    auto* page = new CheckedPage(profile.get(), view, address);
    QWebEngineScript script;
    script.setName(QStringLiteral("bare-window"));
    script.setSourceCode(QStringLiteral("window.bareWindow = {started: performance.now()};"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    page->scripts().insert(script);
    view->setPage(page);
    window.setCentralWidget(view);
    bool reported = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, [&reported](bool ok) {
      if (reported) return;
      reported = true;
      std::printf("bare_window: load finished (%s)\n", ok ? "ok" : "failed");
      std::fflush(stdout);
    });
    page->load(address);
    window.show();
    QApplication::exec();
  }
  // Pages before their profile, as the engine requires.
  profile.reset();
  return 0;
}
