// Keeping a window active across a hide and a show that follow each other at once, and giving
// the activation back when a box or dialog closes.
#pragma once

#include <QPointer>
#include <QWidget>

namespace velmora {

// Hiding the active window makes Qt forget its activation, while the desktop's keyboard focus
// stays on it until the window system reports otherwise. Shown again before that report, the
// window gets the focus back from the window system, Qt takes that for no change, and the window
// stays inactive for good: keys still arrive, but no control has the focus, Tab moves none and a
// screen reader sees no active window. Called from a window's show, this makes the window active
// again where the focus is still its own; otherwise it does nothing.
void ResumeActivation(QWidget* window);

// Where a window manager runs, it gives the focus back to a box's owner when the box closes;
// where none runs (a kiosk, a bare X server), the focus goes to the screen's root window and
// the keyboard reaches none of ours. Made before a box or dialog opens, this gives the
// activation back, once it has closed, to the window that was active then (else to `owner`'s
// window), if that is still on the screen and nothing else of ours has become active.
class ActivationReturn {
 public:
  explicit ActivationReturn(QWidget* owner);
  ~ActivationReturn();
  ActivationReturn(const ActivationReturn&) = delete;
  ActivationReturn& operator=(const ActivationReturn&) = delete;

 private:
  QPointer<QWidget> previous_;
};

}  // namespace velmora
