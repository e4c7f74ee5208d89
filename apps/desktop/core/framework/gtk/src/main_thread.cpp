#include "main_thread.hpp"

#include <glib.h>

namespace zr::framework::gtk {

void run_on_main(std::function<void()> work) {
  GMainContext* main = g_main_context_default();
  if (g_main_context_is_owner(main)) {
    work();
    return;
  }
  auto* queued = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, main);
  g_source_unref(source);
}

}  // namespace zr::framework::gtk
