// Shake: moves a view back and forth along one axis, then calls back. The
// user centre's quick-reply bar shakes its empty input field with it.
//
// The shake is a chain of animations of duration / times seconds each:
// times + 1 translations of +2, -2, +2, ... points along the axis, then one
// back to the identity transform, each set absolutely (an earlier transform
// is replaced). Each step follows the end of the one before, whether it
// finished or was cut short, so the chain always runs to its end and the
// callback runs exactly once. While VoiceOver runs nothing moves and the
// callback never runs. A count below 1 moves nothing and calls back at once.
//
// Thread safety: main thread only; the steps and the callback run there.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace shell {

enum class ShakeDirection { Horizontal = 0, Vertical = 1 };

// The direction of a raw value; none for values other than 0 and 1.
std::optional<ShakeDirection> shakeDirectionFromRaw(int raw);

void shake(const std::shared_ptr<platform::View>& view, ShakeDirection direction = ShakeDirection::Horizontal,
           int times = 5, float duration = 0.5f, std::function<void()> completion = {});

}  // namespace shell
