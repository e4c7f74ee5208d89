#pragma once
// Work for GTK and WebKit objects, which live on the thread that runs the default main context.
#include <functional>

namespace zr::framework::gtk {

// Runs `work` now when the caller is that thread (inside the loop), else queues it there.
void run_on_main(std::function<void()> work);

}  // namespace zr::framework::gtk
