#include "metadata/exiv2_setup.h"

#include <exiv2/exiv2.hpp>

namespace cull::metadata {
namespace {

// The toolkit's own calls (namespace registry, parser) take this lock; it is
// recursive because our encodes hold xmp_mutex() while the toolkit locks again.
std::recursive_mutex& toolkit_mutex() {
  static std::recursive_mutex m;
  return m;
}

void toolkit_lock(void* data, bool lock) {
  auto* m = static_cast<std::recursive_mutex*>(data);
  if (lock) {
    m->lock();
  } else {
    m->unlock();
  }
}

}  // namespace

void ensure_exiv2_ready() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::XmpParser::initialize(toolkit_lock, &toolkit_mutex());
    Exiv2::enableBMFF(true);
    // Exiv2 prints warnings about odd files to stderr by default; a hostile
    // file must not flood the terminal, and failures surface as exceptions.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

std::mutex& xmp_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace cull::metadata
