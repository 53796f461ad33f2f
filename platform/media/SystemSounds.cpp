/*
 * Keeps a map from sound ids to the files they were made from, a log of played ids and a count of
 * creations, all under one mutex. create() checks a file's leading signature before issuing an id
 * from a counter that starts just past kSystemSoundVibrate, and play() logs only live ids or that
 * one.
 */
#include "platform/media/SystemSounds.h"

#include <cstring>
#include <fstream>

namespace platform {

namespace {

// Reads the first bytes that tell the two accepted formats apart.
bool isSoundFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  // A file shorter than 12 bytes fails the read and is rejected even when its first four bytes
  // match.
  if (!in.read(head, sizeof head)) return false;
  if (std::memcmp(head, "caff", 4) == 0) return true;
  return std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

}  // namespace

SystemSounds& SystemSounds::shared() {
  static SystemSounds sounds;
  return sounds;
}

std::optional<SystemSoundId> SystemSounds::create(const std::filesystem::path& path) {
  if (!isSoundFile(path)) return std::nullopt;
  std::lock_guard lock(mutex_);
  // dispose and reset do not rewind next_, so later sounds get fresh ids and a stale id cannot
  // name a new sound.
  SystemSoundId id = next_++;
  live_[id] = path;
  ++created_;
  return id;
}

void SystemSounds::play(SystemSoundId id) {
  std::lock_guard lock(mutex_);
  if (id != kSystemSoundVibrate && !live_.count(id)) return;
  played_.push_back(id);
}

void SystemSounds::dispose(SystemSoundId id) {
  std::lock_guard lock(mutex_);
  live_.erase(id);
}

std::vector<SystemSoundId> SystemSounds::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

size_t SystemSounds::createdCount() const {
  std::lock_guard lock(mutex_);
  return created_;
}

size_t SystemSounds::liveCount() const {
  std::lock_guard lock(mutex_);
  return live_.size();
}

std::optional<std::filesystem::path> SystemSounds::fileOf(SystemSoundId id) const {
  std::lock_guard lock(mutex_);
  auto it = live_.find(id);
  if (it == live_.end()) return std::nullopt;
  return it->second;
}

void SystemSounds::reset() {
  std::lock_guard lock(mutex_);
  live_.clear();
  played_.clear();
  created_ = 0;
}

}  // namespace platform
