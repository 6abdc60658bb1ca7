#include "Component.h"

#include <algorithm>

#include "Exceptions.h"
#include "ShortString.h"
#include "SysUtils.h"

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Last first; each destructor takes its component out of the list.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    delete last;
    // A destructor that failed to unlink (it cannot, but be safe) must not
    // make this loop delete the same object twice.
    if (!components_.empty() && components_.back() == last) components_.pop_back();
  }
}

namespace {

// The key of a name in the owner's index: equal for names that CompareText
// finds equal (ASCII case ignored).
std::string NameKey(const std::string& name) {
  std::string key = name;
  for (char& ch : key)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return key;
}

}  // namespace

void TComponent::SetName(const std::string& name) {
  std::string cut = CutToChars(name, 63);
  if (cut == name_) return;
  if (owner_) owner_->UnindexName(this);
  name_ = std::move(cut);
  if (owner_) owner_->IndexName(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError();
  return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto it = names_.find(NameKey(name));
  return it == names_.end() ? nullptr : it->second.front();
}

void TComponent::InsertComponent(TComponent* c) {
  c->place_ = nextPlace_++;
  components_.push_back(c);
  IndexName(c);
}

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.rbegin(), components_.rend(), c);
  if (it == components_.rend()) return;
  components_.erase(std::next(it).base());
  UnindexName(c);
}

void TComponent::IndexName(TComponent* c) {
  if (c->name_.empty()) return;
  std::vector<TComponent*>& same = names_[NameKey(c->name_)];
  auto at = std::upper_bound(same.begin(), same.end(), c->place_,
                             [](std::uint64_t place, const TComponent* other) { return place < other->place_; });
  same.insert(at, c);
}

void TComponent::UnindexName(TComponent* c) {
  if (c->name_.empty()) return;
  auto it = names_.find(NameKey(c->name_));
  if (it == names_.end()) return;
  std::vector<TComponent*>& same = it->second;
  same.erase(std::remove(same.begin(), same.end(), c), same.end());
  if (same.empty()) names_.erase(it);
}
