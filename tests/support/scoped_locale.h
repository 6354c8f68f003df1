// Switches C library locale categories for its lifetime, as a user's settings would, and puts
// back what was there before. Qt-free, so that the engine's tests can use it too.
#pragma once

#include <clocale>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

class ScopedLocale {
 public:
  // `active()` is false when `name` is not installed for one of the categories.
  explicit ScopedLocale(const char* name, std::initializer_list<int> categories = {LC_ALL}) {
    for (int category : categories)
      saved_.emplace_back(category, std::setlocale(category, nullptr));
    active_ = true;
    for (int category : categories) active_ = std::setlocale(category, name) && active_;
  }
  ~ScopedLocale() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      std::setlocale(it->first, it->second.c_str());
    }
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  bool active() const { return active_; }

 private:
  std::vector<std::pair<int, std::string>> saved_;
  bool active_ = false;
};

}  // namespace velmora::testing
