#pragma once
// Indexes that quiz panels take from their scene: answer toggles past the answer letters, an
// ordering row's correct place outside the rows, a number toggle past "ABCDE", an answer button
// past its panel's answer objects (or past the answers 0 to 9 that are recorded), and a text
// answer panel without a button that closes it, answer toggles in a toggle group that forbids
// switching all off (a reset could not clear them), panels without a sequencer and content
// controller, a single-choice correct answer that is none of its answers, and an answer key that
// is not one the score and the results row read for that kind of panel (a profile key, say,
// which the answers would overwrite). Binding targets are found as the loader finds them. Such a
// scene cannot work; lint-scene and the packer refuse it (through CheckFixedCounts) with the
// object, the field and the numbers.
#include <string>

#include "app/scene_index.h"
#include "platform/engine/value.h"

namespace ward360::app {

// Throws engine::Error naming the file, the object path, Class.field and the numbers.
void CheckQuizIndexes(const engine::Value& scene, const SceneIndex& index, const std::string& file);

}  // namespace ward360::app
