/*
 * Passes the calls of an App on to its shared AppCore, and abandons that core when the App is
 * destroyed or assigned over; after a run, abandoning does nothing.
 */
#include "app_core.hpp"
#include "zr/framework/app.hpp"

namespace zr::framework {

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&& other) noexcept {
  if (this != &other) {
    if (core_) core_->abandon();
    core_ = std::move(other.core_);
  }
  return *this;
}

App::~App() {
  if (core_) core_->abandon();
}

AppHandle App::handle() const { return core_->handle(); }

int App::run() { return core_->run(); }

}  // namespace zr::framework
