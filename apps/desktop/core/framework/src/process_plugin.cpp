// The process plug-in's part of its own: the termination signals, watched on the main loop.
#include <glib-unix.h>

#include <signal.h>

#include <csignal>
#include <string_view>
#include <utility>
#include <vector>

#include "framework_log.hpp"
#include "zr/framework/plugins.hpp"

namespace zr::framework {
namespace {

struct TerminationSignal {
  int number;
  std::string_view name;
};
constexpr TerminationSignal kTerminationSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

}  // namespace

// One GLib source per signal; the application is held weakly (it owns this plug-in).
struct ProcessPlugin::SignalWatch {
  struct Source {
    SignalWatch* watch;
    const TerminationSignal* signal;
    guint id = 0;
  };
  std::weak_ptr<AppCore> core;
  std::vector<Source> sources;

  ~SignalWatch() { remove_sources(); }

  void remove_sources() {
    for (Source& source : sources) {
      if (source.id != 0) g_source_remove(std::exchange(source.id, 0));
    }
  }

  static gboolean on_signal(gpointer data) {
    auto* source = static_cast<Source*>(data);
    SignalWatch& watch = *source->watch;
    source->id = 0;  // this source goes when the callback returns
    watch.remove_sources();
    // The quit below may take a while (the orderly stop); another signal should not wait for it.
    for (const Source& watched : watch.sources) std::signal(watched.signal->number, SIG_DFL);
    detail::framework_log()->info("sinal {} recebido: o programa encerra", source->signal->name);
    if (auto core = watch.core.lock()) AppHandle(std::move(core)).exit(0);
    return G_SOURCE_REMOVE;
  }
};

ProcessPlugin::ProcessPlugin() = default;
ProcessPlugin::~ProcessPlugin() = default;

Status ProcessPlugin::initialize(AppHandle app) {
  watch_ = std::make_unique<SignalWatch>();
  watch_->core = app.core();
  watch_->sources.reserve(std::size(kTerminationSignals));  // the sources point into it
  for (const TerminationSignal& signal : kTerminationSignals) {
    // A signal the starter chose to ignore (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (::sigaction(signal.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    auto& source = watch_->sources.emplace_back(SignalWatch::Source{watch_.get(), &signal});
    source.id = g_unix_signal_add(signal.number, &SignalWatch::on_signal, &source);
  }
  return {};
}

void ProcessPlugin::shutdown() { watch_.reset(); }

}  // namespace zr::framework
