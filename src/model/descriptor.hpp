#pragma once
// An open file descriptor and its owner, which closes it when it goes (a negative one, as a
// failed open() gives it, is never closed).

#include <unistd.h>

namespace tavrik::model {

class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (m_fd >= 0) {
      ::close(m_fd);
    }
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace tavrik::model
