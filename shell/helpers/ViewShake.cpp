/*
 * Runs a shake as a chain of animations that share one Step. shake starts with a +2 offset, then
 * repeat alternates the sign for `times` more steps and ends with a return to identity, whose end
 * calls the completion. Each step's end starts the next, so steps never overlap. With the defaults
 * (times 5, 0.5 s), each step lasts 0.1 s and the seven steps take 0.7 s.
 */
#include "shell/helpers/ViewShake.h"

#include "platform/ui/Application.h"

namespace shell {

using platform::AffineTransform;
using platform::View;

// Only 0 and 1 map to a direction; every other value gives none.
std::optional<ShakeDirection> shakeDirectionFromRaw(int raw) {
  if (raw == 0) return ShakeDirection::Horizontal;
  if (raw == 1) return ShakeDirection::Vertical;
  return std::nullopt;
}

namespace {

struct Step {
  std::shared_ptr<View> view;
  ShakeDirection direction;
  double step;
  std::function<void()> completion;
};

AffineTransform offset(ShakeDirection d, double points) {
  return d == ShakeDirection::Horizontal ? AffineTransform::translation(points, 0)
                                         : AffineTransform::translation(0, points);
}

// remaining counts down from times. For times 2 the chain is +2, -2, +2, then identity: four
// animations.
void repeat(const std::shared_ptr<Step>& s, int remaining, int factor) {
  if (remaining == 0) {
    View::animate(s->step, [s] { s->view->setTransform(AffineTransform::identity()); }, [s](bool) {
      if (s->completion) s->completion();
    });
    return;
  }
  // Flipping the factor on each call alternates the offset between +2 and -2 points.
  int next = -factor;
  View::animate(s->step, [s, next] { s->view->setTransform(offset(s->direction, 2.0 * next)); },
                [s, remaining, next](bool) { repeat(s, remaining - 1, next); });
}

}  // namespace

void shake(const std::shared_ptr<View>& view, ShakeDirection direction, int times, float duration,
           std::function<void()> completion) {
  if (!view) return;
  if (platform::Application::shared().isVoiceOverRunning()) return;
  if (times < 1) {
    if (completion) completion();
    return;
  }
  auto s = std::make_shared<Step>(
      Step{view, direction, static_cast<double>(duration) / static_cast<double>(times), std::move(completion)});
  View::animate(s->step, [s] { s->view->setTransform(offset(s->direction, 2.0)); },
                [s, times](bool) { repeat(s, times, 1); });
}

}  // namespace shell
