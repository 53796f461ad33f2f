/*
 * Keeps one process-wide registry, guarded by a single mutex, holding scene factories keyed by
 * storyboard and identifier, each storyboard's initial identifier, and nib factories by name.
 * Lookups copy a factory under the lock and call it after releasing it, so a factory may itself
 * use the registry without blocking on the non-recursive mutex. Created controllers get their
 * storyboard origin and then awakeFromNib; loaded nib views are woken whole-tree.
 */
#include "platform/ui/Storyboard.h"

#include <map>
#include <mutex>

namespace platform {

namespace {
struct Registry {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Storyboard::Factory> scenes;
  std::map<std::string, std::string> initial;
  std::map<std::string, Nib::Factory> nibs;
};
Registry& registry() {
  // A function-local static, built once on first use, so registration works from any static
  // initializer order.
  static Registry r;
  return r;
}

void awakeAll(const std::shared_ptr<View>& v) {
  // Post-order: every subview wakes before its parent.
  for (auto& s : v->subviews()) awakeAll(s);
  v->awakeFromNib();
}
}  // namespace

void Storyboard::registerScene(const std::string& storyboard, const std::string& identifier, Factory factory) {
  std::lock_guard lock(registry().mutex);
  // Registering the same pair again replaces the factory.
  registry().scenes[{storyboard, identifier}] = std::move(factory);
}

void Storyboard::setInitialScene(const std::string& storyboard, const std::string& identifier) {
  std::lock_guard lock(registry().mutex);
  registry().initial[storyboard] = identifier;
}

void Storyboard::unregisterAll() {
  std::lock_guard lock(registry().mutex);
  registry().scenes.clear();
  // Nib factories are kept; Nib::unregisterAll clears those.
  registry().initial.clear();
}

bool Storyboard::hasScene(const std::string& storyboard, const std::string& identifier) {
  std::lock_guard lock(registry().mutex);
  return registry().scenes.count({storyboard, identifier}) != 0;
}

std::shared_ptr<Storyboard> Storyboard::named(const std::string& name) {
  std::lock_guard lock(registry().mutex);
  // A storyboard exists only while at least one of its scenes is registered; an initial-scene
  // entry alone is not enough.
  for (auto& [key, _] : registry().scenes)
    if (key.first == name) return std::make_shared<Storyboard>(name);
  return nullptr;
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(const std::string& identifier) const {
  Factory factory;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().scenes.find({name_, identifier});
    if (it == registry().scenes.end()) return nullptr;
    factory = it->second;
  }
  // An empty factory or a factory returning null gives nullptr.
  auto vc = factory ? factory() : nullptr;
  if (!vc) return nullptr;
  vc->setStoryboardOrigin(name_, identifier);
  vc->awakeFromNib();
  return vc;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() const {
  std::string id;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().initial.find(name_);
    // No initial entry gives nullptr, as does an initial identifier with no registered scene.
    if (it == registry().initial.end()) return nullptr;
    id = it->second;
  }
  return instantiateViewController(id);
}

std::shared_ptr<ViewController> Storyboard::instantiate(const std::string& storyboard, const std::string& identifier) {
  auto sb = named(storyboard);
  return sb ? sb->instantiateViewController(identifier) : nullptr;
}

void Nib::registerNib(const std::string& name, Factory factory) {
  std::lock_guard lock(registry().mutex);
  registry().nibs[name] = std::move(factory);
}

bool Nib::exists(const std::string& name) {
  std::lock_guard lock(registry().mutex);
  return registry().nibs.count(name) != 0;
}

void Nib::unregisterAll() {
  std::lock_guard lock(registry().mutex);
  registry().nibs.clear();
}

std::vector<std::shared_ptr<View>> Nib::load(const std::string& name, const std::any& owner) {
  Factory factory;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().nibs.find(name);
    if (it == registry().nibs.end()) return {};
    factory = it->second;
  }
  auto views = factory ? factory(owner) : std::vector<std::shared_ptr<View>>{};
  // Null entries are skipped when waking but stay in the returned list.
  for (auto& v : views)
    if (v) awakeAll(v);
  return views;
}

}  // namespace platform
