// Qt reports a missing display, an unusable platform plug-in and a missing web-engine helper
// only through qFatal, which aborts once the message handler returns. During start-up our
// handler does not return: it turns the message into the program's stop.
#include <unistd.h>

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/fatal_messages.h"
#include "toolkit/stop.h"

namespace velmaris::toolkit {
namespace {

struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// Qt's message handler is one process-wide function pointer, so what it needs lives here too.
// Messages may come from any thread (the engine has several): every access takes the lock.
struct FatalMessageState {
  std::mutex mutex;
  bool armed = false;
  std::string prefix;
  std::vector<HeldMessage> held;
  QtMessageHandler previous = nullptr;
  // The stop line for a fatal signal, written by the signal handler as it stands. Every line
  // ever armed is kept, so the handler never reads one that is being freed.
  std::deque<std::string> signal_lines;
  std::atomic<const std::string*> signal_line{nullptr};
  std::array<struct sigaction, 3> previous_actions{};
};

// Chromium, inside the engine, ends on its own failed checks with a trap or an abort rather
// than through Qt's messages: a helper program that exists but cannot be run ends that way
// while set-up starts the engine ("Cannot communicate with zygote").
constexpr std::array<int, 3> kFatalSignals = {SIGTRAP, SIGABRT, SIGILL};

FatalMessageState& state() {
  static FatalMessageState instance;
  return instance;
}

// A start-up that goes on printing must not grow without bound; the first messages are the
// telling ones.
constexpr std::size_t kMaxHeldMessages = 200;

std::string one_line(const QString& text) { return text.simplified().toStdString(); }

// What the user can act on, from the fatal message and the warnings Qt gave just before it.
std::string describe(const QString& fatal, const std::vector<HeldMessage>& held) {
  auto details = [&](std::string_view category_prefix) {
    std::string joined;
    for (const auto& message : held) {
      if (message.type == QtDebugMsg || !message.category.starts_with(category_prefix)) continue;
      if (!joined.empty()) joined += "; ";
      joined += one_line(message.text);
    }
    return joined;
  };
  if (fatal.contains(QLatin1String("platform plugin"))) {
    std::string detail = details("qt.qpa");
    return "no window can be opened (" + (detail.empty() ? one_line(fatal) : detail) +
           "); run it in a desktop session, or check DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM";
  }
  // Qt WebEngine lists the places it searched, one per line, inside the fatal message.
  if (fatal.contains(QLatin1String("Qt WebEngine Process"))) {
    std::string searched;
    for (const QString& line : fatal.split(QLatin1Char('\n'))) {
      const QString place = line.trimmed();
      if (!place.startsWith(QLatin1Char('/'))) continue;
      if (!searched.empty()) searched += ", ";
      searched += place.toStdString();
    }
    return "the web engine's helper program QtWebEngineProcess cannot be found" +
           (searched.empty() ? std::string() : " (looked for " + searched + ")") +
           "; reinstall Qt WebEngine (libqt6webenginecore6-bin)";
  }
  return one_line(fatal);
}

void write_through(QtMessageHandler handler, const HeldMessage& message) {
  const std::string category = message.category;
  const QMessageLogContext context(nullptr, 0, nullptr,
                                   category.empty() ? nullptr : category.c_str());
  handler(message.type, context, message.text);
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  auto& shared = state();
  std::unique_lock lock(shared.mutex);
  if (!shared.armed) {
    const QtMessageHandler previous = shared.previous;
    lock.unlock();
    if (previous) previous(type, context, text);
    return;
  }
  if (type == QtFatalMsg) {
    // Never returns: Qt would abort as soon as this handler did.
    stop_process(shared.prefix + describe(text, shared.held));
  }
  if (shared.held.size() < kMaxHeldMessages) {
    shared.held.push_back({type, context.category ? context.category : "", text});
  }
}

void stop_on_fatal_signal(int) {
  auto& shared = state();
  // Only async-signal-safe calls from here on.
  if (const std::string* line = shared.signal_line.load()) {
    for (std::size_t written = 0; written < line->size();) {
      const auto n = ::write(STDERR_FILENO, line->data() + written, line->size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
  }
  ::_exit(1);
}

void arm_signals(FatalMessageState& shared) {
  struct sigaction action {};
  action.sa_handler = stop_on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], &action, &shared.previous_actions[i]);
  }
}

void disarm_signals(FatalMessageState& shared) {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], &shared.previous_actions[i], nullptr);
  }
}

}  // namespace

void stop_on_fatal_messages(std::string prefix) {
  auto& shared = state();
  std::lock_guard lock(shared.mutex);
  shared.signal_lines.push_back(prefix +
                                "the web engine ended abnormally while starting; check that its "
                                "helper program QtWebEngineProcess is installed and executable\n");
  shared.signal_line.store(&shared.signal_lines.back());
  shared.prefix = std::move(prefix);
  if (shared.armed) return;
  shared.armed = true;
  shared.previous = qInstallMessageHandler(handle_message);
  arm_signals(shared);
}

void restore_fatal_messages() {
  auto& shared = state();
  std::vector<HeldMessage> held;
  QtMessageHandler previous = nullptr;
  {
    std::lock_guard lock(shared.mutex);
    if (!shared.armed) return;
    shared.armed = false;
    disarm_signals(shared);
    held = std::exchange(shared.held, {});
    previous = shared.previous;
  }
  // Our handler stays installed and passes everything on from now on, so a message that
  // races with this call is never lost.
  if (previous) {
    for (const auto& message : held) write_through(previous, message);
  }
}

}  // namespace velmaris::toolkit
