// The yardsticks for bench/startup.sh: the least Qt WebEngine program that shows one page in one
// window. Bare, it has a persistent profile and its own user agent and nothing else: what the
// engine itself costs. With --embedder it adds what any embedding program adds, one script at
// document creation and a check of each navigation's origin. It prints one marker line when
// the first load has finished and quits when the window is closed.
//
// Usage: bare_window [--embedder] <address>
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
#include <cstring>
#include <memory>

namespace {

// Top-level navigations stay on the first address's origin.
class CheckedPage final : public QWebEnginePage {
 public:
  CheckedPage(QWebEngineProfile* profile, QObject* parent, QUrl home)
      : QWebEnginePage(profile, parent), home_(std::move(home)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
    if (!main_frame) return QWebEnginePage::acceptNavigationRequest(url, type, main_frame);
    return url.scheme() == home_.scheme() && url.host() == home_.host() &&
           url.port() == home_.port();
  }

 private:
  QUrl home_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool embedder = argc == 3 && std::strcmp(argv[1], "--embedder") == 0;
  if (argc != 2 && !embedder) {
    std::fprintf(stderr, "usage: bare_window [--embedder] <address>\n");
    return 2;
  }
  const char* address_text = argv[argc - 1];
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
    const QUrl address = QUrl::fromUserInput(QString::fromLocal8Bit(address_text));
    QWebEnginePage* page = nullptr;
    if (embedder) {
      page = new CheckedPage(profile.get(), view, address);
      QWebEngineScript script;
      script.setName(QStringLiteral("bare-window"));
      script.setSourceCode(QStringLiteral("window.bareWindow = {started: performance.now()};"));
      script.setInjectionPoint(QWebEngineScript::DocumentCreation);
      script.setWorldId(QWebEngineScript::MainWorld);
      page->scripts().insert(script);
    } else {
      page = new QWebEnginePage(profile.get(), view);
    }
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
