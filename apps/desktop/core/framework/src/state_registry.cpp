/*
 * Keeps type-erased values in a map under one mutex; find hands out shared ownership, so a value
 * already fetched outlives clear() for as long as its caller holds it.
 */
#include "state_registry.hpp"

#include "fatal.hpp"

namespace zr::framework::detail {

void StateRegistry::add(std::type_index type, std::shared_ptr<void> value) {
  if (!value) fatal("estado nulo registrado: " + type_name(type));
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry alone and reports false, so a duplicate never replaces the
  // first value.
  if (!values_.emplace(type, std::move(value)).second) {
    fatal("estado registrado duas vezes: " + type_name(type));
  }
}

std::shared_ptr<void> StateRegistry::find(std::type_index type) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(type);
  return it == values_.end() ? nullptr : it->second;
}

void StateRegistry::clear() {
  std::map<std::type_index, std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(values_);
  }
  // The values' destructors run outside the lock: they may look up other state.
}

}  // namespace zr::framework::detail
