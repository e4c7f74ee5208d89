#pragma once
// Managed state: one shared value per C++ type, registered once, looked up from any thread.
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace zr::framework::detail {

class StateRegistry {
 public:
  // A second value for the same type is a fatal programming error.
  void add(std::type_index type, std::shared_ptr<void> value);
  // Null when nothing was registered for the type.
  std::shared_ptr<void> find(std::type_index type) const;
  // Drops every value (the application has ended; this breaks cycles through handles).
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace zr::framework::detail
