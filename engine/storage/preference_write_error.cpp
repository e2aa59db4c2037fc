/*
 * Builds the what() text before the members take the strings by move, since the base initialises
 * first.
 */
#include "engine/storage/preference_write_error.h"

namespace engine {

PreferenceWriteError::PreferenceWriteError(QString filePath, QString reason)
    : std::runtime_error(QStringLiteral("Could not save preferences to %1: %2").arg(filePath, reason).toStdString()),
      filePath_(std::move(filePath)),
      reason_(std::move(reason)) {}

}  // namespace engine
