#pragma once
// Whether a modal box is open: the dialogs count the boxes they show, and
// what must not run under a box (the change calls of watched queries)
// waits while any is open. Only the library's own .cpp files include this
// header.

namespace platform_internal {

inline int& ModalBoxCount() {
  static int count = 0;
  return count;
}

// How many modal boxes are open now, the outer ones waiting under the
// inner.
inline int ModalBoxesOpen() { return ModalBoxCount(); }

// Counts a modal box as open for its lifetime.
class ModalBoxShown {
 public:
  ModalBoxShown() { ++ModalBoxCount(); }
  ~ModalBoxShown() { --ModalBoxCount(); }
  ModalBoxShown(const ModalBoxShown&) = delete;
  ModalBoxShown& operator=(const ModalBoxShown&) = delete;
};

}  // namespace platform_internal
