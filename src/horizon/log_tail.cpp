#include "horizon/log_tail.h"

namespace zarnek {

std::size_t LogTail::write(std::string_view p) {
  if (p.size() >= capacity) {
    // assign reuses the kept storage when it is large enough.
    data_.assign(p.substr(p.size() - capacity));
    return p.size();
  }
  const std::size_t total = data_.size() + p.size();
  if (total > capacity) data_.erase(0, total - capacity);
  data_.append(p);
  return p.size();
}

}  // namespace zarnek
